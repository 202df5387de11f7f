// Filters: which stored objects a list load, a count, an existence test or a delete is about. A
// filter holds the class, criteria in order (each joined to the previous one by AND or OR, maybe
// grouped, maybe with a sub-filter), sort fields, fields to load and row limits. Filters and their
// items are shared (std::shared_ptr) like the reference-counted interfaces they stand for; an item
// points back to its filter without owning it. The null provider builds filters but selects
// nothing with them.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "persistence/OP.Core.h"

// TOPFilterOperator, TOPFilterCriteria, TOPFilterCase and TOPSubFilterKind are declared in OP.Core.h.

class IOPFilter;
class IOPSubFilter;

class IOPFilterItem {
 public:
  virtual ~IOPFilterItem() = default;
  [[nodiscard]] virtual QString GetName() const = 0;
  virtual void SetName(const QString& value) = 0;
  [[nodiscard]] virtual QString GetValue() const = 0;
  virtual void SetValue(const QString& value) = 0;
  [[nodiscard]] virtual TOPFilterOperator GetOperator_() const = 0;
  virtual void SetOperator_(TOPFilterOperator value) = 0;
  [[nodiscard]] virtual TOPFilterCriteria GetCriteria() const = 0;
  virtual void SetCriteria(TOPFilterCriteria value) = 0;
  [[nodiscard]] virtual TOPFilterCase GetCaseKind() const = 0;
  virtual void SetCaseKind(TOPFilterCase value) = 0;
  [[nodiscard]] virtual TOPFieldDataType GetDataType() const = 0;
  virtual void SetDataType(TOPFieldDataType value) = 0;
  [[nodiscard]] virtual uint32_t GetGroup() const = 0;
  virtual void SetGroup(uint32_t value) = 0;
  // The label the filter's class gives the field, else the name.
  [[nodiscard]] virtual QString GetDisplayLabel() const = 0;
  // The owning filter; nullptr once the item is removed from it or the filter is gone.
  [[nodiscard]] virtual IOPFilter* GetParent() const = 0;
  [[nodiscard]] virtual std::shared_ptr<IOPSubFilter> GetSubFilter() const = 0;
  virtual void SetSubFilter(std::shared_ptr<IOPSubFilter> value) = 0;
  [[nodiscard]] virtual bool GetHasSubFilter() const = 0;
  // True makes an empty sub-filter when there is none; false drops it.
  virtual void SetHasSubFilter(bool value) = 0;
  [[nodiscard]] virtual bool GetIsStringType() const = 0;
  [[nodiscard]] virtual bool GetIsBlob() const = 0;
  [[nodiscard]] virtual bool GetIsInteger() const = 0;
};
using IOPFilterItemPtr = std::shared_ptr<IOPFilterItem>;

class IOPFilter {
 public:
  virtual ~IOPFilter() = default;
  // nullptr outside 0..GetCount()-1.
  [[nodiscard]] virtual IOPFilterItemPtr GetItem(int index) const = 0;
  [[nodiscard]] virtual const TOPClass* GetOPClass() const = 0;
  virtual void SetOPClass(const TOPClass* value) = 0;
  [[nodiscard]] virtual int GetCount() const = 0;
  [[nodiscard]] virtual QString GetDisplayLabel(int index) const = 0;
  [[nodiscard]] virtual QString GetSortFields() const = 0;
  virtual void SetSortFields(const QString& value) = 0;
  [[nodiscard]] virtual uint32_t GetMaxRows() const = 0;
  virtual void SetMaxRows(uint32_t value) = 0;
  [[nodiscard]] virtual uint32_t GetStartAtRow() const = 0;
  virtual void SetStartAtRow(uint32_t value) = 0;
  [[nodiscard]] virtual bool GetSuppressAskForChildren() const = 0;
  virtual void SetSuppressAskForChildren(bool value) = 0;
  [[nodiscard]] virtual QStringList GetFieldsOverride() const = 0;
  virtual void SetFieldsOverride(const QStringList& value) = 0;

