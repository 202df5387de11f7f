/*
 * Keeps a tree of named entries (folders, properties, structs, comments), finds or creates them by
 * backslash paths, and carries the tree between memory and a stream. The parser holds the
 * top-level folders, the name table, the encoding, the stream in use and a store for long texts;
 * entries link themselves into their parent's list and reach those services through the parser.
 * Writing runs BeginWrite(), each folder's Write(), EndStream(). For reading, BeginRead() empties
 * the tree and settles the encoding, then GetReader() decodes the rest of the stream into one
 * buffer that the reader walks with a position counted from 1.
 */
#include "foundation/Utils.HierPars.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <typeinfo>
#include <vector>

#include "foundation/FormatSettings.h"
#include "foundation/Utils.DateFct.h"
#include "foundation/Utils.FileTools.h"
#include "foundation/Utils.StrFct.h"
#include "foundation/Utils.WStrFct.h"

namespace {

QString TextNoChildrenAllowed() { return QStringLiteral("Für eine Eigenschaft sind keine Untereinträge erlaubt!"); }
QString TextNothingToWrite(const QString& class_name) {
  return QStringLiteral("Es liegen keine Daten zum Schreiben vor! ") + class_name;
}
QString TextNoStream(const QString& class_name) {
  return QStringLiteral("Es ist kein Stream zugewiesen! ") + class_name;
}
QString TextTooDeep() {
  return QStringLiteral("Die Einträge sind zu tief verschachtelt (mehr als %1 Ebenen).").arg(kMaxEntryLevel);
}

constexpr int64_t kCopyBlock = 1048576;

// Compares addresses, not contents: these shared objects can be pointed to without owning them. An
// equal encoding at another address counts as foreign, and SetEncoding() then clones it.
bool IsStandardEncoding(const TEncoding* encoding) {
  return encoding == &TEncoding::ANSI() || encoding == &TEncoding::UTF8() || encoding == &TEncoding::Unicode() ||
         encoding == &TEncoding::BigEndianUnicode() || encoding == &OemEncoding();
}

int HexDigit(QChar c) {
  const char16_t u = c.unicode();
  if (u >= u'0' && u <= u'9') return u - u'0';
  if (u >= u'a' && u <= u'f') return u - u'a' + 10;
  if (u >= u'A' && u <= u'F') return u - u'A' + 10;
  return -1;
}

// Reads two hex digits of either case as one value from 0 to 255: "fF" gives 15 * 16 + 15 = 255.
// One bad character makes the whole pair invalid.
std::optional<int> ParseHexByte(QChar high, QChar low) {
  const int h = HexDigit(high);
  const int l = HexDigit(low);
  if (h < 0 || l < 0) return std::nullopt;
  return h * 16 + l;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Path helpers

void SplitEntryPath(const QString& path, QString& parent, QString& name) {
  // Cuts at the last backslash: "a\b\c" gives parent "a\b" and name "c", while "c" alone gives an
  // empty parent. `path` must not be the same string as `parent`, which is overwritten before the
  // name is taken.
  const qsizetype slash = path.lastIndexOf(u'\\');
  if (slash < 0) {
    parent.clear();
    name = path;
  } else {
    parent = path.left(slash);
    name = path.mid(slash + 1);
  }
}

// Cuts at the first backslash: "a\b\c" gives first "a" and rest "b\c". `first` has to be filled
// before `rest` is touched, because FindFolders() and ForceFolders() pass one string as both
// `path` and `rest`.
void SplitFirstName(const QString& path, QString& rest, QString& first) {
  const qsizetype slash = path.indexOf(u'\\');
  if (slash < 0) {
    first = path;
    rest.clear();
  } else {
    first = path.left(slash);
    rest = path.mid(slash + 1);
  }
}

// Drops empty parts, so leading, trailing and doubled backslashes make no difference: "\a\\b\"
// gives "a" and "b".
QStringList SplitPathParts(const QString& path) { return path.split(u'\\', Qt::SkipEmptyParts); }

// ---------------------------------------------------------------------------------------------
// TCustomEntry: life cycle and links

TCustomEntry::TCustomEntry(TCustomParser& parser, TCustomEntry* parent, const QString& name)
    : FParser(parser), FParent(nullptr), FNameId(parser.InternName(name)) {
  // Checked before anything is linked or counted. A constructor that raises gets no destructor
  // call, so an entry linked earlier would stay behind in its parent's list as a dangling pointer.
  if (parent != nullptr && parent->Level() >= kMaxEntryLevel) throw Exception(TextTooDeep());
  if (parent != nullptr) {
    LinkTo(parent);
  } else {
    FParser.FFolders.push_back(this);
  }
  ++FParser.FTotalItemCount;
}

// The children go first, while this entry still has its place; then it takes itself out of the
// list it stands in. Deleting an entry directly is therefore enough to remove it from the tree,
// and pointers to it or to its descendants are invalid afterwards.
TCustomEntry::~TCustomEntry() {
  // Tells the children's Unlink() that their parent has already dropped them.
  FDestroying = true;
  ClearEntrys();
  Unlink();
  --FParser.FTotalItemCount;
}

// The list this entry stands in. It follows FParent, so it has to be asked for before FParent is
// changed.
std::vector<TCustomEntry*>& TCustomEntry::SiblingList() {
  return FParent != nullptr ? FParent->OwnEntrys() : FParser.FFolders;
}

// The list is made on first use, so an entry without children costs one null pointer.
std::vector<TCustomEntry*>& TCustomEntry::OwnEntrys() {
  if (FEntrys == nullptr) FEntrys = std::make_unique<std::vector<TCustomEntry*>>();
  return *FEntrys;
}

// One shared empty list that stands in where an entry has no list of its own, so that loops need
// no null check.
const std::vector<TCustomEntry*>& TCustomEntry::NoEntrys() {
  static const std::vector<TCustomEntry*> none;
  return none;
}

// Links into `parent`'s children: appended, or at its sorted place when the parser sorts.
void TCustomEntry::LinkTo(TCustomEntry* parent) {
  FParent = parent;
  std::vector<TCustomEntry*>& list = parent->OwnEntrys();
  // lower_bound finds the first place that is not smaller, so a new entry goes ahead of those with
  // an equal name: with "a", "B", "c" in the list and names compared without case, a new "b" lands
  // before "B". The list must already be in CompareName() order.
  if (FParser.FSorted) {
    const auto place = std::lower_bound(list.begin(), list.end(), this, [this](TCustomEntry* a, TCustomEntry* b) {
      return FParser.CompareName(a->Name(), b->Name()) < 0;
    });
    list.insert(place, this);
  } else {
    list.push_back(this);
  }
  parent->FModified = true;
}

// Takes the entry out of its parent's children or the parser's top-level list.
void TCustomEntry::Unlink() {
  // Reached while the parent's ClearEntrys() is running. Without this shortcut each deleted child
  // would search the parent's list for an entry that is no longer in it.
  if (FParent != nullptr && FParent->FDestroying) {
    FParent = nullptr;
    return;  // the parent has already taken it out of its list
  }
  // Searched from the end: entries deleted one by one from the last go in constant time each.
  std::vector<TCustomEntry*>& list = SiblingList();
  const auto it = std::find(list.rbegin(), list.rend(), this);
  if (it != list.rend()) {
    // Turns the reverse iterator into a forward one for the same element. base() points one place
    // further on: for the last of three entries it is the end, and after std::next it is index 2.
    // When the caller has already taken the entry out, as TCustomParser::Clear() does, nothing is
    // found and nothing is erased.
    list.erase(std::next(it).base());
    if (FParent != nullptr) FParent->FModified = true;
  }
  FParent = nullptr;
}

// Called after a rename. The entry is taken out first because its new name may break the order
// that the binary search relies on. The modified mark is left to the callers.
void TCustomEntry::PlaceSorted() {
  std::vector<TCustomEntry*>& list = SiblingList();
  const auto it = std::find(list.begin(), list.end(), this);
  if (it != list.end()) list.erase(it);
  const auto place = std::lower_bound(list.begin(), list.end(), this, [this](TCustomEntry* a, TCustomEntry* b) {
    return FParser.CompareName(a->Name(), b->Name()) < 0;
  });
  list.insert(place, this);
}

void TCustomEntry::ClearEntrys() {
  // Each child is taken out before it is deleted, so its destructor finds nothing to unlink.
  const bool was_destroying = FDestroying;
  if (!IsEmpty() && !was_destroying) FModified = true;
  // Also set when only the children go and the entry itself stays; the old value comes back after
  // the loop. If it stayed set, children added later would no longer take themselves out of this
  // list.
  FDestroying = true;
  while (!IsEmpty()) {
    TCustomEntry* child = FEntrys->back();
    FEntrys->pop_back();
    delete child;
  }
  FDestroying = was_destroying;
}

// ---------------------------------------------------------------------------------------------
// TCustomEntry: base behaviour of the value interface

QString TCustomEntry::GetStructIdx(int index) const {
  // Builds the whole list for one value, so a loop over many indexes does better with
  // GetAsStruct() once. An index out of range gives an empty text.
  const QStringList values = GetAsStruct();
  return index >= 0 && index < values.size() ? values[index] : QString();
}

// Attributes are neither kept nor reported at this level. Clear() and Assign() call these methods
// without asking for the kind of entry, so having no attributes must mean doing nothing, not
// raising.
QString TCustomEntry::GetAttributeVal(const QString&) const { return {}; }
void TCustomEntry::SetAttributeVal(const QString&, const QString&) {}
QVariant TCustomEntry::GetVarValue() const { return QVariant(GetValue()); }
// Goes through text, so a variant that has no text form sets an empty value.
void TCustomEntry::SetVarValue(const QVariant& value) { SetValue(value.toString()); }

// Empties value, attributes and children; name, kind and place in the tree stay.
void TCustomEntry::Clear() {
  SetRawValue(QString());
  ClearAttributes();
  ClearEntrys();
}

void TCustomEntry::ClearAttributes() {}
void TCustomEntry::DelAttribute(const QString&) {}
void TCustomEntry::GetAttributeList(QStringList&) const {}

// ---------------------------------------------------------------------------------------------
// TCustomEntry: kind, children, lookups

void TCustomEntry::SetKind(TEntryKind kind) {
  // A top-level entry is a folder whatever the caller asks for. TCustomParser::FindFolder() relies
  // on this and does not check the kind.
  if (FParent == nullptr) kind = ekFolder;
  if (kind == FKind) return;
  FKind = kind;
  // Children belong to folders, so turning a folder into another kind deletes its whole subtree.
  if (kind != ekFolder) ClearEntrys();
  FModified = true;
}

void TCustomEntry::CheckCanHaveChildren() const {
  if (IsProperty() || IsComment()) throw Exception(TextNoChildrenAllowed());
}

TCustomEntry* TCustomEntry::AddFolder(const QString& name) {
  CheckCanHaveChildren();
  TCustomEntry* entry = FParser.CreateEntry(this, name);
  entry->FModified = true;
  return entry;
}

// Adds without looking for an existing property of that name, so duplicates are possible;
// ForceProperty() and SetPropVal() look first. The kind is set before the value, so SetValue()
// already runs on a property.
TCustomEntry* TCustomEntry::AddProp(const QString& name, const QString& value) {
  CheckCanHaveChildren();
  TCustomEntry* entry = FParser.CreateEntry(this, name);
  entry->FKind = ekProperty;
  entry->SetValue(value);
  entry->FModified = true;
  return entry;
}

TCustomEntry* TCustomEntry::AddComment(const QString& name, const QString& value) {
  CheckCanHaveChildren();
  TCustomEntry* entry = FParser.CreateEntry(this, name);
  entry->FKind = ekComment;
  entry->SetValue(value);
  entry->FModified = true;
  return entry;
}

TCustomEntry* TCustomEntry::AddPropStruct(const QString& name, const QStringList& values) {
  TCustomEntry* entry = AddProp(name, QString());
  entry->SetAsStruct(values);
  return entry;
}

// Finds the first child of that name whatever its kind. With a folder and a property of the same
// name the order of the children decides; FindFolder() and FindProperty() tell them apart.
TCustomEntry* TCustomEntry::FindEntry(const QString& name) const {
  for (TCustomEntry* e : Entrys()) {
    if (e->SameName(name)) return e;
  }
  return nullptr;
}

TCustomEntry* TCustomEntry::FindFolder(const QString& name) const {
  for (TCustomEntry* e : Entrys()) {
    if (e->IsFolder() && e->SameName(name)) return e;
  }
  return nullptr;
}

TCustomEntry* TCustomEntry::FindProperty(const QString& name) const {
  for (TCustomEntry* e : Entrys()) {
    if (e->IsProperty() && e->SameName(name)) return e;
  }
  return nullptr;
}

// With several folders of that name the first is returned; a new one is made only when there is
// none.
TCustomEntry* TCustomEntry::ForceFolder(const QString& name) {
  TCustomEntry* e = FindFolder(name);
  return e != nullptr ? e : AddFolder(name);
}

TCustomEntry* TCustomEntry::ForceProperty(const QString& name) {
  TCustomEntry* e = FindProperty(name);
  return e != nullptr ? e : AddProp(name, QString());
}

TCustomEntry* TCustomEntry::ForceStruct(const QString& name) {
  TCustomEntry* e = ForceProperty(name);
  e->SetKind(ekStruct);
  return e;
}

// An empty path means this entry, and a leading backslash starts from the top of the tree.
// Otherwise the steps before the last must be folders, while the last may be an entry of another
// kind: in "a\b", "a" is looked up with FindFolder() and "b" with FindEntry(). The const_casts let
// a const search hand out entries that can be changed.
TCustomEntry* TCustomEntry::FindPath(const QString& path) const {
  if (path.isEmpty()) return const_cast<TCustomEntry*>(this);
  if (path.startsWith(u'\\')) return FParser.FindPath(path);
  const TCustomEntry* entry = this;
  qsizetype pos = 0;
  const qsizetype n = path.size();
  while (true) {
    qsizetype slash = path.indexOf(u'\\', pos);
    if (slash < 0) slash = n;
    const QString part = path.mid(pos, slash - pos);
    qsizetype next = slash;
    while (next < n && path[next] == u'\\') ++next;
    // True when a name follows after the run of backslashes. "a\\b" thus reads like "a\b", and
    // with "a\" the part "a" already counts as the last one.
    if (next < n) {
      entry = entry->FindFolder(part);
      if (entry == nullptr) return nullptr;
      pos = next;
      continue;
    }
    if (part.isEmpty()) return const_cast<TCustomEntry*>(entry);
    return entry->FindEntry(part);
  }
}

// Empty parts are dropped on the way, so the path built has no leading backslash and is searched
// from this entry; an empty list gives this entry itself.
TCustomEntry* TCustomEntry::FindPath(const QStringList& path) const { return FindPath(TCustomParser::BuildPath(path)); }

// Unlike FindPath(), a leading backslash does not lead to the top: it is dropped with the empty
// parts, and the folders are found or made below this entry. The last part becomes a folder too.
TCustomEntry* TCustomEntry::ForcePath(const QString& path) { return ForcePath(SplitPathParts(path)); }

TCustomEntry* TCustomEntry::ForcePath(const QStringList& path) {
  TCustomEntry* entry = this;
  for (const QString& part : path) {
    if (!part.isEmpty()) entry = entry->ForceFolder(part);
  }
  return entry;
}

// The result is a copy of the pointers, so the children may be changed or deleted while a caller
// walks through it. The entries still belong to the tree.
std::vector<TCustomEntry*> TCustomEntry::GetList(const TRuleFunc& rule) const {
  std::vector<TCustomEntry*> result;
  for (TCustomEntry* e : Entrys()) {
    if (rule(*e)) result.push_back(e);
  }
  return result;
}

std::vector<TCustomEntry*> TCustomEntry::GetEntryList(const QString& name) const {
  return GetList([&name](const TCustomEntry& e) { return e.SameName(name); });
}

std::vector<TCustomEntry*> TCustomEntry::GetFolderList(const QString& name) const {
  return GetList([&name](const TCustomEntry& e) { return e.IsFolder() && e.SameName(name); });
}

std::vector<TCustomEntry*> TCustomEntry::GetPropList(const QString& name) const {
  return GetList([&name](const TCustomEntry& e) { return e.IsProperty() && e.SameName(name); });
}

// Appends to `list` and keeps what is already in it. The names are those stored in the entries,
// which may differ from `name` in case.
void TCustomEntry::GetEntryList(const QString& name, TEntryNameList& list) const {
  for (TCustomEntry* e : GetEntryList(name)) list.append({e->Name(), e});
}

void TCustomEntry::GetFolderList(const QString& name, TEntryNameList& list) const {
  for (TCustomEntry* e : GetFolderList(name)) list.append({e->Name(), e});
}

void TCustomEntry::GetPropList(const QString& name, TEntryNameList& list) const {
  for (TCustomEntry* e : GetPropList(name)) list.append({e->Name(), e});
}

void TCustomEntry::DelProps(const QString& name) {
  // Runs from the back so that a deletion does not shift the entries still to be visited. The
  // count is read anew in each round, since a deletion shortens the list.
  for (auto i = qsizetype(Count()) - 1; i >= 0; --i) {
    if (i >= qsizetype(Count())) continue;
    TCustomEntry* e = Entrys()[size_t(i)];
    if (e->IsProperty() && e->SameName(name)) delete e;
  }
}

// A missing property and an empty one look the same here.
QString TCustomEntry::GetPropVal(const QString& name) const {
  const TCustomEntry* e = FindProperty(name);
  return e != nullptr ? e->GetValue() : QString();
}

// An empty value is stored as such; TCustomParser::WriteString() deletes the property instead.
void TCustomEntry::SetPropVal(const QString& name, const QString& value) {
  if (TCustomEntry* e = FindProperty(name)) {
    e->SetValue(value);
  } else {
    AddProp(name, value);
  }
}

QString TCustomEntry::GetStructPropIdx(const QString& name, int index) const {
  const TCustomEntry* e = FindProperty(name);
  return e != nullptr ? e->GetStructIdx(index) : QString();
}

int TCustomEntry::FolderCount() const {
  return int(std::count_if(begin(), end(), [](const TCustomEntry* e) { return e->IsFolder(); }));
}

int TCustomEntry::PropertyCount() const {
  return int(std::count_if(begin(), end(), [](const TCustomEntry* e) { return e->IsProperty(); }));
}

// Counts in the whole subtree but not this entry itself. A folder counts once even if several of
// the names match it, and the search also goes on below folders that do not match.
int TCustomEntry::GetAllFolderCount(const QStringList& names) const {
  int count = 0;
  for (const TCustomEntry* e : Entrys()) {
    if (!e->IsFolder()) continue;
    if (std::any_of(names.begin(), names.end(), [e](const QString& n) { return e->SameName(n); })) ++count;
    count += e->GetAllFolderCount(names);
  }
  return count;
}

TCustomEntry* TCustomEntry::Items(int index) const {
  // Without children the result is null for any index; with children an index out of range raises.
  if (IsEmpty()) return nullptr;
  if (index < 0 || index >= Count()) throw EListError(index);
  return Entrys()[size_t(index)];
}

// `index` counts folders alone and is lowered only when one is met: with a property, folder A and
// folder B, Folders(1) passes A at 1 and returns B at 0. A negative or too large index gives null.
// Each call starts from the front, so a loop over the index is quadratic.
TCustomEntry* TCustomEntry::Folders(int index) const {
  for (TCustomEntry* e : Entrys()) {
    if (e->IsFolder() && index-- == 0) return e;
  }
  return nullptr;
}

TCustomEntry* TCustomEntry::Propertys(int index) const {
  for (TCustomEntry* e : Entrys()) {
    if (e->IsProperty() && index-- == 0) return e;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// TCustomEntry: identity and place

void TCustomEntry::SetName(const QString& name) {
  // An exact comparison: a change of case alone is a new name and marks the entry as modified,
  // although SameName() may see no difference.
  if (name == Name()) return;
  FNameId = FParser.InternName(name);
  FModified = true;
  if (FParser.FSorted) PlaceSorted();
}

// `id` must come from InternName() of the same parser, since the numbers mean nothing in another
// one's table.
void TCustomEntry::SetNameId(uint32_t id) {
  if (id == FNameId) return;  // names are kept once: another number is another name
  FNameId = id;
  FModified = true;
  if (FParser.FSorted) PlaceSorted();
}

// The new parent must belong to the same parser, because FParser and the name number stay as they
// are. In a sorting parser the entry goes to its sorted place among the new siblings, otherwise to
// the end.
void TCustomEntry::SetParent(TCustomEntry* parent) {
  if (parent == FParent || parent == this) return;
  // Moving an entry below one of its own descendants would cut both off in a ring without a root,
  // so the call does nothing.
  if (parent != nullptr && parent->IsAncestor(this)) return;
  Unlink();
  if (parent != nullptr) {
    LinkTo(parent);
  } else {
    FParser.FFolders.push_back(this);
    FKind = ekFolder;
  }
  FModified = true;
}

// A linear search, not a stored number; -1 when the entry is not in its list.
int TCustomEntry::Index() const {
  const std::vector<TCustomEntry*>& list = const_cast<TCustomEntry*>(this)->SiblingList();
  const auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : int(it - list.begin());
}

void TCustomEntry::SetIndex(int index) {
  // In a sorting parser the names alone decide the order, so a wish for another place is ignored.
  if (FParser.FSorted) return;
  const int current = Index();
  if (index == current || current < 0) return;
  std::vector<TCustomEntry*>& list = SiblingList();
  if (index < 0 || index >= int(list.size())) throw EListError(index);
  // `index` is the place after the move. In A, B, C, D, moving A to 2 first leaves B, C, D and
  // then gives B, C, A, D. The range check comes before the erase so that a bad index leaves the
  // list whole.
  list.erase(list.begin() + current);
  list.insert(list.begin() + index, this);
  FModified = true;
}

// 0 for a top-level entry. Counted along the parents on each call, so it stays right after a move.
int TCustomEntry::Level() const {
  int level = 0;
  for (const TCustomEntry* p = FParent; p != nullptr; p = p->FParent) ++level;
  return level;
}

TCustomEntry* TCustomEntry::Root() {
  TCustomEntry* root = this;
  while (root->FParent != nullptr) root = root->FParent;
  return root;
}

// The names of the ancestors without the entry's own: for "c" in "a\b" the result is "a\b", for a
// top-level entry it is empty.
QString TCustomEntry::Path() const {
  QStringList names;
  for (const TCustomEntry* p = FParent; p != nullptr; p = p->FParent) names.prepend(p->Name());
  return names.join(u'\\');
}

// Looks through the whole subtree but leaves out this entry's own mark, which
// TCustomParser::Modified() asks for separately.
bool TCustomEntry::ChildsModified() const {
  for (const TCustomEntry* e : Entrys()) {
    if (e->FModified || e->ChildsModified()) return true;
  }
  return false;
}

void TCustomEntry::SetChildsModified(bool value) {
  for (TCustomEntry* e : Entrys()) {
    e->FModified = value;
    e->SetChildsModified(value);
  }
}

bool TCustomEntry::SameName(const QString& name) const { return FParser.CompareName(Name(), name) == 0; }

// Mind the direction: true when `entry` lies above this one. The entry itself does not count.
bool TCustomEntry::IsAncestor(const TCustomEntry* entry) const {
  for (const TCustomEntry* p = FParent; p != nullptr; p = p->FParent) {
    if (p == entry) return true;
  }
  return false;
}

void TCustomEntry::Assign(const TCustomEntry* entry) {
  // Copying an entry into itself or into its own line of ancestors or descendants would delete or
  // grow the source while it is read.
  if (entry == this || (entry != nullptr && (entry->IsAncestor(this) || IsAncestor(entry)))) return;
  // Null is a valid source and leaves this entry emptied, with its name and kind kept.
  Clear();
  if (entry == nullptr) return;
  // The kind comes before value and children, since changing it away from a folder deletes the
  // children. At the top level the entry stays a folder even when the source is not one.
  SetKind(entry->FKind);
  // Handed over as text, not as a number: the source may belong to another parser with its own
  // name table.
  SetName(entry->Name());
  if (entry->IsStruct()) {
    SetAsStruct(entry->GetAsStruct());
  } else {
    SetValue(entry->GetValue());
  }
  QStringList attributes;
  entry->GetAttributeList(attributes);
  for (const QString& name : attributes) SetAttributeVal(name, entry->GetAttributeVal(name));
  if (entry->IsFolder()) {
    // Creates children without looking for existing ones, so several of the same name are all
    // copied. Each child then copies its own subtree in the same way.
    for (const TCustomEntry* child : entry->Entrys()) FParser.CreateEntry(this, child->Name())->Assign(child);
  }
}

void TCustomEntry::AddSyntaxError() { FParser.AddSyntaxError(); }
void TCustomEntry::DoReadyEntry() { FParser.DoReadyEntry(this); }
void TCustomEntry::DoStartEntry() { FParser.DoStartEntry(this); }
TCustomReader& TCustomEntry::GetReader() { return FParser.GetReader(); }
void TCustomEntry::WriteLine(const QString& text, int indent) { FParser.WriteLine(text, indent); }
void TCustomEntry::WriteText(const QString& text) { FParser.WriteText(text); }
int64_t TCustomEntry::StoreTempString(const QString& text) { return FParser.StoreTempString(text); }
QString TCustomEntry::ReadTempString(int64_t position) { return FParser.ReadTempString(position); }

// ---------------------------------------------------------------------------------------------
// TCustomParser

TCustomParser::TCustomParser()
    : FReaderClass(
          [](TCustomParser& parser, Stream* stream) { return std::make_unique<TCustomReader>(parser, stream); }) {}

// The entries must go while the parser's members still exist, because their destructors use
// FFolders and FTotalItemCount.
TCustomParser::~TCustomParser() { TCustomParser::Clear(); }

TCustomReader& TCustomParser::GetReader() {
  // Made on first use and kept until EndStream() or Clear(). It holds on to the stream it was made
  // with, so it must not outlive it; TCustomReader raises when there is no stream.
  if (!FReader) FReader = FReaderClass(*this, FStream);
  return *FReader;
}

void TCustomParser::DoReadyEntry(TCustomEntry* entry) {
  if (OnReadyEntry) OnReadyEntry(*this, entry, FStop);
  // Counted after the event, so a handler that asks for Progress() does not yet see the current
  // entry included. Outside writing nothing is counted.
  if (FState == psWriting) ++FWritten;
}

const TEncoding& TCustomParser::GetDefEncoding() const { return TEncoding::ANSI(); }

TCustomEntry* TCustomParser::AddFolder(const QString& name) {
  TCustomEntry* entry = CreateEntry(nullptr, name);
  entry->FModified = true;
  return entry;
}

void TCustomParser::SaveToStream(Stream& stream) {
  BeginWrite(&stream);
  try {
    // A copy: a writer that fires events may not change the list under the loop.
    const std::vector<TCustomEntry*> folders = FFolders;
    for (TCustomEntry* folder : folders) folder->Write();
  } catch (...) {
    // FStream is borrowed from the caller, so it must be let go on the failing path as well;
    // otherwise the parser would keep a pointer to a stream that may be gone.
    EndStream();
    throw;
  }
  EndStream();
}

// Entries go before the name table, since each holds a number into it. Dropping the temporary
// store makes every position returned by StoreTempString() invalid.
void TCustomParser::Clear() {
  while (!FFolders.empty()) {
    TCustomEntry* folder = FFolders.back();
    FFolders.pop_back();
    delete folder;
  }
  FTemp.reset();
  FReader.reset();
  // No entry is left to name.
  FNames.Reset();
  // Must be emptied together with FNames: a number left in this map would point to a text the
  // table no longer holds.
  FNameIds.clear();
}

// Gives equal texts the same number, which is what lets SetNameId() compare numbers instead of
// texts. The match is exact, so "Name" and "NAME" get two numbers although CompareName() treats
// them as equal. The empty name is 0, the slot that TTextTable::Reset() fills.
uint32_t TCustomParser::InternName(const QString& name) {
  if (name.isEmpty()) return 0;
  const auto found = FNameIds.constFind(name);
  if (found != FNameIds.cend()) return *found;
  const uint32_t id = FNames.Add(name);
  FNameIds.insert(name, id);
  return id;
}

uint32_t TTextTable::Add(const QString& text) {
  if (FSize == UINT32_MAX) throw Exception(QStringLiteral("Zu viele verschiedene Texte."));
  // A new block is due when the size is a multiple of the block length. That length, kMask + 1,
  // must be a power of two for the mask to work: with a mask of 255, blocks would open at 0, 256
  // and 512.
  if ((FSize & kMask) == 0) FBlocks.push_back(std::make_unique<QString[]>(size_t{kMask} + 1));
  (*this)[FSize] = text;  // blocks never move, so `text` may be one of the table's own
  return FSize++;
}

void TTextTable::Reset() {
  FBlocks.clear();
  FSize = 0;
  // Puts the empty text at number 0, on which InternName() relies.
  Add(QString());
}

// Decides both equality and sort order. The sorted lists are searched with it, so a different
// comparison must not take over while entries sorted by the old one exist.
int TCustomParser::CompareName(const QString& name1, const QString& name2) const {
  return QString::compare(name1, name2, Qt::CaseInsensitive);
}

QString TCustomParser::ClassName() const {
  const char* mangled = typeid(*this).name();
  int status = 0;
  // The result comes from malloc and has to be released with free() after the text is copied. When
  // the name cannot be demangled the raw type name is used; free() accepts the null pointer of
  // that case.
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  const QString name = QString::fromLatin1(status == 0 && demangled != nullptr ? demangled : mangled);
  std::free(demangled);
  return name;
}

TCustomEntry* TCustomParser::FindFolder(const QString& name) const {
  for (TCustomEntry* e : FFolders) {
    if (e->SameName(name)) return e;
  }
  return nullptr;
}

TCustomEntry* TCustomParser::ForceFolder(const QString& name) {
  TCustomEntry* e = FindFolder(name);
  return e != nullptr ? e : AddFolder(name);
}

// Leading backslashes are skipped, so "\a\b" and "a\b" mean the same here. The first part must be
// a top-level folder; the last may be an entry of another kind.
TCustomEntry* TCustomParser::FindPath(const QString& path) const {
  qsizetype pos = 0;
  const qsizetype n = path.size();
  while (pos < n && path[pos] == u'\\') ++pos;
  qsizetype slash = path.indexOf(u'\\', pos);
  if (slash < 0) slash = n;
  TCustomEntry* folder = FindFolder(path.mid(pos, slash - pos));
  if (folder == nullptr) return nullptr;
  while (slash < n && path[slash] == u'\\') ++slash;
  // The rest is passed on without its leading backslashes, because TCustomEntry::FindPath() would
  // take one as a path from the top and start the search over.
  return slash < n ? folder->FindPath(path.mid(slash)) : folder;
}

TCustomEntry* TCustomParser::FindPath(const QStringList& path) const { return FindPath(BuildPath(path)); }

TCustomEntry* TCustomParser::ForcePath(const QString& path) { return ForcePath(SplitPathParts(path)); }

// Null when no part has a name. The first part becomes a top-level folder and the others go below
// it.
TCustomEntry* TCustomParser::ForcePath(const QStringList& path) {
  TCustomEntry* entry = nullptr;
  for (const QString& part : path) {
    if (part.isEmpty()) continue;
    entry = entry == nullptr ? ForceFolder(part) : entry->ForceFolder(part);
  }
  return entry;
}

// Stricter than FindPath(): each part must be a folder, and an empty part in the middle counts as
// a name. "a\\b" looks for a nameless folder between "a" and "b".
TCustomEntry* TCustomParser::FindFolders(const QString& names) const {
  QString rest = names;
  QString first;
  SplitFirstName(rest, rest, first);
  TCustomEntry* folder = FindFolder(first);
  while (folder != nullptr && !rest.isEmpty()) {
    SplitFirstName(rest, rest, first);
    folder = folder->FindFolder(first);
  }
  return folder;
}

TCustomEntry* TCustomParser::ForceFolders(const QString& names) {
  QString rest = names;
  QString first;
  SplitFirstName(rest, rest, first);
  TCustomEntry* folder = ForceFolder(first);
  while (!rest.isEmpty()) {
    SplitFirstName(rest, rest, first);
    folder = folder->ForceFolder(first);
  }
  return folder;
}

// Leaves out empty parts, which decides how the typed reads and writes treat their arguments:
// section "a\b" with ident "c" becomes "a\b\c", while an empty section leaves one part, too short
// for ResolveProperty().
QString TCustomParser::BuildPath(const QStringList& path) {
  QStringList parts;
  for (const QString& p : path) {
    if (!p.isEmpty()) parts.append(p);
  }
  return parts.join(u'\\');
}

int TCustomParser::GetAllFolderCount(const QStringList& names) const {
  int count = 0;
  for (const TCustomEntry* e : FFolders) {
    if (std::any_of(names.begin(), names.end(), [e](const QString& n) { return e->SameName(n); })) ++count;
    count += e->GetAllFolderCount(names);
  }
  return count;
}

// The folder that holds the last part: for "a", "b", "c" it is "b" inside "a". A result other than
// null means there are at least two parts, so callers may use parts.last(). A single part gives
// null, so DelFolder() and DelFolders() leave top-level folders alone.
TCustomEntry* TCustomParser::ResolveFolderOf(const QStringList& parts) const {
  if (parts.size() < 2) return nullptr;
  TCustomEntry* folder = FindFolder(parts.first());
  for (qsizetype i = 1; folder != nullptr && i + 1 < parts.size(); ++i) folder = folder->FindFolder(parts[i]);
  return folder;
}

// Follows folders down to the part before the last and takes the last as a property. With `create`
// the missing folders and the property are added on the way; without it the tree stays unchanged,
// which is what lets the const readers call this.
TCustomEntry* TCustomParser::ResolveProperty(const QString& path, bool create) const {
  const QStringList parts = SplitPathParts(path);
  if (parts.size() < 2) return nullptr;
  auto* self = const_cast<TCustomParser*>(this);
  TCustomEntry* folder = FindFolder(parts.first());
  if (folder == nullptr) {
    if (!create) return nullptr;
    folder = self->AddFolder(parts.first());
  }
  for (qsizetype i = 1; i + 1 < parts.size(); ++i) {
    TCustomEntry* child = folder->FindFolder(parts[i]);
    if (child == nullptr) {
      if (!create) return nullptr;
      child = folder->AddFolder(parts[i]);
    }
    folder = child;
  }
  TCustomEntry* property = folder->FindProperty(parts.last());
  if (property == nullptr && create) property = folder->AddProp(parts.last(), QString());
  return property;
}

void TCustomParser::DelProperty(const QString& path) {
  const QStringList parts = SplitPathParts(path);
  // Deletes the first property of that name; deleting the null of a failed search does nothing.
  if (TCustomEntry* folder = ResolveFolderOf(parts)) delete folder->FindProperty(parts.last());
}

// `index` counts from 0 among the folders of that name, not among all children. Past the last one
// nothing happens.
void TCustomParser::DelFolder(const QString& path, int index) {
  const QStringList parts = SplitPathParts(path);
  TCustomEntry* folder = ResolveFolderOf(parts);
  if (folder == nullptr || index < 0) return;
  const std::vector<TCustomEntry*> same = folder->GetFolderList(parts.last());
  if (index < int(same.size())) delete same[size_t(index)];
}

void TCustomParser::DelFolders(const QString& path) {
  const QStringList parts = SplitPathParts(path);
  TCustomEntry* folder = ResolveFolderOf(parts);
  if (folder == nullptr) return;
  const std::vector<TCustomEntry*> same = folder->GetFolderList(parts.last());
  // From the last to the first, because Unlink() searches its list from the end. The list is a
  // copy and holds siblings, so deleting one does not free another.
  for (auto it = same.rbegin(); it != same.rend(); ++it) delete *it;
}

// --- Typed values

QString TCustomParser::ReadString(const QString& section, const QString& ident, const QString& def) const {
  const TCustomEntry* e = ResolveProperty(BuildPath({section, ident}), false);
  return e != nullptr ? e->GetValue() : def;
}

// Reads a number, not a word: any value other than 0 is true, and a text that is no number gives
// `def`.
bool TCustomParser::ReadBool(const QString& section, const QString& ident, bool def) const {
  return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

int TCustomParser::ReadInteger(const QString& section, const QString& ident, int def) const {
  const TCustomEntry* e = ResolveProperty(BuildPath({section, ident}), false);
  if (e == nullptr) return def;
  const QString text = e->GetValue().trimmed();
  // The length check keeps a bare "0x" out of this branch. A value too large for 32 bits, such as
  // 0x1FFFFFFFF, gives `def`.
  if (text.size() > 2 && (text.startsWith(u"0x") || text.startsWith(u"0X"))) {
    bool ok = false;
    const uint value = text.mid(2).toUInt(&ok, 16);
    // Hexadecimal texts are 32-bit patterns: 0xFFFFFFFF reads as -1.
    return ok ? static_cast<int>(value) : def;
  }
  int32_t value = 0;
  return TryStrToInt(text, value) ? value : def;
}

double TCustomParser::ReadFloat(const QString& section, const QString& ident, double def) const {
  const TCustomEntry* e = ResolveProperty(BuildPath({section, ident}), false);
  if (e == nullptr) return def;
  const FormatSettings& settings = ProgramFormatSettings();
  QString text = e->GetValue().trimmed();
  // A file may hold either separator, so the first "." or, without one, the first "," is replaced
  // by the one TryStrToFloat() expects from these settings. "1.5" and "1,5" both read as 1.5
  // whatever the user has set.
  qsizetype separator = text.indexOf(u'.');
  if (separator < 0) separator = text.indexOf(u',');
  if (separator >= 0) text[separator] = settings.DecimalSeparator;
  double value = 0;
  return TryStrToFloat(text, value, settings) ? value : def;
}

TDateTime TCustomParser::ReadReadDate(const QString& section, const QString& ident, TDateTime def) const {
  const TCustomEntry* e = ResolveProperty(BuildPath({section, ident}), false);
  TDateTime value = 0;
  // The last argument must match the first one WriteDate() passes; the time and date-time pairs
  // below work the same way. `value` is used only when the conversion succeeds.
  return e != nullptr && ISOTextToDateTime(e->GetValue(), value, 1) ? value : def;
}

TDateTime TCustomParser::ReadTime(const QString& section, const QString& ident, TDateTime def) const {
  const TCustomEntry* e = ResolveProperty(BuildPath({section, ident}), false);
  TDateTime value = 0;
  return e != nullptr && ISOTextToDateTime(e->GetValue(), value, 0) ? value : def;
}

TDateTime TCustomParser::ReadDateTime(const QString& section, const QString& ident, TDateTime def) const {
  const TCustomEntry* e = ResolveProperty(BuildPath({section, ident}), false);
  TDateTime value = 0;
  return e != nullptr && ISOTextToDateTime(e->GetValue(), value, 2) ? value : def;
}

QStringList TCustomParser::ReadStruct(const QString& section, const QString& ident, const QStringList& def) const {
  const TCustomEntry* e = ResolveProperty(BuildPath({section, ident}), false);
  return e != nullptr ? e->GetAsStruct() : def;
}

QByteArray TCustomParser::ReadBin(const QString& section, const QString& ident, const QByteArray& def) const {
  const TCustomEntry* e = ResolveProperty(BuildPath({section, ident}), false);
  if (e == nullptr) return def;
  const QString text = e->GetValue().trimmed();
  // All or nothing: an empty text, an odd number of digits or one bad digit gives `def`, not the
  // bytes read so far. "0AFF" gives the two bytes 10 and 255.
  if (text.isEmpty() || text.size() % 2 != 0) return def;
  QByteArray bytes;
  bytes.reserve(text.size() / 2);
  for (qsizetype i = 0; i < text.size(); i += 2) {
    const std::optional<int> byte = ParseHexByte(text[i], text[i + 1]);
    if (!byte) return def;
    bytes.append(char(*byte));
  }
  return bytes;
}

void TCustomParser::WriteString(const QString& section, const QString& ident, const QString& value) {
  const QString path = BuildPath({section, ident});
  // An empty value removes the property, so a later read returns its default. The search runs
  // without creating, so no folders appear just to delete something in them.
  if (value.isEmpty()) {
    delete ResolveProperty(path, false);
    return;
  }
  if (TCustomEntry* e = ResolveProperty(path, true)) e->SetValue(value);
}

void TCustomParser::WriteBool(const QString& section, const QString& ident, bool value) {
  WriteInteger(section, ident, value ? 1 : 0);
}

void TCustomParser::WriteInteger(const QString& section, const QString& ident, int value) {
  WriteString(section, ident, QString::number(value));
}

void TCustomParser::WriteFloat(const QString& section, const QString& ident, double value) {
  // The file form: "." whatever the user's decimal separator is.
  WriteString(section, ident, FloatToStr(value, FormatSettings::Invariant()));
}

void TCustomParser::WriteDate(const QString& section, const QString& ident, TDateTime value) {
  WriteString(section, ident, DateTimeToISOText(1, false, value));
}

void TCustomParser::WriteTime(const QString& section, const QString& ident, TDateTime value) {
  WriteString(section, ident, DateTimeToISOText(0, false, value));
}

void TCustomParser::WriteDateTime(const QString& section, const QString& ident, TDateTime value) {
  WriteString(section, ident, DateTimeToISOText(2, false, value));
}

void TCustomParser::WriteStruct(const QString& section, const QString& ident, const QStringList& value) {
  const QString path = BuildPath({section, ident});
  // An empty list removes the property, as an empty text does in WriteString().
  if (value.isEmpty()) {
    delete ResolveProperty(path, false);
    return;
  }
  if (TCustomEntry* e = ResolveProperty(path, true)) e->SetAsStruct(value);
}

void TCustomParser::WriteBin(const QString& section, const QString& ident, const QByteArray& value) {
  // Two capital digits per byte, the form ReadBin() takes back. An empty array becomes an empty
  // text and so deletes the property.
  WriteString(section, ident, QString::fromLatin1(value.toHex().toUpper()));
}

bool TCustomParser::ValueExists(const QString& section, const QString& ident) const {
  return ResolveProperty(BuildPath({section, ident}), false) != nullptr;
}

QString TCustomParser::PropertyVal(const QString& path) const {
  const TCustomEntry* e = ResolveProperty(path, false);
  return e != nullptr ? e->GetValue() : QString();
}

// Keeps an empty value as an existing property, unlike WriteString().
void TCustomParser::SetPropertyVal(const QString& path, const QString& value) {
  if (TCustomEntry* e = ResolveProperty(path, true)) e->SetValue(value);
}

// --- Whole tree

void TCustomParser::Assign(const TCustomParser& parser) {
  if (&parser == this) return;
  Clear();
  // Adds rather than looks up, so top-level folders of the same name stay separate. Only the tree
  // is copied; encoding and other settings stay as they are here.
  for (const TCustomEntry* folder : parser.FFolders) AddFolder(folder->Name())->Assign(folder);
}

void TCustomParser::LoadFromFile(const QString& file_name) {
  TFileStreamEx stream(file_name, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(stream);
}

void TCustomParser::SaveToFile(const QString& file_name) {
  CheckCanWrite();
  // The text is built in memory first, so an error while the entries are written leaves the file
  // on disk as it was.
  MemoryStream text;
  SaveToStream(text);
  text.SaveToFile(file_name);
}

TCustomEntry* TCustomParser::Folders(int index) const {
  if (index < 0 || index >= FolderCount()) throw EListError(index);
  return FFolders[size_t(index)];
}

namespace {
// Counts the entry itself and its whole subtree. Whatever is not a folder goes to `others`, so
// TotalPropertyCount() includes comments.
void CountTree(const TCustomEntry& entry, int& folders, int& others) {
  (entry.IsFolder() ? folders : others)++;
  for (const TCustomEntry* child : entry) CountTree(*child, folders, others);
}
}  // namespace

int TCustomParser::TotalFolderCount() const {
  int folders = 0;
  int others = 0;
  for (const TCustomEntry* e : FFolders) CountTree(*e, folders, others);
  return folders;
}

int TCustomParser::TotalPropertyCount() const {
  int folders = 0;
  int others = 0;
  for (const TCustomEntry* e : FFolders) CountTree(*e, folders, others);
  return others;
}

bool TCustomParser::Modified() const {
  return std::any_of(FFolders.begin(), FFolders.end(),
                     [](const TCustomEntry* e) { return e->Modified() || e->ChildsModified(); });
}

void TCustomParser::SetModified(bool value) {
  for (TCustomEntry* e : FFolders) {
    e->SetModified(value);
    e->SetChildsModified(value);
  }
}

const TEncoding& TCustomParser::Encoding() const { return FEncoding != nullptr ? *FEncoding : GetDefEncoding(); }

void TCustomParser::SetEncoding(const TEncoding* encoding) {
  // Done before the shortcut below: naming the encoding already in use still makes it the caller's
  // choice, and the next BeginRead() then keeps it instead of examining the stream.
  FEncodingDetected = false;
  if (encoding == FEncoding) return;
  std::unique_ptr<TEncoding> previous = std::move(FOwnedEncoding);  // released when this returns
  if (encoding == nullptr || IsStandardEncoding(encoding)) {
    FEncoding = encoding;
  } else {
    // A foreign encoding belongs to the caller and may go away, so the parser keeps its own copy.
    FOwnedEncoding = encoding->Clone();
    FEncoding = FOwnedEncoding.get();
  }
}

int TCustomParser::CodePageNo() const { return Encoding().CodePage(); }

// Percent done: entries finished against entries present while writing, bytes against stream size
// while reading. Multiplying first keeps the integer division useful: 50 of 200 gives 5000 / 200 =
// 25. The clamp covers counts that change during the run.
int TCustomParser::Progress() {
  int64_t done = 0;
  int64_t total = 0;
  if (FState == psWriting) {
    done = FWritten;
    total = FTotalItemCount;
  } else if (FState == psReading && FStream != nullptr) {
    done = FStream->Position();
    total = FStream->Size();
  }
  if (total <= 0) return 0;
  return int(std::clamp<int64_t>(done * 100 / total, 0, 100));
}

QByteArray TCustomParser::Raw() {
  MemoryStream stream;
  SaveToStream(stream);
  return stream.Bytes();
}

void TCustomParser::SetRaw(const QByteArray& bytes) {
  MemoryStream stream(bytes);
  LoadFromStream(stream);
}

void TCustomParser::SetUseMemOnly(bool value) {
  if (value == FUseMemOnly) return;
  // Set even when no store exists yet, since TempStore() looks at it when it makes one.
  FUseMemOnly = value;
  if (!FTemp) return;
  std::unique_ptr<Stream> target;
  if (value) {
    target = std::make_unique<MemoryStream>();
  } else {
    target = std::make_unique<TTempStream>();
  }
  FTemp->SetPosition(0);
  // Between 1 byte and 1 MiB: a store of 300 bytes takes a block of 300, one of 5 MiB is copied in
  // pieces. An empty store still gets 1 byte, so the buffer is never of length 0. Copying from
  // position 0 keeps the positions StoreTempString() has given out valid.
  QByteArray block(int(std::min<int64_t>(kCopyBlock, std::max<int64_t>(FTemp->Size(), 1))), Qt::Uninitialized);
  while (true) {
    const int64_t n = FTemp->Read(block.data(), block.size());
    if (n <= 0) break;
    target->WriteBuffer(block.constData(), n);
  }
  FTemp = std::move(target);
}

// --- Services for descendants

void TCustomParser::BeginRead(Stream* stream) {
  // The old tree, the temporary store and the reader go first, so the next GetReader() starts on
  // the new stream.
  Clear();
  FStream = stream;
  if (stream != nullptr) FState = psReading;
  FSyntaxErrors = 0;
  FStop = false;
  // An encoding found from a mark belongs to that file: the next file is examined afresh.
  if (stream != nullptr && (FEncoding == nullptr || FEncodingDetected)) {
    const int64_t start = stream->Position();
    QByteArray head(128, Qt::Uninitialized);
    head.resize(stream->Read(head.data(), head.size()));
    int length = 0;
    const TEncoding* detected = TEncoding::DetectPreamble(head, &length);
    SetEncoding(detected != nullptr ? detected : &GetDefEncoding());
    // Has to follow SetEncoding(), which clears the flag.
    FEncodingDetected = true;
    // Undoes the read-ahead of up to 128 bytes and steps over a mark that was found. TCustomReader
    // takes this position as its start, so the mark does not end up in the text.
    stream->SetPosition(start + length);
  }
}

void TCustomParser::CheckCanWrite() const {
  if (FFolders.empty()) throw Exception(TextNothingToWrite(ClassName()));
}

void TCustomParser::BeginWrite(Stream* stream) {
  // Comes before any state is set: a refused write leaves the parser as it was.
  CheckCanWrite();
  FWritten = 0;
  FSyntaxErrors = 0;
  FStream = stream;
  if (stream != nullptr) FState = psWriting;
  FStop = false;
  if (FWriteBOM && stream != nullptr) {
    // The mark has to precede the first text. An encoding without one writes nothing.
    const QByteArray mark = Encoding().GetPreamble();
    if (!mark.isEmpty()) stream->WriteBytes(mark);
  }
}

// Ends reading or writing alike. The reader goes along with the stream it uses; the tree and the
// temporary store stay, so long texts can still be fetched.
void TCustomParser::EndStream() {
  FState = psNothing;
  FReader.reset();
  FStream = nullptr;
}

void TCustomParser::WriteText(const QString& text) {
  if (text.isEmpty() || FStream == nullptr) return;
  FStream->WriteBytes(Encoding().GetBytes(text));
}

void TCustomParser::WriteLine(const QString& text, int indent) {
  // A negative indent counts as 0. An empty text still writes the indent and the line end.
  WriteText(QString(std::max(indent, 0), u' ') + text + FWrap);
}

void TCustomParser::DoStartEntry(TCustomEntry* entry) {
  if (OnStartEntry) OnStartEntry(*this, entry, FStop);
}

Stream& TCustomParser::TempStore() {
  if (!FTemp) {
    if (FUseMemOnly) {
      FTemp = std::make_unique<MemoryStream>();
    } else {
      FTemp = std::make_unique<TTempStream>();
    }
  }
  return *FTemp;
}

// Appends a 32-bit length and the UTF-16 units, and returns where they begin as the key for
// ReadTempString(). "abc" stored at 0 takes 4 + 6 = 10 bytes, so the next text gets 10. Seeking to
// the end each time lets reads and writes alternate freely.
int64_t TCustomParser::StoreTempString(const QString& text) {
  Stream& store = TempStore();
  const int64_t position = store.Seek(0, SeekOrigin::kEnd);
  const auto count = static_cast<int32_t>(text.size());
  store.WriteBuffer(&count, sizeof count);
  store.WriteBuffer(text.constData(), int64_t(count) * 2);
  return position;
}

QString TCustomParser::ReadTempString(int64_t position) {
  if (!FTemp) return {};
  FTemp->SetPosition(position);
  int32_t count = 0;
  FTemp->ReadBuffer(&count, sizeof count);
  if (count <= 0) return {};
  // Checked before memory is reserved: a position that does not come from StoreTempString() could
  // read as a huge length.
  if (int64_t(count) * 2 > FTemp->Size() - FTemp->Position()) {
    throw EReadError(QStringLiteral("Der Zwischenspeicher für lange Texte ist beschädigt."));
  }
  QString text(count, Qt::Uninitialized);
  FTemp->ReadBuffer(text.data(), int64_t(count) * 2);
  return text;
}

// ---------------------------------------------------------------------------------------------
// TCustomReader

TCustomReader::TCustomReader(TCustomParser& parser, Stream* stream) : FParser(parser), FStream(stream) {
  if (stream == nullptr) throw Exception(TextNoStream(QStringLiteral("TCustomReader")));
  // Kept so that EncodingChanged() can decode the same bytes again from here.
  FStart = stream->Position();
  EncodingChanged();
  // Positions count from 1, so the character at FPos is FBuffer[FPos - 1], and FBufLen + 1 means
  // the end has been passed.
  FPos = 1;
}

TCustomReader::~TCustomReader() = default;

void TCustomReader::EncodingChanged() {
  // The bytes are decoded piece by piece into a buffer of the final size, so that they are never held
  // beside the text they make: a file of 200 MB costs the 400 MB of its text, not 600 MB. A piece
  // ends where a character cannot be split: before a byte that starts a sequence of UTF-8, at a
  // whole unit of UTF-16, anywhere in an 8-bit code page.
  constexpr int64_t kPiece = int64_t{1} << 20;
  const TEncoding& encoding = FParser.Encoding();
  const int code_page = encoding.CodePage();
  const bool utf8 = code_page == 65001;
  const bool utf16 = code_page == 1200 || code_page == 1201;
  const int64_t size = std::max<int64_t>(FStream->Size() - FStart, 0);
  // Releases the old text before memory for the new one is reserved.
  FBuffer = QString();
  // An upper estimate of the length: two bytes make one unit in UTF-16, and in UTF-8 a sequence
  // never gives more units than it has bytes.
  FBuffer.reserve(static_cast<qsizetype>(utf16 ? size / 2 : size));
  FStream->SetPosition(FStart);
  QByteArray piece;
  for (int64_t done = 0; done < size;) {
    // Bytes left over from the previous round stand at the front, and the new ones are read in
    // behind them.
    const qsizetype carried = piece.size();
    const int64_t n = std::min(kPiece, size - done);
    piece.resize(carried + static_cast<qsizetype>(n));
    FStream->ReadBuffer(piece.data() + carried, n);
    done += n;
    qsizetype cut = piece.size();
    if (done < size && utf8) {
      // A sequence begun in the last three bytes goes on to the next piece whole.
      for (qsizetype back = 1; back <= 3 && back <= piece.size(); ++back) {
        const auto byte = static_cast<uint8_t>(piece[piece.size() - back]);
        if (byte < 0x80) break;
        // Finds the start byte of a sequence. If a piece ends with C3, the first byte of "ä" (C3
        // A4), the cut falls before it and both bytes are decoded next time. A complete character
        // at the end may be carried over too, which does no harm. Three steps back are enough: a
        // sequence has at most four bytes, so one that starts four back is complete.
        if ((byte & 0xC0) == 0xC0) {
          cut = piece.size() - back;
          break;
        }
      }
    } else if (done < size && utf16) {
      // Rounds down to an even number of bytes, 5 to 4 for instance.
      cut &= ~qsizetype{1};
    }
    FBuffer += encoding.GetString(QByteArrayView(piece).first(cut));
    piece.remove(0, cut);
  }
  if (!piece.isEmpty()) FBuffer += encoding.GetString(piece);
  FBufLen = static_cast<int>(FBuffer.size());
}

// In "abc" with FPos 1 this gives "a", PrevChar() gives 0 and NextChar() gives "b". With FPos 4
// this gives 0 and PrevChar() gives "c". A 0 may also be a character of the text, so the end is
// told by FPos and FBufLen.
QChar TCustomReader::ActChar() const { return FPos >= 1 && FPos <= FBufLen ? FBuffer[FPos - 1] : QChar(0); }

QChar TCustomReader::PrevChar() const { return FPos < 2 || FPos > FBufLen + 1 ? QChar(0) : FBuffer[FPos - 2]; }

QChar TCustomReader::NextChar() const { return FPos < 0 || FPos >= FBufLen ? QChar(0) : FBuffer[FPos]; }

// Skips blanks, line ends and other characters up to code 32, but does not move past `max_pos`: in
// "  x" it stops at 3, or at 2 when max_pos is 2.
void TCustomReader::GotoFirst(int max_pos) {
  if (FPos < 1) FPos = 1;
  while (FPos <= FBufLen && FPos < max_pos && FBuffer[FPos - 1].unicode() <= 32) ++FPos;
}

bool TCustomReader::GotoSign(QChar sign) {
  if (FBufLen == 0 || FPos >= FBufLen) return false;
  // The search includes the character at FPos, so a caller looking for the next one must step on
  // first. The max() matters because QString::indexOf() counts a negative start from the end of
  // the text. Without a match FPos stays where it was.
  const qsizetype found = FBuffer.indexOf(sign, std::max(FPos - 1, 0));
  if (found < 0) return false;
  FPos = int(found) + 1;
  return true;
}

// Works like GotoSign(), with case respected; FPos ends on the first character of the match, not
// behind it.
bool TCustomReader::GotoStr(const QString& text) {
  if (FBufLen == 0 || FPos >= FBufLen) return false;
  const qsizetype found = FBuffer.indexOf(text, std::max(FPos - 1, 0));
  if (found < 0) return false;
  FPos = int(found) + 1;
  return true;
}

// Returns the text up to the line end and leaves FPos on the line break, not behind it: for "ab",
// CR, LF the result is "ab" and FPos is 3. A second call gives an empty text until the caller
// steps over the break.
QString TCustomReader::RestStr() {
  if (FPos < 1) FPos = 1;
  const int start = FPos;
  while (FPos <= FBufLen) {
    const char16_t c = FBuffer[FPos - 1].unicode();
    if (c == 0 || c == u'\r' || c == u'\n') break;
    ++FPos;
  }
  return FBuffer.mid(start - 1, FPos - start);
}

// Walks back until the character before `p` is a line break: in "ab", LF, "cd" with FPos 5 it goes
// from 5 to 4, where "c" stands. A break belongs to the line it ends, so FPos 3 gives 1. FPos
// itself does not move.
int TCustomReader::LineStart() const {
  if (FPos > FBufLen) return FPos;
  int p = std::max(FPos, 1);
  while (p >= 2) {
    const char16_t c = FBuffer[p - 2].unicode();
    if (c == u'\r' || c == u'\n') break;
    --p;
  }
  return p;
}
