/*
 * Keeps project data as a tree of named folders and text values, and offers typed access to it
 * through backslash paths. TProjectHeader resolves a path to a parent folder and a last name, then
 * reads, creates or deletes the same-named entries there by index. Section objects such as the
 * address, project and LV info put their own root key in front of each name and pass the call on
 * to a shared header, so the tree holds the data and the sections hold little more than pointers.
 * Typed values go through one fixed stored text form, and the readers are more lenient than the
 * writers. THeadedProjObj ties one header to its sections and fills them from a project; the
 * header must outlive every section that points to it.
 */
#include "gaeb/RUZU.Proj.BQ.Dev.Head.h"

#include <cmath>
#include <optional>
#include <type_traits>
#include <typeinfo>

#include <QLocale>
#include <QRegularExpression>

#include "foundation/Exceptions.h"
#include "foundation/FormatSettings.h"
#include "foundation/Utils.CurrFct.h"
#include "model/RUZU.DB.Project.BQObj.h"
#include "model/RUZU.DB.Project.CG.h"
#include "model/RUZU.DB.Project.h"
#include "model/suite/RUZU.DB.Address.h"

namespace {

// ---- The stored forms of typed values ----

const FormatSettings& Invariant() {
  // Built once on first use and then shared, so the stored forms do not depend on the user's
  // settings.
  static const FormatSettings settings = FormatSettings::Invariant();
  return settings;
}

// "mm" is the month and "nn" the minute. The pattern ends at whole seconds, so fractions of a
// second are not stored.
QString StoredDate(TDateTime value) { return FormatDateTime(QStringLiteral("yyyy-mm-dd"), value, Invariant()); }
QString StoredTime(TDateTime value) { return FormatDateTime(QStringLiteral("hh:nn:ss"), value, Invariant()); }

QString StoredDateTime(TDateTime value) {
  if (value == 0) return {};
  if (TimeOf(value) == 0) return StoredDate(value);
  if (DateOf(value) == 0) return StoredTime(value);
  return StoredDate(value) + u' ' + StoredTime(value);
}

// "yyyy-mm-dd", "hh:nn[:ss]" or both joined by blanks; nullopt for anything else.
std::optional<TDateTime> ParseStoredDateTime(const QString& text) {
  // The patterns check the shape and the number of digits only. Whether month 13 or hour 25 exists
  // is left to TryEncodeDate and TryEncodeTime.
  static const QRegularExpression kDate(QStringLiteral(R"(^(\d{1,4})-(\d{1,2})-(\d{1,2})$)"));
  static const QRegularExpression kTime(QStringLiteral(R"(^(\d{1,2}):(\d{1,2})(?::(\d{1,2}))?$)"));
  const QStringList parts = text.split(u' ', Qt::SkipEmptyParts);
  if (parts.isEmpty() || parts.size() > 2) return std::nullopt;
  // Both halves start as 0, so a part that is absent from the text adds nothing to the sum at the
  // end.
  std::optional<TDateTime> date = TDateTime(0);
  std::optional<TDateTime> time = TDateTime(0);
  const QRegularExpressionMatch d = kDate.match(parts.first());
  if (d.hasMatch()) {
    // An impossible date such as "2024-02-30" leaves date without a value, which the check before
    // the return turns into nullopt.
    date = TryEncodeDate(d.captured(1).toInt(), d.captured(2).toInt(), d.captured(3).toInt());
  } else if (parts.size() == 2) {
    // Of two parts the first must be the date, so "12:00 2024-01-01" is refused.
    return std::nullopt;
  }
  // A time is required when there are two parts or when the only part was not a date. A lone date
  // skips this block and keeps time at 0.
  if (parts.size() == 2 || !d.hasMatch()) {
    const QRegularExpressionMatch t = kTime.match(parts.last());
    if (!t.hasMatch()) return std::nullopt;
    // For "7:30" the third group did not take part; its captured text is empty and toInt() yields
    // 0 seconds.
    time = TryEncodeTime(t.captured(1).toInt(), t.captured(2).toInt(), t.captured(3).toInt(), 0);
  }
  if (!date || !time) return std::nullopt;
  // Days before 1899-12-30 count backwards with a positive time fraction.
  return *date < 0 ? *date - *time : *date + *time;
}

// The stored form, else the form of the user's and of the German settings; 0 when none fits.
TDateTime ReadDateTime(const QString& raw) {
  // The stored form is tried first because it reads the same under any settings. The result 0
  // stands both for empty and for unreadable text, so callers cannot tell the two apart.
  const QString text = raw.trimmed();
  if (text.isEmpty()) return 0;
  if (const std::optional<TDateTime> stored = ParseStoredDateTime(text)) return *stored;
  // The user's form only with a whole date or a time: a lone number is no date-time here.
  for (const FormatSettings& settings : {ProgramFormatSettings(), FormatSettings::German()}) {
    TDateTime value = 0;
    // With "." as date separator "1.2.2024" has two separators and is tried, while "12.5" has one
    // and is skipped unless it contains the time separator.
    if ((text.count(settings.DateSeparator) == 2 || text.contains(settings.TimeSeparator)) &&
        TryStrToDateTime(text, value, settings)) {
      return value;
    }
  }
  return 0;
}

// The shortest text that reads back as the same double, with "." and no grouping.
QString StoredFloat(double value) { return QString::number(value, 'g', QLocale::FloatingPointShortest); }

// Tries the invariant form before the user's, so text written by StoredFloat keeps its meaning
// whatever the user's decimal sign is. Text that fits neither gives 0.
double ReadFloat(const QString& raw) {
  const QString text = raw.trimmed();
  double value = 0;
  if (text.isEmpty()) return 0;
  if (TryStrToFloat(text, value, Invariant())) return value;
  if (TryStrToFloat(text, value, ProgramFormatSettings())) return value;
  return 0;
}

// Gives 0 for empty text and for text that does not convert, the same result as a stored "0".
int ReadInteger(const QString& raw) {
  int32_t value = 0;
  return TryStrToInt(raw.trimmed(), value) ? value : 0;
}

int64_t ReadInt64(const QString& raw) {
  int64_t value = 0;
  return TryStrToInt64(raw.trimmed(), value) ? value : 0;
}

// Lines as a string list sees them: CR LF, CR or LF end a line; a break at the very end opens none.
QStringList SplitLines(const QString& text) {
  // Without this exit the split would return one empty line; an empty value has no lines at all,
  // and TProjEntry::Write relies on telling zero lines from one.
  if (text.isEmpty()) return {};
  // CR LF has to come first in the alternation. Otherwise its CR would match alone and the LF
  // would open an extra empty line.
  static const QRegularExpression kBreak(QStringLiteral("\r\n|\r|\n"));
  QStringList lines = text.split(kBreak);
  // Only one trailing empty piece goes: "a\n" gives "a", while "a\n\n" gives "a" and an empty
  // line.
  if (lines.size() > 1 && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

}  // namespace

// ---- TProjHeader ----

TProjHeader::TProjHeader() { SetWriteOffset(2); }

// Makes the entries of this parser TProjEntry objects, which keep their value as raw text and
// convert it on each typed access.
TCustomEntry* TProjHeader::CreateEntry(TCustomEntry* parent, const QString& name) {
  return new TProjEntry(*this, parent, name);
}

void TProjHeader::LoadFromStream(Stream& /*stream*/) {}

// Names differ by more than case or are the same name. The checks against copying a section onto
// itself use this comparison for whole paths too.
int TProjHeader::CompareName(const QString& name1, const QString& name2) const {
  return QString::compare(name1, name2, Qt::CaseInsensitive);
}

QString TProjHeader::ClassName() const { return QStringLiteral("TProjHeader"); }

// ---- TProjEntry ----

TProjEntry::TProjEntry(TCustomParser& parser, TCustomEntry* parent, const QString& name)
    : TCustomEntry(parser, parent, name) {}

// The typed setters of this class all end here, so each write sets the modified flag, even when
// the text stays the same.
void TProjEntry::SetRawValue(const QString& value) {
  FRaw = value;
  SetModified(true);
}

TDateTime TProjEntry::GetAsDate() const { return DateOf(ReadDateTime(FRaw)); }
// Unlike SetAsDateTime this has no empty form for 0: it stores "1899-12-30", which reads back as
// 0.
void TProjEntry::SetAsDate(TDateTime value) { SetRawValue(StoredDate(value)); }
TDateTime TProjEntry::GetAsTime() const { return TimeOf(ReadDateTime(FRaw)); }
void TProjEntry::SetAsTime(TDateTime value) { SetRawValue(StoredTime(value)); }
TDateTime TProjEntry::GetAsDateTime() const { return ReadDateTime(FRaw); }
void TProjEntry::SetAsDateTime(TDateTime value) { SetRawValue(StoredDateTime(value)); }

// Fields are joined by tabs, so a field must not contain one; GetAsStruct would split it in two.
void TProjEntry::SetAsStruct(const QStringList& values) {
  SetKind(ekStruct);
  SetRawValue(values.join(u'\t'));
}

// Empty text gives an empty list, not a list with one empty field, so a struct of one empty field
// also comes back as an empty list.
QStringList TProjEntry::GetAsStruct() const { return FRaw.isEmpty() ? QStringList() : FRaw.split(u'\t'); }

// The number of decimals is ignored: the value is stored in full precision, not rounded.
void TProjEntry::SetNumber(uint8_t /*decs*/, double value) { SetRawValue(StoredFloat(value)); }
double TProjEntry::GetNumber() const { return ReadFloat(FRaw); }

// Writes this entry and then its children, each of which works out its own indent from its level.
// With an offset of 2, a level 1 entry starts at column 2 and the lines of a multi-line value at
// column 4.
void TProjEntry::Write() {
  const int indent = Level() * Parser().WriteOffset();
  const QStringList lines = SplitLines(FRaw);
  const QString head = Name() + QStringLiteral(": ");
  // Exactly one line goes behind the name. An empty value takes the other branch, where the loop
  // has nothing to do and only the head is written.
  if (lines.size() == 1) {
    WriteLine(head + lines.first(), indent);
  } else {
    WriteLine(head, indent);
    for (const QString& line : lines) WriteLine(line, indent + Parser().WriteOffset());
  }
  const std::vector<TCustomEntry*> children = Entrys();
  for (TCustomEntry* child : children) child->Write();
}

// ---- TProjectHeader ----

TProjectHeader::TProjectHeader(TCustomParser* parser)
    : FOwnedParser(parser == nullptr ? std::make_unique<TProjHeader>() : nullptr),
      FProjHeader(parser == nullptr ? FOwnedParser.get() : parser) {}

// Only a parser made by the constructor, for a null argument, is destroyed here. One that was
// passed in stays with the caller and must outlive this header.
TProjectHeader::~TProjectHeader() = default;

// Copies the parser's content only. The root prefix FRoot of this header stays as it was.
void TProjectHeader::Assign(const TProjectHeader& ph) { FProjHeader->Assign(*ph.FProjHeader); }

void TProjectHeader::Clear() { FProjHeader->Clear(); }

QString TProjectHeader::BuildPath(const QStringList& names) { return TCustomParser::BuildPath(names); }

// Puts the root in front when one is set. Apply it exactly once per path: the methods taking names
// do so themselves, while FindParent expects a path that is already rooted.
QString TProjectHeader::RootedPath(const QString& names) const {
  return FRoot.isEmpty() ? names : BuildPath({FRoot, names});
}

// Splits off the last name and looks up the folders before it: "Project\BieterDBID" gives the
// folder "Project" and the name "BieterDBID". With force, missing folders are created on the way.
TProjectHeader::Parent TProjectHeader::FindParent(const QString& rooted, bool force) const {
  Parent parent;
  QString folder_path;
  SplitEntryPath(rooted, folder_path, parent.name);
  const QStringList parts = SplitPathParts(folder_path);
  if (parts.isEmpty()) {
    // A null folder with exists set means the top level; a null folder without it means the path
    // was not found. Callers must check exists before they treat null as the top level.
    parent.exists = true;  // the top level
    return parent;
  }
  const QString path = BuildPath(parts);
  parent.folder = force ? FProjHeader->ForceFolders(path) : FProjHeader->FindFolders(path);
  parent.exists = parent.folder != nullptr;
  return parent;
}

// Returns the folders of that name in tree order, and the position in this list is the index used
// by the folder methods. It is a separate list, so callers can delete entries while walking it.
std::vector<TCustomEntry*> TProjectHeader::FoldersNamed(const Parent& parent) const {
  std::vector<TCustomEntry*> result;
  if (!parent.exists) return result;
  const std::vector<TCustomEntry*>& entries =
      parent.folder != nullptr ? parent.folder->Entrys() : FProjHeader->FolderList();
  for (TCustomEntry* entry : entries) {
    if (entry->IsFolder() && entry->SameName(parent.name)) result.push_back(entry);
  }
  return result;
}

std::vector<TCustomEntry*> TProjectHeader::ValuesNamed(const Parent& parent) const {
  if (parent.folder == nullptr) return {};  // values live only in folders
  return parent.folder->GetPropList(parent.name);
}

// Reading creates nothing. A missing folder, a missing value and an index out of range all give an
// empty string, just like a value that is empty.
QString TProjectHeader::GetValueIdx(const QString& names, int index) const {
  const std::vector<TCustomEntry*> values = ValuesNamed(FindParent(RootedPath(names), false));
  return index >= 0 && index < int(values.size()) ? values[size_t(index)]->GetValue() : QString();
}

void TProjectHeader::SetValueIdx(const QString& names, int index, const QString& value) {
  if (index < 0) return;
  const Parent parent = FindParent(RootedPath(names), true);
  // A path with a single name has no folder to hold the value, so nothing is written.
  if (parent.folder == nullptr || parent.name.isEmpty()) return;
  // Gaps are filled with empty values: with one value present and index 3, three are added at 1, 2
  // and 3, and the last one receives the text.
  std::vector<TCustomEntry*> values = ValuesNamed(parent);
  while (int(values.size()) <= index) values.push_back(parent.folder->AddProp(parent.name, QString()));
  values[size_t(index)]->SetValue(value);
}

int TProjectHeader::GetValueCount(const QString& names) const {
  return int(ValuesNamed(FindParent(RootedPath(names), false)).size());
}

void TProjectHeader::SetValueCount(const QString& names, int count) {
  count = std::max(count, 0);
  const QString rooted = RootedPath(names);
  // Looks without creating first, so that a count of 0 for a missing folder leaves the tree
  // untouched. Folders are forced only when values have to be added.
  Parent parent = FindParent(rooted, false);
  if (parent.folder == nullptr) {
    if (count == 0 || SplitPathParts(rooted).size() < 2) return;
    parent = FindParent(rooted, true);
  }
  std::vector<TCustomEntry*> values = ValuesNamed(parent);
  // Removes from the end so that the first values survive: going from 5 to 2 deletes indexes 4, 3
  // and 2. Only one of the two loops ever has work.
  for (size_t i = values.size(); i > size_t(count); --i) delete values[i - 1];
  for (size_t i = values.size(); i < size_t(count); ++i) parent.folder->AddProp(parent.name, QString());
}

int TProjectHeader::GetAsIntegerIdx(const QString& names, int index) const {
  return ReadInteger(GetValueIdx(names, index));
}
void TProjectHeader::SetAsIntegerIdx(const QString& names, int index, int value) {
  SetValueIdx(names, index, QString::number(value));
}
// Any number other than 0 is true, and the 64-bit reader keeps large numbers from failing. Words
// such as "true" do not convert and count as false.
bool TProjectHeader::GetAsBoolIdx(const QString& names, int index) const {
  return ReadInt64(GetValueIdx(names, index)) != 0;
}
void TProjectHeader::SetAsBoolIdx(const QString& names, int index, bool value) {
  SetValueIdx(names, index, value ? QStringLiteral("1") : QStringLiteral("0"));
}
int64_t TProjectHeader::GetAsInt64Idx(const QString& names, int index) const {
  return ReadInt64(GetValueIdx(names, index));
}
void TProjectHeader::SetAsInt64Idx(const QString& names, int index, int64_t value) {
  SetValueIdx(names, index, QString::number(value));
}
double TProjectHeader::GetAsFloatIdx(const QString& names, int index) const {
  return ReadFloat(GetValueIdx(names, index));
}
void TProjectHeader::SetAsFloatIdx(const QString& names, int index, double value) {
  SetValueIdx(names, index, StoredFloat(value));
}
TDateTime TProjectHeader::GetAsDateTimeIdx(const QString& names, int index) const {
  return ReadDateTime(GetValueIdx(names, index));
}
// A value of 0 is stored as empty text; the entry itself is still created.
void TProjectHeader::SetAsDateTimeIdx(const QString& names, int index, TDateTime value) {
  SetValueIdx(names, index, StoredDateTime(value));
}

// A path that does not exist counts as empty.
bool TProjectHeader::GetIsEmpty(const QString& names) const {
  const TCustomEntry* entry = FProjHeader->FindPath(RootedPath(names));
  return entry == nullptr || entry->IsEmpty();
}

// The index counts only folders of the same name under the same parent. Without force the tree
// stays unchanged and a missing folder gives nullptr.
TCustomEntry* TProjectHeader::GetFolder(const QString& names, int index, bool force) {
  if (index < 0) return nullptr;
  const Parent parent = FindParent(RootedPath(names), force);
  if (!parent.exists || parent.name.isEmpty()) return nullptr;
  const std::vector<TCustomEntry*> folders = FoldersNamed(parent);
  if (index < int(folders.size())) return folders[size_t(index)];
  if (!force) return nullptr;
  TCustomEntry* last = nullptr;
  // Adds the folders in between as well: with 2 present and index 4 it adds three, and the last
  // one is the folder asked for. The loop runs at least once here, because index is not below the
  // current count.
  for (size_t i = folders.size(); i <= size_t(index); ++i) {
    last = parent.folder != nullptr ? parent.folder->AddFolder(parent.name) : FProjHeader->AddFolder(parent.name);
  }
  return last;
}

TCustomEntry* TProjectHeader::GetFolder(const QString& names, int index) const {
  // Casting const away changes nothing in the tree, since force is false and the other overload
  // then only searches.
  return const_cast<TProjectHeader*>(this)->GetFolder(names, index, false);
}

int TProjectHeader::GetFolderCount(const QString& names) const {
  return int(FoldersNamed(FindParent(RootedPath(names), false)).size());
}

void TProjectHeader::SetFolderCount(const QString& names, int count) {
  count = std::max(count, 0);
  // Parent folders are created only for a count above 0; setting 0 on a missing path does nothing.
  const Parent parent = FindParent(RootedPath(names), count > 0);
  if (!parent.exists || parent.name.isEmpty()) return;
  const std::vector<TCustomEntry*> folders = FoldersNamed(parent);
  for (size_t i = folders.size(); i > size_t(count); --i) delete folders[i - 1];
  // Asking for the last index creates all the missing folders before it: from 1 to 4 folders,
  // GetFolder with index 3 adds three.
  if (int(folders.size()) < count) GetFolder(names, count - 1, true);
}

void TProjectHeader::DelFolder(const QString& names, int index) {
  const std::vector<TCustomEntry*> folders = FoldersNamed(FindParent(RootedPath(names), false));
  if (index >= 0 && index < int(folders.size())) delete folders[size_t(index)];
}

void TProjectHeader::DelFolders(const QString& names) {
  const std::vector<TCustomEntry*> folders = FoldersNamed(FindParent(RootedPath(names), false));
  for (auto it = folders.rbegin(); it != folders.rend(); ++it) delete *it;
}

// Deletes only the first value of that name. A second one then moves up to index 0.
void TProjectHeader::DelValue(const QString& names) {
  const std::vector<TCustomEntry*> values = ValuesNamed(FindParent(RootedPath(names), false));
  if (!values.empty()) delete values.front();
}

// Replaces the first folder at name with a copy of the one at path in header. With no header or no
// source folder, the target is simply removed.
void TProjectHeader::CopyFolderFrom(const QString& path, const QString& name, const TProjectHeader* header) {
  // Both paths come rooted: work on them without this header's root.
  if (header == this && FProjHeader->CompareName(path, name) == 0) return;  // a copy of itself
  // Puts the root back on every way out, exceptions included. The first member refers to FRoot,
  // while the second copies its text before it is cleared.
  struct RootScope {
    QString& root;
    const QString saved;
    ~RootScope() { root = saved; }
  } scope{FRoot, FRoot};
  FRoot.clear();
  DelFolder(name, 0);
  // The source is looked up only after the delete. If it lay inside the deleted folder of the same
  // header, this finds nothing instead of using a pointer to a freed entry.
  const TCustomEntry* source = header != nullptr ? header->FProjHeader->FindPath(path) : nullptr;
  if (source != nullptr && source != GetFolder(name, 0)) {
    if (TCustomEntry* target = GetFolder(name, 0, true)) {
      // The name is saved and set again after Assign, so a copy from "Other" to "Own" is still
      // found under "Own".
      const QString own_name = target->Name();
      target->Assign(source);
      target->SetName(own_name);
    }
  }
}

// ---- TProjHeaderAccess ----

TProjHeaderAccess::TProjHeaderAccess(TProjectHeader* header) : FHeader(header) {}

// Items refer back to this section, so they are released while it still exists.
TProjHeaderAccess::~TProjHeaderAccess() { FreeItems(); }

QString TProjHeaderAccess::MakePath(const QString& name) const { return TProjectHeader::BuildPath({RootKey(), name}); }

QString TProjHeaderAccess::MakePathOfNames(const QStringList& names) const {
  return MakePath(TProjectHeader::BuildPath(names));
}

// A section may have no header. Reads then give an empty string, false or 0, and writes do
// nothing; the accessors below follow the same rule.
QString TProjHeaderAccess::GetValue(const QString& names) const {
  return FHeader != nullptr ? FHeader->GetValue(MakePath(names)) : QString();
}
void TProjHeaderAccess::SetValue(const QString& names, const QString& value) {
  if (FHeader != nullptr) FHeader->SetValue(MakePath(names), value);
}
QString TProjHeaderAccess::GetValueIdx(const QString& names, int index) const {
  return FHeader != nullptr ? FHeader->GetValueIdx(MakePath(names), index) : QString();
}
void TProjHeaderAccess::SetValueIdx(const QString& names, int index, const QString& value) {
  if (FHeader != nullptr) FHeader->SetValueIdx(MakePath(names), index, value);
}
bool TProjHeaderAccess::GetAsBool(const QString& names) const {
  return FHeader != nullptr && FHeader->GetAsBool(MakePath(names));
}
void TProjHeaderAccess::SetAsBool(const QString& names, bool value) {
  if (FHeader != nullptr) FHeader->SetAsBool(MakePath(names), value);
}
int TProjHeaderAccess::GetAsInteger(const QString& names) const {
  return FHeader != nullptr ? FHeader->GetAsInteger(MakePath(names)) : 0;
}
void TProjHeaderAccess::SetAsInteger(const QString& names, int value) {
  if (FHeader != nullptr) FHeader->SetAsInteger(MakePath(names), value);
}
int64_t TProjHeaderAccess::GetAsInt64(const QString& names) const {
  return FHeader != nullptr ? FHeader->GetAsInt64(MakePath(names)) : 0;
}
void TProjHeaderAccess::SetAsInt64(const QString& names, int64_t value) {
  if (FHeader != nullptr) FHeader->SetAsInt64(MakePath(names), value);
}
double TProjHeaderAccess::GetAsFloat(const QString& names) const {
  return FHeader != nullptr ? FHeader->GetAsFloat(MakePath(names)) : 0;
}
void TProjHeaderAccess::SetAsFloat(const QString& names, double value) {
  if (FHeader != nullptr) FHeader->SetAsFloat(MakePath(names), value);
}
TDateTime TProjHeaderAccess::GetAsDateTime(const QString& names) const {
  return FHeader != nullptr ? FHeader->GetAsDateTime(MakePath(names)) : 0;
}
void TProjHeaderAccess::SetAsDateTime(const QString& names, TDateTime value) {
  if (FHeader != nullptr) FHeader->SetAsDateTime(MakePath(names), value);
}

// Removes the section's first folder from the tree. The value objects in FItems stay alive and
// find no stored value until something is written again.
void TProjHeaderAccess::Clear() {
  if (FHeader != nullptr) FHeader->DelFolder(RootKey(), 0);
}

void TProjHeaderAccess::Assign(const TProjHeaderAccess* other) {
  if (FHeader == nullptr) return;
  if (other != nullptr && other->FHeader != nullptr) {
    // Each path is rooted with its own header's root, because CopyFolderFrom works on full paths
    // and ignores both roots.
    const QString source = other->FHeader->RootedPath(other->RootKey());
    const QString target = FHeader->RootedPath(RootKey());
    // CopyFolderFrom deletes the target first; a copy of itself would lose the section.
    if (other->FHeader == FHeader && FHeader->Parser().CompareName(source, target) == 0) return;
    FHeader->CopyFolderFrom(source, target, other->FHeader);
  } else {
    // A null source, or one without a header, empties this section.
    Clear();
  }
}

// FItems owns its items, so erasing one destroys it and pointers to it must not be used
// afterwards. An unknown pointer is ignored.
void TProjHeaderAccess::RemoveItem(const TProjHeaderItem* item) {
  const auto it = std::find_if(FItems.begin(), FItems.end(), [item](const auto& p) { return p.get() == item; });
  if (it != FItems.end()) FItems.erase(it);
}

// Releases the items one by one from the last to the first, the reverse of the order in which they
// were added.
void TProjHeaderAccess::FreeItems() {
  while (!FItems.empty()) FItems.pop_back();
}

// ---- TProjHeaderAccessCollection ----

QString TProjHeaderAccessCollection::GetValue(const QString& name, int index) const {
  const TProjectHeader* header = FParent.Header();
  // Item number index is the folder of that number among the folders sharing the root key; its
  // fields are values inside that folder.
  const TCustomEntry* entry = header != nullptr ? header->GetFolder(RootKey(), index) : nullptr;
  return entry != nullptr ? entry->GetPropVal(name) : QString();
}

void TProjHeaderAccessCollection::SetValue(const QString& name, int index, const QString& value) {
  TProjectHeader* header = FParent.Header();
  if (header == nullptr) return;
  // An empty value never creates an item, it only overwrites the field of an existing one.
  // SetAsDateTime differs: it creates the item even for 0.
  if (TCustomEntry* entry = header->GetFolder(RootKey(), index, !value.isEmpty())) entry->SetPropVal(name, value);
}

TDateTime TProjHeaderAccessCollection::GetAsDateTime(const QString& name, int index) const {
  return ReadDateTime(GetValue(name, index));
}

void TProjHeaderAccessCollection::SetAsDateTime(const QString& name, int index, TDateTime value) {
  TProjectHeader* header = FParent.Header();
  if (header == nullptr) return;
  if (TCustomEntry* entry = header->GetFolder(RootKey(), index, true)) entry->SetPropVal(name, StoredDateTime(value));
}

int TProjHeaderAccessCollection::Count() const {
  const TProjectHeader* header = FParent.Header();
  return header != nullptr ? header->GetFolderCount(RootKey()) : 0;
}

void TProjHeaderAccessCollection::SetCount(int count) {
  if (TProjectHeader* header = FParent.Header()) header->SetFolderCount(RootKey(), count);
}

// Later items move down by one index, so loops that delete have to run backwards.
void TProjHeaderAccessCollection::Delete(int index) {
  if (TProjectHeader* header = FParent.Header()) header->DelFolder(RootKey(), index);
}

void TProjHeaderAccessCollection::Clear() {
  if (TProjectHeader* header = FParent.Header()) header->DelFolders(RootKey());
}

// ---- Nullable values ----

void TPHNullAbleValue::Assign(const TPHNullAbleValue* value) {
  // Copies only between objects of exactly the same class, and as raw text, so nothing is rounded
  // or reformatted on the way. Any other source clears this value.
  if (value != nullptr && typeid(*value) == typeid(*this)) {
    SetAsRawString(value->AsRawString());
  } else {
    Clear();
  }
}

QString TPHDateTime::GetAsString() const {
  return IsNull() ? QString() : DateTimeToStr(Value(), ProgramFormatSettings());
}

void TPHDateTime::SetAsString(const QString& text) {
  // Empty text means null, which is not the same as storing a date of 0.
  if (text.isEmpty()) return Clear();
  SetValue(StrToDateTime(text, ProgramFormatSettings()));
}

// Keeps the day and swaps the time. For days below 0 the time is subtracted: day -2 with 06:00 is
// -2.25, whereas adding would give -1.75, a time on day -1.
void TPHDateTime::ReplaceTime(TDateTime time) {
  const TDateTime date = DateOf(Value());
  const TDateTime time_of_day = TimeOf(time);
  SetValue(date < 0 ? date - time_of_day : date + time_of_day);
}

QString TPHFloat::GetAsString() const { return IsNull() ? QString() : FloatToStr(Value(), ProgramFormatSettings()); }

void TPHFloat::SetAsString(const QString& text) {
  if (text.isEmpty()) return Clear();
  double value = 0;
  // The check comes before SetValue, so text that is no number never gets stored as 0.
  if (!TryStrToFloat(text, value, ProgramFormatSettings())) ThrowInvalidFloat(text);
  SetValue(value);
}

template <class T>
QString TPHBoundedInteger<T>::GetAsString() const {
  return IsNull() ? QString() : IntToStr(Value());
}

template <class T>
void TPHBoundedInteger<T>::SetAsString(const QString& text) {
  if (text.isEmpty()) return Clear();
  // Chosen at compile time: the 32-bit version uses the integer calls and every other T the 64-bit
  // ones.
  if constexpr (std::is_same_v<T, int32_t>) {
    SetValue(StrToInt(text));
  } else {
    SetValue(StrToInt64(text));
  }
}

template <class T>
T TPHBoundedInteger<T>::Value() const {
  if constexpr (std::is_same_v<T, int32_t>) {
    return Parent().GetAsInteger(PropName());
  } else {
    return Parent().GetAsInt64(PropName());
  }
}

template <class T>
void TPHBoundedInteger<T>::SetValue(T value) {
  // Two limits of 0 mean no limits. With 0 and 8, a value of 12 becomes 8 and -1 becomes 0. The
  // inner max keeps the upper limit from falling below the lower one, which std::clamp does not
  // allow. Value() does not clamp, so stored text can still hold a number outside the limits.
  if (FMinValue != 0 || FMaxValue != 0) value = std::clamp(value, FMinValue, std::max(FMinValue, FMaxValue));
  if constexpr (std::is_same_v<T, int32_t>) {
    Parent().SetAsInteger(PropName(), value);
  } else {
    Parent().SetAsInt64(PropName(), value);
  }
}

// The member templates are defined in this source file, so other units can link only the types
// instantiated here. A further type needs its own line.
template class TPHBoundedInteger<int32_t>;
template class TPHBoundedInteger<int64_t>;

// ---- TCommunication ----

void TCommunication::Add(const QString& question, const QString& answer, bool user_defined) {
  // A pair with no text is dropped, unless it is user-defined, where the flag alone is worth an
  // item.
  if (question.isEmpty() && answer.isEmpty() && !user_defined) return;
  // The index is one past the last item, so the first setter that writes opens the new item and
  // the following ones fill it. It is read once, because Count() grows after that first write.
  const int index = Count();
  if (user_defined) SetUserQuestion(index, true);
  if (!question.isEmpty()) SetQuestion(index, question);
  if (!answer.isEmpty()) SetAnswer(index, answer);
}

// Ignores case and returns the first match, or -1 when there is none.
int TCommunication::IndexOf(const QString& question) const {
  const int count = Count();
  for (int i = 0; i < count; ++i) {
    if (QString::compare(Question(i), question, Qt::CaseInsensitive) == 0) return i;
  }
  return -1;
}

void TCommunication::ClearUserInput() {
  // Runs backwards because Delete shifts the later items down; going forwards would skip the one
  // after each deletion.
  for (int i = Count() - 1; i >= 0; --i) {
    if (UserQuestion(i)) {
      Delete(i);
    } else {
      // Questions that are not the user's own stay in the list and lose only their answer.
      SetAnswer(i, QString());
    }
  }
}

// Takes over the answers from com and changes com as well. If this list has A and B and com has B
// and C, B gets com's answer and is deleted from com, and C is appended here as a user question
// while it stays in com.
void TCommunication::Merge(TCommunication* com) {
  ClearUserInput();
  if (com == nullptr || com == this) return;
  int i = 0;
  while (i < com->Count()) {
    const int own = IndexOf(com->Question(i));
    if (own >= 0) {
      SetAnswer(own, com->Answer(i));
      com->Delete(i);
    } else {
      // The index advances only without a match. After a Delete the next item has already moved to
      // position i.
      ++i;
    }
  }
  const int count = com->Count();
  for (int j = 0; j < count; ++j) Add(com->Question(j), com->Answer(j), true);
}

// ---- TProjAddress ----

std::unique_ptr<ProjAddressRecord> FindProjAddressRecord(TOPContext* context, int64_t id) {
  // Gives nullptr when there is no context or no such address. The result is a copy of the fields
  // and does not need the address object afterwards.
  if (context == nullptr) return nullptr;
  const TOPPtr<TAddress> address = TAddress::CreateAddress(id, context);
  if (!address) return nullptr;
  auto record = std::make_unique<ProjAddressRecord>();
  record->ID = address->FID().AsLargeInt();
  record->FirstName = address->FFirstName().AsString();
  record->Name = address->FName().AsString();
  record->Street = address->FStreet().AsString();
  record->ZIP = address->FZIP().AsString();
  record->City = address->FCity().AsString();
  record->Telephone = address->FTelephone().AsString();
  record->Telefax = address->FTelefax().AsString();
  record->EMail = address->FEMail().AsString();
  record->Bank = address->FBank().AsString();
  record->BankCode = address->FBankCode().AsString();
  record->BankAccount = address->FBankAccount().AsString();
  return record;
}

// AddItem hands the parts over to the section, which owns them; the members are plain pointers
// that stay valid until FreeItems or RemoveItem.
TProjAddress::TProjAddress(TProjectHeader* header, TAddressKind kind)
    : TProjHeaderAccess(header),
      FKind(kind),
      FBanks(AddItem(std::make_unique<TBanks>(*this))),
      FCats(AddItem(std::make_unique<TCatAssigns>(*this))),
      FInsureAs(AddItem(std::make_unique<TInsurAs>(*this))),
      FInfos(AddItem(std::make_unique<TInfos>(*this))) {}

// The kind decides which folder of the header holds the address, so one header can carry several.
// Unknown kinds share "Own" with akAG.
QString TProjAddress::GetRootKey() const {
  switch (FKind) {
    case akAN:
      return QStringLiteral("Bidder");
    case akPlanung:
      return QStringLiteral("Planer");
    case akOther:
      return QStringLiteral("Other");
    case akAG:
    default:
      return QStringLiteral("Own");
  }
}

// The ID is not looked at: an address with an ID but no text fields and no bank counts as empty.
bool TProjAddress::IsEmptyAdr() const {
  for (const QString& value : {Name1(), Name2(), Name3(), Name4(), Strasse(), PLZ(), Ort(), Land(), ILN(), Kontakt(),
                               Telefon(), Fax(), EMail(), USTID()}) {
    if (!value.isEmpty()) return false;
  }
  return FBanks->Count() == 0;
}

// Starts from a cleared address, so a null record leaves it empty and returns false. Without
// full_init only the ID, the name and the ZIP are filled in.
bool TProjAddress::Init(const ProjAddressRecord* addr, bool full_init) {
  ClearAdr();
  if (addr == nullptr) return false;
  SetID(QString::number(addr->ID));
  QString name = addr->FirstName;
  // The blank is added only between two non-empty parts, so a missing first name or surname leaves
  // no stray space.
  if (!name.isEmpty() && !addr->Name.isEmpty()) name += u' ';
  SetName1(name + addr->Name);
  if (full_init) SetStrasse(addr->Street);
  SetPLZ(addr->ZIP);
  if (full_init) {
    SetOrt(addr->City);
    SetTelefon(addr->Telephone);
    SetFax(addr->Telefax);
    SetEMail(addr->EMail);
    FBanks->SetName(0, addr->Bank);
    FBanks->SetBLZ(0, addr->BankCode);
    FBanks->SetKonto(0, addr->BankAccount);
  }
  return true;
}

// Copies the address fields and the banks but not the ID, and leaves the other parts of the
// section alone.
void TProjAddress::AssignAdr(const TProjAddress& adr) {
  // Without this exit, the Clear below would delete the banks before they could be copied from the
  // same object.
  if (&adr == this) return;
  SetName1(adr.Name1());
  SetName2(adr.Name2());
  SetName3(adr.Name3());
  SetName4(adr.Name4());
  SetStrasse(adr.Strasse());
  SetPLZ(adr.PLZ());
  SetOrt(adr.Ort());
  SetLand(adr.Land());
  SetILN(adr.ILN());
  SetKontakt(adr.Kontakt());
  SetTelefon(adr.Telefon());
  SetFax(adr.Fax());
  SetEMail(adr.EMail());
  SetUSTID(adr.USTID());
  // Emptied first, since the loop only overwrites: with three old banks and one new, two old ones
  // would remain.
  FBanks->Clear();
  const int count = adr.Banks().Count();
  for (int i = 0; i < count; ++i) {
    FBanks->SetName(i, adr.Banks().Name(i));
    FBanks->SetBLZ(i, adr.Banks().BLZ(i));
    FBanks->SetKonto(i, adr.Banks().Konto(i));
  }
}

void TProjAddress::ClearAdr() {
  if (Header() != nullptr) Header()->DelFolder(MakePath(QStringLiteral("Address")), 0);
}

// ---- TGAEBInfo, TProjInfo, TLVInfo ----

TGAEBInfo::TGAEBInfo(TProjectHeader* header)
    : TProjHeaderAccess(header),
      FCreateStamp(AddItem(std::make_unique<TPHDateTime>(*this, QStringLiteral("CreateStamp")))) {}

TProjInfo::TProjInfo(TProjectHeader* header)
    : TProjHeaderAccess(header),
      FCommunication(AddItem(std::make_unique<TCommunication>(*this))),
      FDescrip(AddItem(std::make_unique<TInfos>(*this))),
      FDictatedUPDecs(AddItem(std::make_unique<TPHInteger>(*this, QStringLiteral("DictatedUPDecs")))) {}

void TProjInfo::Init(TProject& proj) {
  SetID(proj.FID().AsLargeInt());
  SetNo(proj.FNo().AsString());
  SetCap(proj.FCap().AsString());
  const TCurr* curr = proj.Curr();
  // Without a currency the stored code, decimals and label keep their earlier values.
  if (curr == nullptr) return;
  SetCur(curr->CurrShort());
  FDictatedUPDecs->SetValue(curr->EPDecimals());
  QString label = curr->Display();
  // For the system currency the label is built from the locale's currency string. If that yields
  // just the generic "Windows Systemwährung", an empty label is stored.
  if (curr->Data().Kind == ckSystem) {
    label = GetCurrDisplayByNames(CurrLocaleSettings().CurrencyString, QString());
    if (QString::compare(label, QStringLiteral("Windows Systemwährung"), Qt::CaseInsensitive) == 0) label.clear();
  }
  SetCurLbl(label);
}

void TLVInfo::Init(TProject& project) {
  // A null VAT leaves the stored rate as it is; it does not clear it.
  if (!project.FVAT().IsNull()) FVAT->SetValue(project.FVAT().AsFloat());
}

namespace {
// Creates a value bound to the given property name, hands it to the section, which owns it, and
// returns a plain pointer for the member.
template <class T>
T* MakeValue(TProjHeaderAccess& section, const char16_t* name) {
  return section.AddItem(std::make_unique<T>(section, QString::fromUtf16(name)));
}
}  // namespace

TLVInfo::TLVInfo(TProjectHeader* header)
    : TProjHeaderAccess(header),
      FFileDate(MakeValue<TPHDateTime>(*this, u"FileDate")),
      FAcceptDate(MakeValue<TPHDateTime>(*this, u"AcceptDate")),
      FEvalEnd(MakeValue<TPHDateTime>(*this, u"EvalEnd")),
      FSubmission(MakeValue<TPHDateTime>(*this, u"Submission")),
      FLVBegin(MakeValue<TPHDateTime>(*this, u"LVBegin")),
      FLVEnd(MakeValue<TPHDateTime>(*this, u"LVEnd")),
      FCreateDate(MakeValue<TPHDateTime>(*this, u"CreateDate")),
      FContractDate(MakeValue<TPHDateTime>(*this, u"ContractDate")),
      FSkonto(MakeValue<TPHFloat>(*this, u"Skonto")),
      FVAT(MakeValue<TPHFloat>(*this, u"VAT")),
      FSkontoDays(MakeValue<TPHInteger>(*this, u"SkontoDays")),
      FAwardKind(MakeValue<TPHInteger>(*this, u"AwardKind")),
      FAwardSpecialKind(MakeValue<TPHInteger>(*this, u"AwardSpecialKind")),
      FAcceptType(MakeValue<TPHString>(*this, u"AcceptType")),
      FCap(MakeValue<TPHString>(*this, u"Cap")),
      FNo(MakeValue<TPHString>(*this, u"No")),
      FSubmLocation(MakeValue<TPHString>(*this, u"SubmLocation")),
      FContractNo(MakeValue<TPHString>(*this, u"ContractNo")),
      FID(MakeValue<TPHInt64>(*this, u"ID")) {
  // The limits are the last indexes of the name tables in AwardKindStr and AwardSpecialKindStr, so
  // setting 9 stores 8, "Unbekannt". Change a table and its limit together.
  FAwardKind->SetMaxValue(8);
  FAwardSpecialKind->SetMaxValue(4);
}

QString TLVInfo::AwardKindStr() const {
  static constexpr const char16_t* kNames[] = {u"",
                                               u"Offenes Verfahren",
                                               u"Nicht offenes Verfahren",
                                               u"Verhandlungsverfahren",
                                               u"Öffentliche Ausschreibung",
                                               u"Beschränkte Ausschreibung",
                                               u"Freihändige Vergabe",
                                               u"Intern. NATO – Ausschreibung",
                                               u"Unbekannt"};
  const int kind = FAwardKind->Value();
  // The range is checked again because limits apply only when writing; a number read from the
  // header may lie outside the table and then gives empty text.
  return kind >= 0 && kind < int(std::size(kNames)) ? QString::fromUtf16(kNames[kind]) : QString();
}

QString TLVInfo::AwardSpecialKindStr() const {
  static constexpr const char16_t* kNames[] = {u"", u"Instandhaltung", u"Rahmenvertrag",
                                               u"Rahmenvertrag für Instandhaltung", u"Unbekannt"};
  const int kind = FAwardSpecialKind->Value();
  return kind >= 0 && kind < int(std::size(kNames)) ? QString::fromUtf16(kNames[kind]) : QString();
}

// ---- THeadedProjObj ----

namespace {
// Text that is empty or not a number gives a null ID, which differs from an ID of 0.
TInt64 BidderIDOf(const QString& text) {
  int64_t id = 0;
  return TryStrToInt64(text.trimmed(), id) ? TInt64(false, id) : TInt64(true, 0);
}
}  // namespace

// Without a header it makes and owns one around parser. With a header given, that one is used
// without being owned and parser is ignored.
THeadedProjObj::THeadedProjObj(TProjectHeader* header, TCustomParser* parser)
    : FOwnedHeader(header == nullptr ? std::make_unique<TProjectHeader>(parser) : nullptr),
      FHeader(header == nullptr ? FOwnedHeader.get() : header),
      FProjInfo(std::make_unique<TProjInfo>(FHeader)),
      FLVInfo(std::make_unique<TLVInfo>(FHeader)) {}

// The sections point to the header, so they go first, before an owned header is destroyed with the
// remaining members.
THeadedProjObj::~THeadedProjObj() {
  FAddresses.clear();
  FLVInfo.reset();
  FProjInfo.reset();
}

// Creates the address object on first use and returns the same one later. Kinds beyond akOther
// count as akAG, so they do not get a second object for the "Own" folder.
TProjAddress& THeadedProjObj::Address(TAddressKind kind) {
  if (kind > akOther) kind = akAG;
  for (const auto& address : FAddresses) {
    if (address->Kind() == kind) return *address;
  }
  // Each address lives in its own allocation, so references returned earlier stay valid when the
  // vector grows.
  FAddresses.push_back(std::make_unique<TProjAddress>(FHeader, kind));
  return *FAddresses.back();
}

void THeadedProjObj::SetAddress(TAddressKind kind, const TProjAddress& value) { Address(kind).Assign(&value); }

void THeadedProjObj::Assign(const THeadedProjObj* other) {
  if (other == this) return;
  if (other != nullptr) {
    FHeader->Assign(*other->FHeader);
    // The ID list is kept outside the header and has to be copied separately.
    FCGIDs = other->FCGIDs;  // the bidder ID came with the header
  } else {
    FHeader->Clear();
    FCGIDs.clear();
  }
}

void THeadedProjObj::AssignCGs(TCGList& cgs, TCGTypes types, bool only_one_per_cg) {
  std::vector<int64_t> ids;
  for (TCG* cg = cgs.FirstChild(); cg; cg = cg->NextSibling()) {
    const TCGType typ = cg->Typ();
    if (!types.Contains(typ)) continue;
    ids.push_back(cg->FID().AsLargeInt());
    // types is this method's own copy, so excluding a type affects only the rest of this loop. Of
    // two lists of type cgtDIN276 only the first one's ID is then taken.
    if (only_one_per_cg) types.Exclude(typ);
  }
  // The new list replaces the old one only after the loop, so the IDs of an earlier call do not
  // add up.
  FCGIDs = std::move(ids);
}

bool THeadedProjObj::ShouldWriteCG(int64_t cg_id) const {
  return std::find(FCGIDs.begin(), FCGIDs.end(), cg_id) != FCGIDs.end();
}

void THeadedProjObj::Init(TProject& project) {
  FProjInfo->Init(project);
  FLVInfo->Init(project);
  AssignCGs(*project.Content()->CGs(),
            TCGTypes{cgtUnknown, cgtDIN276, cgtLocality, cgtWorkCategory, cgtCostUnit, cgtMisc, cgtCPV, cgtBIM}, false);
  const std::unique_ptr<ProjAddressRecord> owner =
      FindProjAddressRecord(project.Context(), project.FBuildOwnerID().AsLargeInt());
  // A null record, when no address was found, clears the address here; the name is still filled in
  // below.
  AG().Init(owner.get(), false);
  const std::unique_ptr<ProjAddressRecord> planer =
      FindProjAddressRecord(project.Context(), project.FPlanerID().AsLargeInt());
  Planung().Init(planer.get(), false);
  // Must follow the Init calls, which clear the address and set the name from the record. The
  // project's own text wins, even when it is empty.
  AG().SetName1(project.FBuildOwner().AsString());
  Planung().SetName1(project.FPlaner().AsString());
}

// Lives at a fixed path in the header and so travels along when the header is assigned.
QString THeadedProjObj::BieterDBID() const { return FHeader->GetValue(QStringLiteral("Project\\BieterDBID")); }

void THeadedProjObj::SetBieterDBID(const QString& value) {
  FHeader->SetValue(QStringLiteral("Project\\BieterDBID"), value);
}

TInt64 THeadedProjObj::BidderID() const { return BidderIDOf(BieterDBID()); }

void THeadedProjObj::SetBidderID(TInt64 value) {
  // Null is stored as empty text, which BidderID reads back as null.
  SetBieterDBID(value.IsNull() ? QString() : QString::number(value.Value()));
}