  virtual IOPFilterItemPtr AddItem() = 0;
  // Case holds for text types only (unknown, strings, memos, binary); others compare case-sensitively.
  virtual IOPFilterItemPtr Add(const QString& name, const QString& value, TOPFieldDataType data_type,
                               TOPFilterCase case_kind, TOPFilterOperator op, TOPFilterCriteria criteria) = 0;
  // Sets the filter's class to the class of `info`.
  virtual IOPFilterItemPtr Add(const TOPFieldInfo& info, const QString& value, TOPFilterCase case_kind,
                               TOPFilterOperator op, TOPFilterCriteria criteria) = 0;
  // The field's SQL text as value; a null field becomes an "is null" (or "is not null") criterion.
  virtual IOPFilterItemPtr Add(const TOPField& field, TOPFilterCriteria criteria, TOPFilterCase case_kind,
                               TOPFilterOperator op) = 0;
  // One criterion per loaded data field of the example object, in field order; the filter's class
  // becomes the object's.
  virtual void Add(TOPObject& obj, TOPFilterOperator op, TOPFilterCase case_kind, TOPFilterCriteria criteria) = 0;
  virtual void Clear() = 0;
  // Raises EListError for an index outside the list.
  virtual void Delete(int index) = 0;
  // The first item of that name, ignoring case; -1 when there is none.
  [[nodiscard]] virtual int IndexOf(const QString& name) const = 0;
  // Raises EListError for an index outside 0..GetCount().
  virtual IOPFilterItemPtr InsertItem(int index) = 0;
  virtual IOPFilterItemPtr Insert(int index, const QString& name, const QString& value, TOPFieldDataType data_type,
                                  TOPFilterCase case_kind, TOPFilterOperator op, TOPFilterCriteria criteria) = 0;
  // Class, sort fields, sub-filter settings and items (with copies of their sub-filters); row
  // limits, SuppressAskForChildren and the fields override are not copied.
  [[nodiscard]] virtual std::shared_ptr<IOPFilter> Clone() const = 0;
};
using IOPFilterPtr = std::shared_ptr<IOPFilter>;

class IOPSubFilter : public IOPFilter {
 public:
  [[nodiscard]] virtual QString GetFields() const = 0;
  virtual void SetFields(const QString& value) = 0;
  [[nodiscard]] virtual TOPSubFilterKind GetKind() const = 0;
  virtual void SetKind(TOPSubFilterKind value) = 0;
  [[nodiscard]] virtual QString GetValue() const = 0;
  virtual void SetValue(const QString& value) = 0;
};

class TOPFilterItem;

class TOPFilter : public IOPSubFilter {
 public:
  TOPFilter() = default;
  ~TOPFilter() override;  // the items that live on lose their parent
  TOPFilter(const TOPFilter&) = delete;
  TOPFilter& operator=(const TOPFilter&) = delete;

  [[nodiscard]] IOPFilterItemPtr GetItem(int index) const override;
  [[nodiscard]] const TOPClass* GetOPClass() const override { return FOPClass; }
  void SetOPClass(const TOPClass* value) override { FOPClass = value; }
  [[nodiscard]] int GetCount() const override;
  [[nodiscard]] QString GetDisplayLabel(int index) const override;
  [[nodiscard]] QString GetSortFields() const override { return FSortFields; }
  void SetSortFields(const QString& value) override { FSortFields = value; }
  [[nodiscard]] uint32_t GetMaxRows() const override { return FMaxRows; }
  void SetMaxRows(uint32_t value) override { FMaxRows = value; }
  [[nodiscard]] uint32_t GetStartAtRow() const override { return FStartAtRow; }
  void SetStartAtRow(uint32_t value) override { FStartAtRow = value; }
  [[nodiscard]] bool GetSuppressAskForChildren() const override { return FSuppressAskForChildren; }
  void SetSuppressAskForChildren(bool value) override { FSuppressAskForChildren = value; }
  [[nodiscard]] QStringList GetFieldsOverride() const override { return FFieldsOverride; }
  void SetFieldsOverride(const QStringList& value) override { FFieldsOverride = value; }

  IOPFilterItemPtr AddItem() override;
  IOPFilterItemPtr Add(const QString& name, const QString& value, TOPFieldDataType data_type, TOPFilterCase case_kind,
                       TOPFilterOperator op, TOPFilterCriteria criteria) override;
  IOPFilterItemPtr Add(const TOPFieldInfo& info, const QString& value, TOPFilterCase case_kind, TOPFilterOperator op,
                       TOPFilterCriteria criteria) override;
  IOPFilterItemPtr Add(const TOPField& field, TOPFilterCriteria criteria, TOPFilterCase case_kind,
                       TOPFilterOperator op) override;
  void Add(TOPObject& obj, TOPFilterOperator op, TOPFilterCase case_kind, TOPFilterCriteria criteria) override;
  void Clear() override;
  void Delete(int index) override;
  [[nodiscard]] int IndexOf(const QString& name) const override;
  IOPFilterItemPtr InsertItem(int index) override;
  IOPFilterItemPtr Insert(int index, const QString& name, const QString& value, TOPFieldDataType data_type,
                          TOPFilterCase case_kind, TOPFilterOperator op, TOPFilterCriteria criteria) override;
  [[nodiscard]] IOPFilterPtr Clone() const override;

