/*
 * Builds and edits an ordered list of filter conditions, each holding a field name, a value as
 * text, a criteria and an operator. The overloads that take a field, a field info or a whole
 * object reduce their input to name, value and data type, then pass through Insert and InsertItem,
 * where the item is created. Items are shared with callers but point back to their filter with a
 * raw pointer, so code that drops an item clears that pointer first. FItemsLock guards the list
 * itself, not the contents of an item already handed out.
 */
#include "persistence/OP.Filter.h"

namespace {

// Unknown and binary types count as text here, so they keep the requested case kind in Fill and
// report true from GetIsStringType.
bool IsTextDataType(TOPFieldDataType t) {
  return t == fdtUnknown || t == fdtString || t == fdtAnsiString || t == fdtMemo || t == fdtAnsiMemo || t == fdtBin;
}

[[noreturn]] void IndexError(int index) { throw EListError(index); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// TOPFilter

TOPFilter::~TOPFilter() {
  // Callers may still hold items after the filter is gone; without this their FParent would
  // dangle.
  for (const auto& item : FItems) item->FParent = nullptr;
}

// An index out of range gives null here, while GetDisplayLabel, InsertItem and Delete throw
// EListError for it.
IOPFilterItemPtr TOPFilter::GetItem(int index) const {
  std::lock_guard guard(FItemsLock);
  if (index < 0 || index >= static_cast<int>(FItems.size())) return nullptr;
  return FItems[index];
}

int TOPFilter::GetCount() const {
  std::lock_guard guard(FItemsLock);
  return static_cast<int>(FItems.size());
}

QString TOPFilter::GetDisplayLabel(int index) const {
  const IOPFilterItemPtr item = GetItem(index);
  if (!item) IndexError(index);
  return item->GetDisplayLabel();
}

IOPFilterItemPtr TOPFilter::AddItem() { return InsertItem(GetCount()); }

IOPFilterItemPtr TOPFilter::InsertItem(int index) {
  std::lock_guard guard(FItemsLock);
  // An index equal to the size is valid and appends: with 3 items, 0 to 3 are accepted and 4
  // throws.
  if (index < 0 || index > static_cast<int>(FItems.size())) IndexError(index);
  auto item = std::make_shared<TOPFilterItem>(this);
  FItems.insert(FItems.begin() + index, item);
  return item;
}

void TOPFilter::Fill(TOPFilterItem& item, const QString& name, const QString& value, TOPFieldDataType data_type,
                     TOPFilterCase case_kind, TOPFilterOperator op, TOPFilterCriteria criteria) {
  item.FName = name;
  item.FValue = value;
  item.FOperator_ = op;
  item.FCriteria = criteria;
  // Case handling has meaning only for text, so an fdtInteger item is stored as fcCaseSensitive
  // whatever was asked for.
  item.FCaseKind = IsTextDataType(data_type) ? case_kind : fcCaseSensitive;
  item.FDataType = data_type;
}

IOPFilterItemPtr TOPFilter::Add(const QString& name, const QString& value, TOPFieldDataType data_type,
                                TOPFilterCase case_kind, TOPFilterOperator op, TOPFilterCriteria criteria) {
  return Insert(GetCount(), name, value, data_type, case_kind, op, criteria);
}

IOPFilterItemPtr TOPFilter::Insert(int index, const QString& name, const QString& value, TOPFieldDataType data_type,
                                   TOPFilterCase case_kind, TOPFilterOperator op, TOPFilterCriteria criteria) {
  IOPFilterItemPtr item = InsertItem(index);
  // The downcast holds because InsertItem creates nothing but TOPFilterItem.
  Fill(static_cast<TOPFilterItem&>(*item), name, value, data_type, case_kind, op, criteria);
  return item;
}

IOPFilterItemPtr TOPFilter::Add(const TOPFieldInfo& info, const QString& value, TOPFilterCase case_kind,
                                TOPFilterOperator op, TOPFilterCriteria criteria) {
  // The filter takes on the class that owns the field, which GetDisplayLabel later needs to look
  // up labels.
  if (info.Infos() && info.Infos()->Parent()) FOPClass = info.Infos()->Parent();
  return Add(info.Name(), value, info.DataType(), info.IsStringType() ? case_kind : fcCaseSensitive, op, criteria);
}

IOPFilterItemPtr TOPFilter::Add(const TOPField& field, TOPFilterCriteria criteria, TOPFilterCase case_kind,
                                TOPFilterOperator op) {
  QString value;
  // A null field has no value to compare, so the criteria becomes a null test: fcEqual turns into
  // fcIsNull, fcNotEqual into fcNotIsNull, and the value stays empty.
  if (field.IsNull())
    criteria = criteria == fcNotEqual || criteria == fcNotIsNull ? fcNotIsNull : fcIsNull;
  else
    value = field.AsSQLText();
  return Add(field.Info(), value, case_kind, op, criteria);
}

void TOPFilter::Add(TOPObject& obj, TOPFilterOperator op, TOPFilterCase case_kind, TOPFilterCriteria criteria) {
  for (int i = 0; i < obj.FieldCount(); ++i) {
    const TOPField field = obj.GetFieldByIdx(i);
    // Fields that are not loaded add no condition, so the result depends on what the object has
    // loaded so far.
    if (field.IsLoaded() && field.IsReallyData()) Add(field, criteria, case_kind, op);
  }
  // Set last, so the object's own class replaces whatever the field overload stored, and is set
  // even when no field qualified.
  FOPClass = &obj.ClassInfo();
}

void TOPFilter::Clear() {
  std::lock_guard guard(FItemsLock);
  while (!FItems.empty()) {
    FItems.back()->FParent = nullptr;
    FItems.pop_back();
  }
}

void TOPFilter::Delete(int index) {
  std::lock_guard guard(FItemsLock);
  if (index < 0 || index >= static_cast<int>(FItems.size())) IndexError(index);
  FItems[index]->FParent = nullptr;
  FItems.erase(FItems.begin() + index);
}

// Ignores case and returns the first match, or -1; names may repeat in the list.
int TOPFilter::IndexOf(const QString& name) const {
  std::lock_guard guard(FItemsLock);
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i]->FName.compare(name, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
  return -1;
}

std::shared_ptr<TOPFilter> TOPFilter::CloneFilter() const {
  auto copy = std::make_shared<TOPFilter>();
  copy->FOPClass = FOPClass;
  copy->FSortFields = FSortFields;
  copy->FFields = FFields;
  copy->FKind = FKind;
  copy->FValue = FValue;
  std::lock_guard guard(FItemsLock);
  for (const auto& item : FItems) {
    // The new items must point to the copy, not to the source filter.
    auto twin = std::make_shared<TOPFilterItem>(copy.get());
    twin->FCaseKind = item->FCaseKind;
    twin->FCriteria = item->FCriteria;
    twin->FDataType = item->FDataType;
    twin->FGroup = item->FGroup;
    twin->FName = item->FName;
    twin->FOperator_ = item->FOperator_;
    twin->FValue = item->FValue;
    // Sub-filters are cloned in turn, so changing a nested condition in the copy leaves the source
    // alone.
    if (item->FSubFilter) twin->FSubFilter = std::dynamic_pointer_cast<IOPSubFilter>(item->FSubFilter->Clone());
    copy->FItems.push_back(std::move(twin));
  }
  return copy;
}

IOPFilterPtr TOPFilter::Clone() const { return CloneFilter(); }

// ---------------------------------------------------------------------------------------------
// TOPFilterItem

QString TOPFilterItem::GetDisplayLabel() const {
  // An item removed from its filter has no parent and falls back to its plain field name.
  const TOPClass* cls = FParent ? FParent->GetOPClass() : nullptr;
  if (cls && cls->Infos() && cls->CanCreate()) {
    if (const TOPFieldInfo* info = cls->Infos()->Find(FName)) {
      // The label is the object's answer: ask a transient instance of the class.
      TOPPtr<TOPObjectBase> probe(cls->Create(nullptr, nullptr));
      QString label;
      if (TOPObject* obj = probe ? probe->AsObject() : nullptr; obj && obj->GetDisplayLabel(*info, label)) return label;
    }
  }
  return FName;
}

void TOPFilterItem::SetHasSubFilter(bool value) {
  // Setting true again keeps the existing sub-filter and its conditions; setting false drops this
  // item's hold on it.
  if (value == GetHasSubFilter()) return;
  if (value)
    FSubFilter = std::make_shared<TOPFilter>();
  else
    FSubFilter.reset();
}

bool TOPFilterItem::GetIsStringType() const { return IsTextDataType(FDataType); }
// Memo types are both blob and string type, whereas fdtBin is a string type only.
bool TOPFilterItem::GetIsBlob() const {
  return FDataType == fdtBlob || FDataType == fdtMemo || FDataType == fdtAnsiMemo;
}
bool TOPFilterItem::GetIsInteger() const {
  return FDataType == fdtSmallInt || FDataType == fdtInteger || FDataType == fdtInt64;
}

// ---------------------------------------------------------------------------------------------

IOPFilterPtr CreateOPFilter() { return std::make_shared<TOPFilter>(); }

IOPFilterPtr CreateFilterFromObject(TOPObject& obj, TOPFilterOperator op) {
  IOPFilterPtr filter = CreateOPFilter();
  // Null fields of the object become fcIsNull conditions, and non-text fields end up case
  // sensitive despite the argument.
  filter->Add(obj, op, fcCaseInSensitive, fcEqual);
  return filter;
}
