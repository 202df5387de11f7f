/*
 * Turns the export columns into settings entries and back. The first BQ's component names feed the
 * default list, which the other steps use as their reference: loading fills missing fields,
 * captions and the enabled state from it, and storing compares against it to decide whether
 * anything is kept.
 */
#include "output/ULvToSpreadSheet.Fields.h"

#include "foundation/Utils.HierPars.h"
#include "model/RUZU.DB.Project.BQ.h"
#include "model/RUZU.DB.Project.BQObj.h"
#include "model/RUZU.DB.Project.h"

QString FieldItemsFolderName() { return QStringLiteral("Items"); }

QStringList FirstBQUPNames(TProject* project) {
  if (project == nullptr || project->Content() == nullptr) return {};
  TBQItemList* bqs = project->Content()->BQs();
  if (bqs == nullptr || bqs->Count() == 0) return {};
  TBQItem* bq = bqs->Items(0);
  TBQOptBQData* data = bq ? bq->BQData() : nullptr;
  TBQUPNameList* names = data ? data->UPNames() : nullptr;
  return names ? names->UPNames() : QStringList();
}

TFieldItems DefaultFieldItems(const QStringList& up_names) {
  TFieldItems items;
  items.reserve(kExpFieldKindCount);
  for (int k = 0; k < kExpFieldKindCount; ++k) {
    const auto kind = static_cast<TExpFieldKind>(k);
    TFieldItem item;
    item.Kind = kind;
    if (IsUPPartField(kind)) {
      // Two kinds after efkEP1 gives n = 3: enabled from three names on and captioned with
      // up_names[2], otherwise with the digit 3.
      const int n = kind - efkEP1 + 1;
      item.Enabled = up_names.size() > n - 1;
      item.Caption = ExpFieldKindCaption(kind) + u' ' + (item.Enabled ? up_names[n - 1] : QString::number(n));
    } else {
      item.Caption = ExpFieldKindCaption(kind);
    }
    items.push_back(item);
  }
  return items;
}

TFieldItems LoadFieldItems(const TFieldItems& defaults, const TCustomEntry* items_folder) {
  if (items_folder == nullptr) return defaults;
  TFieldItems items;
  bool seen[kExpFieldKindCount] = {};
  for (const TCustomEntry* entry : *items_folder) {
    if (!entry->IsProperty()) continue;
    const std::optional<TExpFieldKind> kind = ExpFieldKindFromName(entry->Name());
    if (!kind || seen[*kind]) continue;
    seen[*kind] = true;
    const QStringList values = entry->GetAsStruct();
    TFieldItem item;
    item.Kind = *kind;
    item.Caption = values.value(0);
    // A caption without a second value counts as ticked, a property without values as unticked.
    item.Checked = !values.isEmpty() && (values.size() < 2 || values[1].trimmed() != u"0");
    items.push_back(item);
  }
  if (items.empty()) return defaults;
  for (const TFieldItem& def : defaults)
    if (!seen[def.Kind]) items.push_back(def);
  for (TFieldItem& item : items) {
    // Indexed by kind, so the defaults must hold every kind in enum order, as DefaultFieldItems
    // builds them.
    const TFieldItem& def = defaults[static_cast<size_t>(item.Kind)];
    item.Enabled = def.Enabled;
    if (IsUPPartField(item.Kind) || item.Caption.isEmpty()) item.Caption = def.Caption;
  }
  return items;
}

bool IsDefaultFieldList(const TFieldItems& items, const TFieldItems& defaults) {
  if (items.size() != defaults.size()) return false;
  for (size_t i = 0; i < items.size(); ++i) {
    const TFieldItem& a = items[i];
    const TFieldItem& b = defaults[i];
    if (a.Kind != b.Kind || a.Checked != b.Checked) return false;
    // Price part captions follow the BQ's component names, so a difference there is no change to
    // the list.
    if (!IsUPPartField(a.Kind) && a.Caption != b.Caption) return false;
  }
  return true;
}

void StoreFieldItems(const TFieldItems& items, const TFieldItems& defaults, TCustomEntry& list_folder) {
  TCustomEntry* folder = list_folder.ForceFolder(FieldItemsFolderName());
  // Emptied before the default check, because the cleanup below deletes only empty folders.
  folder->ClearEntrys();
  folder->SetModified(true);
  if (IsDefaultFieldList(items, defaults)) {
    // Nothing is kept for the default list: the folder goes, and so does every folder it leaves empty.
    TCustomEntry* entry = folder;
    // The parent is fetched before the delete, as the entry is gone afterwards; the climb ends at
    // the first folder that still holds something.
    while (entry != nullptr && entry->IsEmpty()) {
      TCustomEntry* parent = entry->Parent();
      delete entry;
      if (parent != nullptr) parent->SetModified(true);
      entry = parent;
    }
    return;
  }
  for (const TFieldItem& item : items) {
    // Stored blank for price parts, since loading replaces their caption with the current default
    // anyway.
    const QString caption = IsUPPartField(item.Kind) ? QString() : item.Caption;
    folder->AddPropStruct(ExpFieldKindName(item.Kind),
                          {caption, item.Checked ? QStringLiteral("1") : QStringLiteral("0")});
  }
}