  [[nodiscard]] QString GetFields() const override { return FFields; }
  void SetFields(const QString& value) override { FFields = value; }
  [[nodiscard]] TOPSubFilterKind GetKind() const override { return FKind; }
  void SetKind(TOPSubFilterKind value) override { FKind = value; }
  [[nodiscard]] QString GetValue() const override { return FValue; }
  void SetValue(const QString& value) override { FValue = value; }

 private:
  [[nodiscard]] std::shared_ptr<TOPFilter> CloneFilter() const;
  static void Fill(TOPFilterItem& item, const QString& name, const QString& value, TOPFieldDataType data_type,
                   TOPFilterCase case_kind, TOPFilterOperator op, TOPFilterCriteria criteria);

  // The criteria in order; guarded by FItemsLock.
  mutable std::mutex FItemsLock;
  std::vector<std::shared_ptr<TOPFilterItem>> FItems;
  const TOPClass* FOPClass = nullptr;
  QString FSortFields;
  QString FFields;
  TOPSubFilterKind FKind = sfkFields;
  QString FValue;
  uint32_t FMaxRows = 0;
  uint32_t FStartAtRow = 0;
  bool FSuppressAskForChildren = false;
  QStringList FFieldsOverride;
};

class TOPFilterItem : public IOPFilterItem {
 public:
  explicit TOPFilterItem(TOPFilter* parent) : FParent(parent) {}

  [[nodiscard]] QString GetName() const override { return FName; }
  void SetName(const QString& value) override { FName = value; }
  [[nodiscard]] QString GetValue() const override { return FValue; }
  void SetValue(const QString& value) override { FValue = value; }
  [[nodiscard]] TOPFilterOperator GetOperator_() const override { return FOperator_; }
  void SetOperator_(TOPFilterOperator value) override { FOperator_ = value; }
  [[nodiscard]] TOPFilterCriteria GetCriteria() const override { return FCriteria; }
  void SetCriteria(TOPFilterCriteria value) override { FCriteria = value; }
  [[nodiscard]] TOPFilterCase GetCaseKind() const override { return FCaseKind; }
  void SetCaseKind(TOPFilterCase value) override { FCaseKind = value; }
  [[nodiscard]] TOPFieldDataType GetDataType() const override { return FDataType; }
  void SetDataType(TOPFieldDataType value) override { FDataType = value; }
  [[nodiscard]] uint32_t GetGroup() const override { return FGroup; }
  void SetGroup(uint32_t value) override { FGroup = value; }
  [[nodiscard]] QString GetDisplayLabel() const override;
  [[nodiscard]] IOPFilter* GetParent() const override { return FParent; }
  [[nodiscard]] std::shared_ptr<IOPSubFilter> GetSubFilter() const override { return FSubFilter; }
  void SetSubFilter(std::shared_ptr<IOPSubFilter> value) override { FSubFilter = std::move(value); }
  [[nodiscard]] bool GetHasSubFilter() const override { return FSubFilter != nullptr; }
  void SetHasSubFilter(bool value) override;
  [[nodiscard]] bool GetIsStringType() const override;
  [[nodiscard]] bool GetIsBlob() const override;
  [[nodiscard]] bool GetIsInteger() const override;

 private:
  friend class TOPFilter;
  TOPFilter* FParent;  // not owned; cleared by the filter when the item leaves it
  QString FName;
  QString FValue;
  TOPFilterOperator FOperator_ = foAnd;
  TOPFilterCriteria FCriteria = fcEqual;
  TOPFilterCase FCaseKind = fcCaseSensitive;
  TOPFieldDataType FDataType = fdtUnknown;
  uint32_t FGroup = 0;
  std::shared_ptr<IOPSubFilter> FSubFilter;
};

// A new, empty filter.
[[nodiscard]] IOPFilterPtr CreateOPFilter();
// A filter with one equality criterion (case-insensitive for texts) per loaded data field of `obj`.
[[nodiscard]] IOPFilterPtr CreateFilterFromObject(TOPObject& obj, TOPFilterOperator op);
