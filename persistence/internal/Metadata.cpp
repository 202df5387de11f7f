// Class metadata built once per class: field infos, index infos, sort records and object infos.
#include "persistence/OP.Core.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/DateTime.h"
#include "foundation/FormatSettings.h"
#include "foundation/Utils.StrFct.h"
#include "foundation/Utils.WStrFct.h"
#include "persistence/OP.Fields.h"
#include "persistence/OP.Filter.h"
#include "persistence/internal/CoreHelpers.h"

using persistence::internal::FieldOf;
using persistence::internal::IsNumeric;
using persistence::internal::IsSmallSlot;
using persistence::internal::OwnsHeap;

// ---------------------------------------------------------------------------------------------
// Field infos

int32_t TOPFieldInfo::LoadGroup() const {
  // Only plain data fields have a group of their own. Calculated and permeable fields answer -1
  // although InitInfos stores 0 for them, and keys and references answer 0 whatever was declared.
  switch (FField.DataKind) {
    case fdkData:
      return FField.LoadGroup;
    case fdkCalculated:
    case fdkPermeable:
      return -1;
    default:
      return 0;
  }
}

bool TOPFieldInfo::IsBlob() const {
  return FField.DataType == fdtBlob || FField.DataType == fdtMemo || FField.DataType == fdtAnsiMemo;
}

// fdtBin counts as a string type because it has a declared size like the two string types, and so
// it is not among the blobs.
bool TOPFieldInfo::IsStringType() const {
  return FField.DataType == fdtString || FField.DataType == fdtAnsiString || FField.DataType == fdtBin;
}

bool TOPFieldInfo::IsInCaseInsensitivIndex() const {
  const TOPIndexInfos& idx = FInfos->IndexInfos();
  for (int i = 0; i < idx.Count(); ++i) {
    const TOPIndexInfo& ii = idx.GetItem(i);
    // An index is case-insensitive unless it carries ikCaseSensitive; one such index containing
    // the field is enough.
    if (!ii.Kind().Contains(ikCaseSensitive) && ii.FindField(Name()) >= 0) return true;
  }
  return false;
}

// Bytes needed for one value. Wide strings take two bytes per character, so a size of 20 gives 40;
// no room for a terminator is included. Blobs and memos have no fixed size and give 0.
uint32_t TOPFieldInfo::BufferSize() const {
  switch (FField.DataType) {
    case fdtString:
      return 2 * FField.DataSize;
    case fdtAnsiString:
      return FField.DataSize;
    case fdtSmallInt:
    case fdtBool:
      return 2;
    case fdtInteger:
    case fdtDate:
    case fdtTime:
      return 4;
    case fdtInt64:
    case fdtFloat:
    case fdtCurrency:
    case fdtDateTime:
      return 8;
    case fdtBin:
      return DBDataSize();
    default:
      return 0;
  }
}

QString TOPFieldInfo::DisplayLabel() const { return Name(); }

QString TOPFieldInfo::FieldClassName() const {
  // Indexed by the field data type, so the order has to follow that enumeration; a value beyond
  // fdtBool falls back to the first entry.
  static const char* const kNames[] = {"TOPField",         "TOPStringField",   "TOPAnsiStringField", "TOPSmallIntField",
                                       "TOPIntegerField",  "TOPLargeIntField", "TOPFloatField",      "TOPCurrencyField",
                                       "TOPDateTimeField", "TOPDateField",     "TOPTimeField",       "TOPBlobField",
                                       "TOPMemoField",     "TOPAnsiMemoField", "TOPBytesField",      "TOPBooleanField"};
  return QString::fromLatin1(kNames[FField.DataType <= fdtBool ? FField.DataType : 0]);
}

TOPField TOPFieldInfo::GetField(TOPObject* instance) const { return FieldOf(instance, this); }

// ---------------------------------------------------------------------------------------------
// Index infos

bool TOPIndexField::Descending() const { return FParent->Kind().Contains(ikDescending); }
// Like the direction, case sensitivity belongs to the index as a whole, so SortRec gives all
// entries of one index the same two flags.
bool TOPIndexField::CaseSensitiv() const { return FParent->Kind().Contains(ikCaseSensitive); }

// The first index gets a default name when it was declared without one. This relies on FPosition,
// which InitInfos sets only after it has sorted the indexes.
QString TOPIndexInfo::Name() const {
  if (FName.isEmpty() && FPosition == 0) return QStringLiteral("IndID");
  return FName;
}

QStringList TOPIndexInfo::FieldNames() const {
  QStringList names;
  for (const TOPIndexField& f : FFields) names << f.Name();
  return names;
}

TOPSortRec TOPIndexInfo::SortRec() const {
  TOPSortRec rec;
  for (const TOPIndexField& f : FFields) rec.Add(f.Name(), f.Descending(), f.CaseSensitiv());
  return rec;
}

int TOPIndexInfo::FindField(const QString& name) const {
  for (size_t i = 0; i < FFields.size(); ++i)
    if (FFields[i].Name().compare(name, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
  return -1;
}

// A field occurs once per index: adding it again only changes its position. The entry keeps a
// pointer to this index, from which it reads its flags, so an index must not change its address
// once it has fields.
void TOPIndexInfo::AddField(const TOPFieldInfo* field, uint16_t field_idx) {
  for (TOPIndexField& f : FFields) {
    if (f.FField == field) {
      f.FIdx = field_idx;
      return;
    }
  }
  FFields.emplace_back(this, field, field_idx);
}

int TOPIndexInfos::RealCount() const {
  int n = 0;
  for (const auto& i : FItems) n += i->IsCalculated() ? 0 : 1;
  return n;
}

const TOPIndexInfo& TOPIndexInfos::GetRealItem(int index) const {
  if (index < 0 || index >= Count()) throw EListError(index);
  return *FItems[index];
}

// Null also when the main sort index is calculated; TOPObjList::LoadAdd sorts such lists in
// memory.
const TOPIndexInfo* TOPIndexInfos::RealMainSortIndex() const {
  return FMainSortIndex && !FMainSortIndex->IsCalculated() ? FMainSortIndex : nullptr;
}

// An index number that no index has is ignored silently, so the indexes have to exist before the
// fields are added to them.
void TOPIndexInfos::AddFieldToIndex(const TOPFieldInfo* field, uint16_t index_idx, uint16_t field_idx) {
  for (auto& i : FItems) {
    if (i->Idx() == index_idx) {
      i->AddField(field, field_idx);
      return;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Sort records

TOPSortEntry TOPSortEntry::Create(const QString& text) {
  // Reads "Name" or "Name(C,D)": C means case-sensitive, D descending, in either case and any
  // order. Other characters between the brackets, such as the comma, are skipped; a missing
  // closing bracket is tolerated and text after it is ignored.
  TOPSortEntry e;
  const qsizetype open = text.indexOf(u'(');
  if (open < 0) {
    e.Name = text;
    return e;
  }
  e.Name = text.left(open);
  for (qsizetype i = open + 1; i < text.size() && text[i] != u')'; ++i) {
    const QChar c = text[i];
    if (c == u'C' || c == u'c') e.CaseSensitiv = true;
    if (c == u'D' || c == u'd') e.Descending = true;
  }
  return e;
}

// The reverse of StrToSortRec: a case-sensitive descending Name followed by a plain ID gives
// "Name(C,D);ID".
QString SortRecToStr(const TOPSortRec& rec) {
  QStringList parts;
  for (const TOPSortEntry& e : rec.Entries) {
    QString s = e.Name;
    if (e.CaseSensitiv || e.Descending) {
      s += u'(';
      if (e.CaseSensitiv) s += u'C';
      if (e.CaseSensitiv && e.Descending) s += u',';
      if (e.Descending) s += u'D';
      s += u')';
    }
    parts << s;
  }
  return parts.join(u';');
}

QString SortRecNames(const TOPSortRec& rec) {
  QStringList parts;
  for (const TOPSortEntry& e : rec.Entries) parts << e.Name;
  return parts.join(u';');
}

TOPSortRec StrToSortRec(const QString& text) {
  TOPSortRec rec;
  // Empty parts are dropped, so "A;;B(D)" gives two entries.
  for (const QString& part : text.split(u';', Qt::SkipEmptyParts)) rec.Entries.push_back(TOPSortEntry::Create(part));
  return rec;
}

// ---------------------------------------------------------------------------------------------
// Object infos

TOPObjectInfos::TOPObjectInfos(const TOPClass* parent) : FParent(parent) {
  // With a null class the object stays empty, which CreateDataInfos uses to fill a copy by hand.
  if (FParent) InitInfos();
}

// Builds all metadata of the class in one pass whose steps depend on each other: indexes come
// before fields because a field declaration attaches itself to an index by number, and the slot
// layout and lookups come last because they need the final types, names and kinds.
void TOPObjectInfos::InitInfos() {
  // 1. Class declarations, in declared order.
  uint16_t next_index = 0;
  for (const TOPDeclaration& d : FParent->ClassDecls()) {
    switch (d.kind) {
      case TOPDeclaration::kIndex: {
        TOPIndexKinds kind = d.index_kinds;
        // Indexes are numbered from 0 in declared order, and number 0 is made unique even if its
        // declaration does not say so.
        if (next_index == 0) kind.Include(ikUnique);
        auto info = std::make_unique<TOPIndexInfo>(next_index++, QString::fromUtf16(d.text), kind);
        // The raw pointer stays valid after the move below, since only the ownership passes to the
        // list. If several indexes claim the main sort, the last one holds it.
        if (kind.Contains(ikMainSort)) FIndexInfos.FMainSortIndex = info.get();
        FIndexInfos.FItems.push_back(std::move(info));
        break;
      }
      case TOPDeclaration::kTable:
        FTableName = QString::fromUtf16(d.text);
        break;
      case TOPDeclaration::kGlobal:
        FIsGlobalObject = true;
        break;
      case TOPDeclaration::kProxy:
        FIsProxy = true;
        break;
      default:
        break;
    }
  }
  // 2. Default table name: the class name without its first letter.
  if (FTableName.isEmpty()) FTableName = FParent->ClassName().mid(1);
  // 3. Fields: the class's own first, then those of its ancestors.
  FBlockStart.assign(FParent->Depth() + 1, 0);
  int slot = 0;  // field index; byte offsets are laid out below
  for (const TOPClass* cls = FParent; cls; cls = cls->ClassParent()) {
    FBlockStart[cls->Depth()] = slot;
    for (const TOPFieldDecl& decl : cls->OwnFields()) {
      TOPFieldRec rec;
      // The field name is the member name without its first letter, FCaption becoming Caption,
      // unless a non-empty kFieldName declaration replaces it.
      rec.Name = QString::fromUtf16(decl.member).mid(1);
      rec.DataType = decl.type;
      rec.Offset = slot++;
      auto info = std::make_unique<TOPFieldInfo>(this, static_cast<int>(FItems.size()), std::move(rec));
      // `rec` has been moved from, so the declarations have to be written to the record inside the
      // info.
      TOPFieldRec& r = info->FField;
      for (const TOPDeclaration& d : decl.decls) {
        switch (d.kind) {
          case TOPDeclaration::kFieldName:
            if (d.text && *d.text) r.Name = QString::fromUtf16(d.text);
            break;
          case TOPDeclaration::kSize:
            // A declared size counts only for types of limited length; for others it is dropped.
            if (r.DataType == fdtString || r.DataType == fdtAnsiString || r.DataType == fdtBin)
              r.DataSize = static_cast<uint32_t>(d.a);
            break;
          case TOPDeclaration::kLoadKind:
            r.LoadKind = static_cast<TOPFieldLoadKind>(d.a);
            break;
          case TOPDeclaration::kLoadGroup:
            r.LoadGroup = static_cast<int32_t>(d.a);
            break;
          case TOPDeclaration::kDataKind:
            r.DataKind = static_cast<TOPFieldDataKind>(d.a);
            break;
          case TOPDeclaration::kFieldIndex:
            FIndexInfos.AddFieldToIndex(info.get(), static_cast<uint16_t>(d.a), static_cast<uint16_t>(d.b));
            break;
          case TOPDeclaration::kCodePage:
            r.AnsiCodePage = static_cast<uint32_t>(d.a);
            break;
          case TOPDeclaration::kKeepBackup:
            r.KeepBackup = true;
            break;
          default:
            break;
        }
      }
      if (r.DataKind == fdkID || r.DataKind == fdkGlobal) r.Required = true;
      // This runs after all declarations of the field are read, so a load group declared for one
      // of these kinds is overridden wherever it stood.
      if (r.DataKind == fdkCalculated || r.DataKind == fdkID || r.DataKind == fdkParent || r.DataKind == fdkGlobal ||
          r.DataKind == fdkPermeable)
        r.LoadGroup = 0;
      FFieldDataKinds.Include(r.DataKind);
      FItems.push_back(std::move(info));
    }
  }
  // 4. Indexes ordered by number, their fields by position.
  auto& items = FIndexInfos.FItems;
  std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a->Idx() < b->Idx(); });
  for (size_t i = 0; i < items.size(); ++i) {
    items[i]->FPosition = static_cast<int>(i);
    // The sort is stable: fields with the same position keep the order they were added in, the
    // class's own before those of its ancestors.
    std::stable_sort(items[i]->FFields.begin(), items[i]->FFields.end(),
                     [](const TOPIndexField& a, const TOPIndexField& b) { return a.Idx() < b.Idx(); });
  }
  // Slot block: 8-byte slots first, then the 4-byte ones, then one flag byte per field.
  int offset = 0;
  // Placing the 8-byte slots first keeps every slot aligned without gaps. For an Int64, an
  // Integer, a String and a Bool, the 8-byte slots lie at 0 and 8, the small ones at 16 and 20,
  // and the flags start at 24.
  for (auto& f : FItems)
    if (!IsSmallSlot(f->DataType())) f->FField.Offset = std::exchange(offset, offset + 8);
  for (auto& f : FItems)
    if (IsSmallSlot(f->DataType())) f->FField.Offset = std::exchange(offset, offset + 4);
  FFlagsOffset = offset;
  // Rounded up to whole 8-byte units: with flags from 24 and 4 fields, (24 + 4 + 7) / 8 * 8 gives
  // 32.
  FBlockBytes = (offset + static_cast<int>(FItems.size()) + 7) / 8 * 8;
  // Lookups used on every object.
  FFieldIndex.reserve(static_cast<qsizetype>(FItems.size()));
  FInitialFlags.assign(FItems.size(), 0);
  for (const auto& f : FItems) {
    // Keys are upper case, and Find converts its argument the same way; both have to change
    // together or lookups fail.
    FFieldIndex.insert(f->Name().toUpper(), f.get());
    FByKind[f->DataKind()].push_back(f->Index());
    // Numeric fields start out as null by flag, because a zero in the slot could just as well be
    // the number 0.
    if (IsNumeric(f->DataType())) FInitialFlags[f->Index()] = 1u << TOPField::ffNull;
    if (OwnsHeap(f->DataType())) FPointerSlots.push_back(f->Index());
    // Only the first suitable sort field is kept. Since own fields precede inherited ones, a
    // derived class's sort field wins over its ancestor's.
    if (FSortField < 0 && f->DataKind() == fdkSortID &&
        (f->DataType() == fdtSmallInt || f->DataType() == fdtInteger || f->DataType() == fdtInt64 ||
         f->DataType() == fdtFloat || f->DataType() == fdtCurrency))
      FSortField = f->Index();
  }
}

const TOPFieldInfo* TOPObjectInfos::Find(int index) const {
  return index >= 0 && index < Count() ? FItems[index].get() : nullptr;
}

// An unknown name gives null; FieldByName is the variant that throws instead.
const TOPFieldInfo* TOPObjectInfos::Find(const QString& name) const { return FFieldIndex.value(name.toUpper()); }

const TOPFieldInfo& TOPObjectInfos::FieldByName(const QString& name) const {
  const TOPFieldInfo* f = Find(name);
  if (!f) throw EOPFieldInfoNotFound(QStringLiteral("FieldInfo \"%1\" not found.").arg(name));
  return *f;
}

// Describes the fields as text in the style of a Delphi form file. A string field Name of size 40
// becomes "object Name: TWideStringField" with the lines FieldName = 'Name' and Size = 40, closed
// by "end". The class names are indexed by data type and have to follow the order of that
// enumeration.
QString TOPObjectInfos::DBFieldsStr() const {
  static const char* const kDef[] = {"",
                                     "TWideStringField",
                                     "TStringField",
                                     "TSmallIntField",
                                     "TIntegerField",
                                     "TLargeIntField",
                                     "TFloatField",
                                     "TCurrencyField",
                                     "TDateTimeField",
                                     "TDateField",
                                     "TTimeField",
                                     "TBlobField",
                                     "TWideMemoField",
                                     "TMemoField",
                                     "TBytesField",
                                     "TBooleanField"};
  QStringList lines;
  for (const auto& f : FItems) {
    const TOPFieldDataType t = f->DataType();
    if (t == fdtUnknown || t > fdtBool) continue;
    lines << QStringLiteral("object %1: %2").arg(f->Name(), QString::fromLatin1(kDef[t]));
    lines << QStringLiteral("  FieldName = '%1'").arg(f->Name());
    if (f->DataKind() == fdkCalculated) lines << QStringLiteral("  FieldKind=fkInternalCalc");
    if (f->DataKind() == fdkCalculated || f->DataKind() == fdkID) lines << QStringLiteral("  ReadOnly=TRUE");
    // InitInfos marks ID and global fields as required too, but only plain data fields are written
    // as such.
    if (f->DataKind() == fdkData && f->Required()) lines << QStringLiteral("  Required=TRUE");
    if (t == fdtString || t == fdtAnsiString || t == fdtBin) lines << QStringLiteral("  Size = %1").arg(f->DataSize());
    lines << QStringLiteral("end");
  }
  return lines.join(QStringLiteral("\r\n"));
}

// Makes a reduced copy that keeps only the fields for which IsReallyData holds. Slot layout,
// initial flags and the lists by kind are not worked out for it. Because the copy is a different
// infos object, FieldOf finds its fields in an instance by name rather than by index.
std::unique_ptr<TOPObjectInfos> TOPObjectInfos::CreateDataInfos() const {
  auto copy = std::make_unique<TOPObjectInfos>(nullptr);
  // Set afterwards, because passing the class to the constructor would run InitInfos and fill in
  // all fields.
  copy->FParent = FParent;
  copy->FTableName = FTableName;
  copy->FIsGlobalObject = FIsGlobalObject;
  copy->FIsProxy = FIsProxy;
  for (const auto& f : FItems) {
    if (!f->IsReallyData()) continue;
    // The kept fields are numbered anew without gaps: if field 1 of 0, 1, 2 is left out, field 2
    // becomes 1.
    auto info = std::make_unique<TOPFieldInfo>(copy.get(), copy->Count(), f->Rec());
    copy->FFieldIndex.insert(info->Name().toUpper(), info.get());
    copy->FItems.push_back(std::move(info));
  }
  for (const auto& ii : FIndexInfos.FItems) {
    // The stored name is copied, not the result of Name(), so an unnamed index stays unnamed and
    // derives its default from the copied position.
    auto idx = std::make_unique<TOPIndexInfo>(ii->Idx(), ii->FName, ii->Kind());
    idx->FPosition = ii->FPosition;
    // Index fields have to point to the copy's own infos, so each is looked up by name. One that
    // was left out also disappears from the index, while the index itself stays in its place even
    // without fields.
    for (const TOPIndexField& f : ii->Fields())
      if (const TOPFieldInfo* mine = copy->Find(f.Name())) idx->AddField(mine, f.Idx());
    // The main sort index has to be the copy's own one, as a pointer to the source's would depend
    // on the lifetime of the source.
    if (FIndexInfos.FMainSortIndex == ii.get()) copy->FIndexInfos.FMainSortIndex = idx.get();
    copy->FIndexInfos.FItems.push_back(std::move(idx));
  }
  return copy;
}
