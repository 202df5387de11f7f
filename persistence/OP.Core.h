// The object-persistence core: class metadata built once per class from declarations next to the
// class, persistent objects whose field values live in one compact slot array, field views over
// those slots, lists and trees with O(1) sibling links, observers, comparers, the object store, the
// context and the provider that hands out IDs. Everything runs on the caller's thread; only the
// metadata build (function-local statics) and the ID counter are guarded.
//
// Ownership: a parent owns its children and sub-objects. An object without parent belongs to its
// creator, who frees it with Free() (or holds it in a TOPPtr); never `delete` a persistent object.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariant>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "foundation/Currency.h"
#include "foundation/DateTime.h"
#include "foundation/Exceptions.h"
#include "foundation/Utils.ZVBtypes.Decs.h"
#include "persistence/internal/RecordPool.h"

class TOPObjectBase;
class TOPObject;
class TOPObjHier;
class TOPObjList;
class TOPContext;
class TOPProvider;
class TOPLink;
class TOPField;
class TOPFieldInfo;
class TOPObjectInfos;
class TOPObjStore;
class TOPClass;
class TZVBPath;
class IOPFilter;

// The owning handle of a persistent object without parent: frees it with Free() (the destroy
// sequence), never with delete.
struct TOPDeleter {
  void operator()(TOPObjectBase* obj) const;
};
template <class T>
using TOPPtr = std::unique_ptr<T, TOPDeleter>;

using IOPFilterPtr = std::shared_ptr<IOPFilter>;  // shared like the counted interface it stands for

namespace persistence::internal {
void SetPooledSize(TOPObjectBase* obj, size_t size);
}  // namespace persistence::internal

// ---------------------------------------------------------------------------------------------
// Errors. Messages are English and fixed.

class EOPError : public Exception {
 public:
  using Exception::Exception;
};
class EOPAccessError : public EOPError {
 public:
  using EOPError::EOPError;
};
class EOPFieldIsReadOnlyError : public EOPError {
 public:
  using EOPError::EOPError;
};
class EOPObjIsReadOnlyError : public EOPError {
 public:
  using EOPError::EOPError;
};
class EOPFieldInfoNotFound : public EOPError {
 public:
  using EOPError::EOPError;
};
class EOPInvalidParent : public EOPError {
 public:
  using EOPError::EOPError;
};
class EOPUniqueIDError : public EOPError {
 public:
  using EOPError::EOPError;
};
class EOPInvalidFilterClass : public EOPError {
 public:
  using EOPError::EOPError;
};

// ---------------------------------------------------------------------------------------------
// Enumerations and small sets.

template <class E>
class TOPSet {
 public:
  constexpr TOPSet() = default;
  constexpr TOPSet(std::initializer_list<E> members) {
    for (E e : members) Include(e);
  }
  [[nodiscard]] constexpr bool Contains(E e) const { return (bits_ >> static_cast<unsigned>(e)) & 1u; }
  constexpr void Include(E e) { bits_ |= 1u << static_cast<unsigned>(e); }
  constexpr void Exclude(E e) { bits_ &= ~(1u << static_cast<unsigned>(e)); }
  [[nodiscard]] constexpr bool IsEmpty() const { return bits_ == 0; }
  constexpr bool operator==(const TOPSet&) const = default;

 private:
  uint32_t bits_ = 0;
};

enum TOPFieldDataKind : uint8_t {
  fdkData,
  fdkCalculated,
  fdkID,
  fdkParent,
  fdkGlobal,
  fdkSortID,
  fdkPermeable,
  fdkReference
};
using TOPFieldDataKinds = TOPSet<TOPFieldDataKind>;

enum TOPFieldDataType : uint8_t {
  fdtUnknown,
  fdtString,
  fdtAnsiString,
  fdtSmallInt,
  fdtInteger,
  fdtInt64,
  fdtFloat,
  fdtCurrency,
  fdtDateTime,
  fdtDate,
  fdtTime,
  fdtBlob,
  fdtMemo,
  fdtAnsiMemo,
  fdtBin,
  fdtBool
};
[[nodiscard]] QString DataTypeName(TOPFieldDataType type);  // "fdtSmallInt"

enum TOPFieldLoadKind : uint8_t { flkMemory, flkPaged, flkFile };

enum TOPIndexKind : uint8_t { ikUnique, ikCaseSensitive, ikDescending, ikExpression, ikMainSort, ikCalculated };
using TOPIndexKinds = TOPSet<TOPIndexKind>;

enum TOPVisibility : uint8_t { vPrivate, vProtected, vPublic, vPublished };

enum TOPLinkNotify : uint8_t {
  DestroyBegin,
  Destroy,
  BeforeEdit,
  AfterEdit,
  BeforePost,
  AfterPost,
  BeforeCancel,
  AfterCancel,
  BeforeDelete,
  AfterDelete,
  BeforeInsert,
  AfterInsert,
  BeforeRefresh,
  AfterRefresh,
  Changed,
  BeforeSort,
  AfterSort,
  ItemAdded,
  ItemRemoved,
  TransStart,
  TransRollback,
  TransCommit
};

enum TOPObjectNotify : uint8_t { UnLocked, Committed, RolledBack };

enum TOPNextSortIDResult : uint8_t { nsrResort, nsrOk, nsrNoSortField };

enum TOPLocateOption : uint8_t { oploCaseInsensitive, oploPartialKey };
using TOPLocateOptions = TOPSet<TOPLocateOption>;

enum TOPFilterOperator : uint8_t { foAnd, foOr };
enum TOPFilterCriteria : uint8_t {
  fcEqual,
  fcNotEqual,
  fcLesser,
  fcLesserEqual,
  fcGreater,
  fcGreaterEqual,
  fcIsNull,
  fcNotIsNull,
  fcLike,
  fcStartsWith,
  fcContains,
  fcIn,
  fcExists
};
enum TOPFilterCase : uint8_t { fcCaseSensitive, fcCaseInSensitive };
enum TOPSubFilterKind : uint8_t { sfkFields, sfkCount, sfkMax, sfkGroupCountMin };

// Currency sign and its position (0 "€1", 1 "1€", 2 "€ 1", 3 "1 €").
struct TCurrencyFormat {
  QString CurrencyString;
  uint8_t CurrencyFormat = 3;
};

// Decimal places of a numeric field.
using TOPDecs = TDecs;

// ---------------------------------------------------------------------------------------------
// Declarations. A persistent class lists its class declarations in OP_CLASS and each field with
// OP_FIELD; see the end of this header. The functions below make one declaration each.

struct TOPDeclaration {
  enum Kind : uint8_t {
    kTable,
    kIndex,
    kGlobal,
    kProxy,  // class declarations
    kFieldName,
    kSize,
    kLoadKind,
    kLoadGroup,
    kDataKind,
    kFieldIndex,
    kCodePage,
    kKeepBackup,
    kListOf  // element class of a list class
  };
  Kind kind;
  int64_t a = 0;
  int64_t b = 0;
  const char16_t* text = nullptr;
  TOPIndexKinds index_kinds{};
  const TOPClass& (*element_class)() = nullptr;
};

constexpr TOPDeclaration OPTableInfo(const char16_t* name) { return {TOPDeclaration::kTable, 0, 0, name, {}}; }
constexpr TOPDeclaration OPIndexInfo(const char16_t* name, TOPIndexKinds kinds = {}) {
  return {TOPDeclaration::kIndex, 0, 0, name, kinds};
}
// The element class of a list class: OPListOf(&TBQItem::ClassType).
constexpr TOPDeclaration OPListOf(const TOPClass& (*element_class)()) {
  return {TOPDeclaration::kListOf, 0, 0, nullptr, {}, element_class};
}
constexpr TOPDeclaration OPGlobalObject() { return {TOPDeclaration::kGlobal}; }
constexpr TOPDeclaration OPProxyObject() { return {TOPDeclaration::kProxy}; }
constexpr TOPDeclaration OPFieldInfoName(const char16_t* name) { return {TOPDeclaration::kFieldName, 0, 0, name, {}}; }
constexpr TOPDeclaration OPFieldInfoSize(uint32_t size) { return {TOPDeclaration::kSize, size}; }
constexpr TOPDeclaration OPFieldInfoLoadKind(TOPFieldLoadKind kind) { return {TOPDeclaration::kLoadKind, kind}; }
constexpr TOPDeclaration OPFieldInfoLoadGroup(int32_t group) { return {TOPDeclaration::kLoadGroup, group}; }
constexpr TOPDeclaration OPFieldInfoDataKind(TOPFieldDataKind kind) { return {TOPDeclaration::kDataKind, kind}; }
constexpr TOPDeclaration OPFieldInfoIndex(uint16_t index_idx, uint16_t field_idx) {
  return {TOPDeclaration::kFieldIndex, index_idx, field_idx};
}
constexpr TOPDeclaration OPFieldInfoAnsiCodePage(uint32_t code_page) { return {TOPDeclaration::kCodePage, code_page}; }
constexpr TOPDeclaration OPFieldInfoKeepBackup() { return {TOPDeclaration::kKeepBackup}; }

// One declared field member: its member name ("FTotal"), its data type and its declarations.
struct TOPFieldDecl {
  const char16_t* member;
  TOPFieldDataType type;
  std::vector<TOPDeclaration> decls;
};

// ---------------------------------------------------------------------------------------------
// Class references. One TOPClass per class of TOPObjectBase, built on the class's first use.

class TOPClass {
 public:
  using Factory = TOPObjectBase* (*)(TOPContext*);

  TOPClass(const char16_t* name, const TOPClass* parent, Factory factory, bool is_object,
           std::vector<TOPDeclaration> class_decls, std::vector<TOPFieldDecl> own_fields);
  ~TOPClass();
  TOPClass(const TOPClass&) = delete;
  TOPClass& operator=(const TOPClass&) = delete;

  [[nodiscard]] const QString& ClassName() const { return name_; }
  [[nodiscard]] const TOPClass* ClassParent() const { return parent_; }
  [[nodiscard]] int Depth() const { return depth_; }
  // True for this class and every class derived from `other`.
  [[nodiscard]] bool InheritsFrom(const TOPClass& other) const;
  // Metadata of a class derived from TOPObject; nullptr for lists, contexts and the like.
  [[nodiscard]] const TOPObjectInfos* Infos() const { return infos_.get(); }
  [[nodiscard]] const std::vector<TOPFieldDecl>& OwnFields() const { return own_fields_; }
  [[nodiscard]] const std::vector<TOPDeclaration>& ClassDecls() const { return class_decls_; }
  [[nodiscard]] bool CanCreate() const { return factory_ != nullptr; }

  // The virtual constructor: creates an object of this class in `context`. Without a parent the
  // caller owns the result (the handle frees it); under a parent the parent owns it and the caller
  // borrows the pointer for as long as the parent keeps the object. Raises EOPError for an abstract
  // class; the second form raises EOPInvalidParent for a null parent.
  [[nodiscard]] TOPPtr<TOPObjectBase> Create(std::nullptr_t, TOPContext* context) const;
  TOPObjectBase* Create(TOPObjectBase* parent, TOPContext* context) const;

 private:
  QString name_;
  const TOPClass* parent_;
  Factory factory_;
  int depth_;
  std::vector<TOPDeclaration> class_decls_;
  std::vector<TOPFieldDecl> own_fields_;
  std::unique_ptr<TOPObjectInfos> infos_;  // built in the constructor, never changed

  friend class TOPObject;
  mutable std::once_flag comparer_once_;
  mutable std::shared_ptr<class TOPObjSortComparer> comparer_;  // the class comparer, built on first use
};

// ---------------------------------------------------------------------------------------------
// Metadata.

struct TOPFieldRec {
  QString Name;
  TOPFieldDataKind DataKind = fdkData;
  TOPFieldDataType DataType = fdtUnknown;
  uint32_t DataSize = 0;
  bool Required = false;
  TOPFieldLoadKind LoadKind = flkMemory;
  int32_t LoadGroup = 0;
  int Offset = 0;  // byte offset of the value in the slot block of an object of the class
  TOPVisibility Visibility = vPublic;
  bool Compress = false;
  bool CaseSenitive = false;
  uint32_t AnsiCodePage = 0;
  bool NoExtraSize = false;
  bool KeepBackup = false;
};

class TOPFieldInfo {
 public:
  TOPFieldInfo(TOPObjectInfos* infos, int index, TOPFieldRec rec)
      : FField(std::move(rec)), FInfos(infos), FIndex(index) {}

  [[nodiscard]] const QString& Name() const { return FField.Name; }
  [[nodiscard]] TOPFieldDataKind DataKind() const { return FField.DataKind; }
  [[nodiscard]] TOPFieldDataType DataType() const { return FField.DataType; }
  [[nodiscard]] uint32_t DataSize() const { return FField.DataSize; }
  [[nodiscard]] bool Required() const { return FField.Required; }
  [[nodiscard]] TOPFieldLoadKind LoadKind() const { return FField.LoadKind; }
  [[nodiscard]] uint32_t AnsiCodePage() const { return FField.AnsiCodePage; }
  [[nodiscard]] TOPVisibility Visibility() const { return FField.Visibility; }
  [[nodiscard]] bool IsCompressed() const { return FField.Compress; }
  [[nodiscard]] bool IsCaseSensitve() const { return FField.CaseSenitive; }
  [[nodiscard]] bool NoExtraSize() const { return FField.NoExtraSize; }
  [[nodiscard]] bool KeepBackup() const { return FField.KeepBackup; }
  [[nodiscard]] const TOPFieldRec& Rec() const { return FField; }
  [[nodiscard]] int Index() const { return FIndex; }
  [[nodiscard]] int Offset() const { return FField.Offset; }

  [[nodiscard]] int32_t LoadGroup() const;
  [[nodiscard]] bool IsReallyData() const {
    return FField.DataKind != fdkCalculated && FField.DataKind != fdkPermeable;
  }
  [[nodiscard]] bool IsBlob() const;
  [[nodiscard]] bool IsStringBlobType() const { return FField.DataType == fdtMemo || FField.DataType == fdtAnsiMemo; }
  [[nodiscard]] bool IsStringType() const;
  [[nodiscard]] bool IsPublic() const { return FField.Visibility >= vPublic; }
  [[nodiscard]] bool IsInCaseInsensitivIndex() const;
  [[nodiscard]] uint32_t BufferSize() const;
  [[nodiscard]] uint32_t DBDataSize() const {
    return FField.DataType == fdtBin ? 2 * FField.DataSize : FField.DataSize;
  }
  [[nodiscard]] QString DisplayLabel() const;
  [[nodiscard]] QString FieldClassName() const;  // "TOPStringField", ...
  [[nodiscard]] const TOPObjectInfos* Infos() const { return FInfos; }
  // The field view of `instance`, an object of the described class.
  [[nodiscard]] TOPField GetField(TOPObject* instance) const;

 private:
  friend class TOPObjectInfos;
  TOPFieldRec FField;
  TOPObjectInfos* FInfos;
  int FIndex;
};

class TOPIndexInfo;

class TOPIndexField {
 public:
  TOPIndexField(TOPIndexInfo* parent, const TOPFieldInfo* field, uint16_t idx)
      : FParent(parent), FField(field), FIdx(idx) {}
  [[nodiscard]] QString Name() const { return FField ? FField->Name() : QString(); }
  [[nodiscard]] bool Descending() const;
  [[nodiscard]] bool CaseSensitiv() const;
  [[nodiscard]] const TOPFieldInfo* Field() const { return FField; }
  [[nodiscard]] uint16_t Idx() const { return FIdx; }

 private:
  friend class TOPIndexInfo;
  TOPIndexInfo* FParent;
  const TOPFieldInfo* FField;
  uint16_t FIdx;
};

struct TOPSortEntry {
  const TOPFieldInfo* Info = nullptr;  // resolved when a comparer is built
  QString Name;
  bool Descending = false;
  bool CaseSensitiv = false;
  static TOPSortEntry Create(const QString& name, bool descending, bool case_sensitiv) {
    return {nullptr, name, descending, case_sensitiv};
  }
  static TOPSortEntry Create(const QString& text);  // one entry in the text form "Name(C,D)"
};

struct TOPSortRec {
  std::vector<TOPSortEntry> Entries;
  void Add(const QString& name, bool descending, bool case_sensitiv) {
    Entries.push_back(TOPSortEntry::Create(name, descending, case_sensitiv));
  }
  void Clear() { Entries.clear(); }
};

[[nodiscard]] QString SortRecToStr(const TOPSortRec& rec);  // "A(D);B(C);C(C,D)"
[[nodiscard]] QString SortRecNames(const TOPSortRec& rec);  // "A;B;C"
[[nodiscard]] TOPSortRec StrToSortRec(const QString& text);

class TOPIndexInfo {
 public:
  TOPIndexInfo(uint16_t idx, QString name, TOPIndexKinds kind) : FIdx(idx), FName(std::move(name)), FKind(kind) {}
  [[nodiscard]] uint16_t Idx() const { return FIdx; }
  [[nodiscard]] QString Name() const;  // "IndID" for an unnamed first index
  [[nodiscard]] TOPIndexKinds Kind() const { return FKind; }
  [[nodiscard]] const std::vector<TOPIndexField>& Fields() const { return FFields; }
  [[nodiscard]] QStringList FieldNames() const;
  [[nodiscard]] bool IsCalculated() const { return FKind.Contains(ikCalculated); }
  [[nodiscard]] bool IsExpression() const { return FKind.Contains(ikExpression); }
  [[nodiscard]] bool IsMainSortOrder() const { return FKind.Contains(ikMainSort); }
  [[nodiscard]] TOPSortRec SortRec() const;
  [[nodiscard]] int FindField(const QString& name) const;  // -1 when absent, case-insensitive
  void AddField(const TOPFieldInfo* field, uint16_t field_idx);

 private:
  friend class TOPObjectInfos;
  uint16_t FIdx;
  QString FName;
  TOPIndexKinds FKind;
  int FPosition = 0;  // position in the collection
  std::vector<TOPIndexField> FFields;
};

class TOPIndexInfos {
 public:
  [[nodiscard]] int Count() const { return static_cast<int>(FItems.size()); }
  [[nodiscard]] const TOPIndexInfo& GetItem(int index) const { return *FItems.at(index); }
  [[nodiscard]] int RealCount() const;
  // Raises EListError when out of range.
  [[nodiscard]] const TOPIndexInfo& GetRealItem(int index) const;
  [[nodiscard]] const TOPIndexInfo* MainSortIndex() const { return FMainSortIndex; }
  [[nodiscard]] const TOPIndexInfo* RealMainSortIndex() const;
  void AddFieldToIndex(const TOPFieldInfo* field, uint16_t index_idx, uint16_t field_idx);

 private:
  friend class TOPObjectInfos;
  std::vector<std::unique_ptr<TOPIndexInfo>> FItems;
  const TOPIndexInfo* FMainSortIndex = nullptr;
};

// The metadata of one persistent class. Built once, read-only afterwards, readable from any thread.
class TOPObjectInfos {
 public:
  explicit TOPObjectInfos(const TOPClass* parent);
  TOPObjectInfos(const TOPObjectInfos&) = delete;
  TOPObjectInfos& operator=(const TOPObjectInfos&) = delete;

  [[nodiscard]] const TOPClass* Parent() const { return FParent; }
  [[nodiscard]] int Count() const { return static_cast<int>(FItems.size()); }
  [[nodiscard]] const TOPFieldInfo& GetItem(int index) const { return *FItems[index]; }
  [[nodiscard]] const TOPFieldInfo* Find(int index) const;            // nullptr when out of range
  [[nodiscard]] const TOPFieldInfo* Find(const QString& name) const;  // case-insensitive; nullptr when absent
  // Raises EOPFieldInfoNotFound "FieldInfo "%s" not found." when absent.
  [[nodiscard]] const TOPFieldInfo& FieldByName(const QString& name) const;
  [[nodiscard]] const TOPIndexInfos& IndexInfos() const { return FIndexInfos; }
  [[nodiscard]] bool IsGlobalObject() const { return FIsGlobalObject; }
  [[nodiscard]] TOPFieldDataKinds FieldDataKinds() const { return FFieldDataKinds; }
  [[nodiscard]] bool IsProxy() const { return FIsProxy; }
  [[nodiscard]] const QString& TableName() const { return FTableName; }
  [[nodiscard]] QString DBFieldsStr() const;
  // Field infos of one data kind, in field order.
  [[nodiscard]] const std::vector<int>& FieldsOfKind(TOPFieldDataKind kind) const { return FByKind[kind]; }
  // Index of the sort-value field, -1 when the class has none.
  [[nodiscard]] int SortFieldIndex() const { return FSortField; }
  // Slot index where the own fields of the class at inheritance depth `depth` start.
  [[nodiscard]] int BlockStart(int depth) const { return FBlockStart[depth]; }
  // Copies of the data field infos, for a provider building its tables.
  [[nodiscard]] std::unique_ptr<TOPObjectInfos> CreateDataInfos() const;

 private:
  void InitInfos();
  const TOPClass* FParent;
  std::vector<std::unique_ptr<TOPFieldInfo>> FItems;
  TOPIndexInfos FIndexInfos;
  bool FIsGlobalObject = false;
  TOPFieldDataKinds FFieldDataKinds;
  bool FIsProxy = false;
  QString FTableName;
  QHash<QString, const TOPFieldInfo*> FFieldIndex;  // upper-cased name -> info
  std::vector<int> FByKind[8];
  std::vector<int> FBlockStart;
  int FSortField = -1;

 public:
  std::vector<uint8_t> FInitialFlags;  // field flags of a fresh object (numeric fields null)
  int FFlagsOffset = 0;                // byte offset of the flag bytes in the slot block
  int FBlockBytes = 0;                 // size of the slot block
  std::vector<int> FPointerSlots;      // slots that own heap blocks (texts, bytes)
};

// ---------------------------------------------------------------------------------------------
// Field views. A TOPField is a light handle (owner and field index) over the owner's slot array;
// copying it copies the handle. A default-constructed handle names no field ("nil"): every access
// through it raises EOPAccessError. A handle lives as long as its owner.

class TOPField {
 public:
  enum TOPFieldFlag : uint8_t { ffModified, ffLoaded, ffLoading, ffNull, ffReadOnly, ffCompress, ffWriting };

  TOPField() = default;
  TOPField(TOPObject* parent, int index) : FParent(parent), FIndex(index) {}
  explicit operator bool() const { return FParent != nullptr; }
  bool operator==(const TOPField& other) const { return FParent == other.FParent && FIndex == other.FIndex; }

  [[nodiscard]] TOPObject* Parent() const { return FParent; }
  [[nodiscard]] const TOPFieldInfo& Info() const;
  [[nodiscard]] int Index() const { return FIndex; }
  [[nodiscard]] TOPFieldDataType DataType() const { return Info().DataType(); }
  [[nodiscard]] QString ClassName() const { return Info().FieldClassName(); }
  [[nodiscard]] QString Name() const { return Info().Name(); }

  // Flags
  [[nodiscard]] bool GetIsFlagSet(int index) const { return index >= 0 && index <= 7 && ((Flags() >> index) & 1u); }
  void SetIsFlagSet(int index, bool value) {
    if (index < 0 || index > 7) return;
    uint8_t& f = Flags();
    f = value ? (f | (1u << index)) : (f & ~(1u << index));
  }
  [[nodiscard]] bool IsModified() const { return GetIsFlagSet(ffModified); }
  [[nodiscard]] bool IsLoaded() const { return GetIsFlagSet(ffLoaded); }
  [[nodiscard]] bool IsLoading() const { return GetIsFlagSet(ffLoading); }
  [[nodiscard]] bool IsCompressed() const { return GetIsFlagSet(ffCompress); }
  [[nodiscard]] bool IsWriting() const { return GetIsFlagSet(ffWriting); }
  [[nodiscard]] bool IsReadOnly() const;
  void SetIsReadOnly(bool value) { SetIsFlagSet(ffReadOnly, value); }
  [[nodiscard]] bool IsPermeable() const { return Info().DataKind() == fdkPermeable; }
  [[nodiscard]] bool IsReallyData() const { return Info().IsReallyData(); }
  [[nodiscard]] inline bool IsNull() const;

  // Typed access. Conversions a type does not support raise EOPAccessError
  // "Cannot access attribute %s('%s') as type: %s"; texts that do not read raise EConvertError.
  [[nodiscard]] bool AsBoolean() const;
  [[nodiscard]] inline Currency AsCurrency() const;
  [[nodiscard]] TDateTime AsDateTime() const;
  [[nodiscard]] TDateTime AsUTC() const;
  [[nodiscard]] TDateTime AsDate() const;
  [[nodiscard]] TDateTime AsTime() const;
  [[nodiscard]] inline double AsFloat() const;
  [[nodiscard]] inline int32_t AsInteger() const;
  [[nodiscard]] inline int64_t AsLargeInt() const;
  // IsNull() and the typed read in one step: empty for null. Same loading, conversions and errors.
  [[nodiscard]] inline std::optional<int32_t> NullableInteger() const;
  [[nodiscard]] inline std::optional<double> NullableFloat() const;
  [[nodiscard]] inline std::optional<Currency> NullableCurrency() const;
  [[nodiscard]] QString AsString() const;
  [[nodiscard]] QByteArray AsAnsiString() const;
  [[nodiscard]] QByteArray AsBytes() const;
  [[nodiscard]] QVariant AsVariant() const;
  [[nodiscard]] QString AsSQLText() const;
  [[nodiscard]] QByteArray AsDBBuffer() const;
  [[nodiscard]] Currency AsRoundedCurrency() const;
  [[nodiscard]] double AsRoundedFloat() const;
  void SetAsBoolean(bool value);
  void SetAsCurrency(Currency value);
  void SetAsDateTime(TDateTime value);
  void SetAsUTC(TDateTime value);
  void SetAsDate(TDateTime value);
  void SetAsTime(TDateTime value);
  void SetAsFloat(double value);
  void SetAsInteger(int32_t value);
  void SetAsLargeInt(int64_t value);
  void SetAsString(const QString& value);
  void SetAsAnsiString(const QByteArray& value);
  void SetAsBytes(const QByteArray& value);
  void SetAsVariant(const QVariant& value);
  void SetAsDBBuffer(const QByteArray& value);
  void Clear();

  // Integer fields: bit i (0..31) of the value; other indexes read false and write nothing.
  [[nodiscard]] bool GetAsBit(int index) const;
  void SetAsBit(int index, bool value);

  // Locale-free text: "1.5", "2024-03-05T14:07:09:042", hex for bytes; empty for null.
  [[nodiscard]] QString AsNeutralString() const;
  void SetAsNeutralString(const QString& value);
  [[nodiscard]] QByteArray AsHex() const;
  void SetAsHex(const QByteArray& value);
  [[nodiscard]] QUuid AsGUID() const;
  void SetAsGUID(const QUuid& value);
  // The bytes, as a one-entry deflated ZIP archive from 205 bytes on.
  [[nodiscard]] QByteArray AsCompressedBytes() const;
  void SetAsCompressedBytes(const QByteArray& value);

  // Through the owner: formatted with the owner's decimals and currency format.
  [[nodiscard]] QString DisplayText() const;
  [[nodiscard]] QString Text() const;
  void SetText(const QString& value);
  bool GetDecs(TOPDecs& decs) const;
  bool GetCurrFmt(TCurrencyFormat& fmt) const;
  [[nodiscard]] QChar GetQuoteChar() const;

  // The longest leading part the field's size accepts (string classes; others unchanged).
  [[nodiscard]] QString AdjustStr(const QString& value) const;
  [[nodiscard]] QByteArray AdjustStr(const QByteArray& value) const;
  [[nodiscard]] bool ShouldCompress() const { return GetIsFlagSet(ffCompress); }

  // Value protocol.
  void Assign(const TOPField* from);  // nullptr clears
  void AssignLoading(const TOPField* from);
  void AssignValue(const TOPField& from);
  void Changing();
  void Changed();
  void CheckLoaded() const;
  void UnLoad();
  void ClearLoading();

 protected:
  [[noreturn]] void AccessError(const char* type_word) const;
  [[noreturn]] static void NoField();
  uint64_t& Slot() const;  // the 8-byte slot of a text, byte or 64-bit field
  uint8_t& Flags() const;
  [[nodiscard]] inline uint64_t NumBits() const;  // a numeric value as 64 bits (32-bit slots sign-extended)
  void SetNumBits(uint64_t bits);
  inline void EnsureLoaded() const;  // CheckLoaded when the value is not present or the field is permeable
  // The flag byte when the value sits in its slot without loading (loading, or loaded and not permeable);
  // -1 when a read must load it first.
  [[nodiscard]] inline int PresentFlags(const TOPFieldInfo& info) const;
  // The typed reads above for the types they do not read directly (texts, other numbers).
  [[nodiscard]] bool IsNullOther() const;
  [[nodiscard]] int32_t AsIntegerConverted() const;
  [[nodiscard]] int64_t AsLargeIntConverted() const;
  [[nodiscard]] double AsFloatConverted() const;
  [[nodiscard]] Currency AsCurrencyConverted() const;
  // Typed stores (steps "convert, adjust, store only on change" of every setter).
  void StoreNumber(uint64_t bits);
  void StoreText(const QString& value);
  void StoreBytes(const QByteArray& value);
  [[nodiscard]] QString RawText() const;
  [[nodiscard]] QByteArray RawBytes() const;
  [[nodiscard]] bool RawIsNull() const;

  TOPObject* FParent = nullptr;
  int FIndex = -1;
};

// ---------------------------------------------------------------------------------------------
// Observers.

class TOPLink {
 public:
  struct TLink {
    TLink* Next;
    TOPObjectBase* Link;
  };
  using TEnumLinksFunc = std::function<bool(TOPObjectBase*)>;

  TOPLink() = default;
  TOPLink(const TOPLink&) = delete;
  TOPLink& operator=(const TOPLink&) = delete;
  virtual ~TOPLink();  // detaches from every object first

  // `context` is the changed field (TOPField*) for Changed, the child for ItemAdded/ItemRemoved.
  virtual void Notify(TOPObjectBase* obj, TOPLinkNotify kind, void* context);
  void AddObject(TOPObjectBase* obj);
  void RemoveObject(TOPObjectBase* obj);
  void EnumObjects(const TEnumLinksFunc& func) const;
  [[nodiscard]] bool IsLinked() const { return FLink != nullptr; }
  [[nodiscard]] int LinkCount() const;
  void NotiyObjects(TOPObjectNotify kind);
  void RemoveAllLinks();

 private:
  TLink* FLink = nullptr;
};

class TOPLinkDelegate : public TOPLink {
 public:
  using TOPLinkNotifyEvent = std::function<void(TOPLink* sender, TOPObjectBase* op, TOPLinkNotify kind, void* context)>;
  void Notify(TOPObjectBase* obj, TOPLinkNotify kind, void* context) override;
  TOPLinkNotifyEvent OnNotify;
};

// ---------------------------------------------------------------------------------------------
// Persistent object base.

class TOPObjectBase {
 public:
  enum TOPFlag : uint8_t {
    fModified,
    fChildModified,
    fHasChildren,
    fIsNew,
    fIsLocked,
    fPreventSort,
    fReadOnly,
    fIsLoaded,
    fDestroying,
    fContextBreak,
    fPreventCalculate,
    fDeleting,
    fUser1,
    fUser2,
    fUser3
  };
  struct TLink {
    TLink* Next;
    TOPLink* Link;
  };
  using TEnumItemProc = std::function<void(TOPObject*)>;
  using TEnumLinksFunc = std::function<bool(TOPLink*)>;
  // Answers 0 go on, 1 skip this object's descendants, 2 stop.
  using TOPObjEnumProc = std::function<int(TOPObjectBase*, bool start)>;
  using TOPDeleteEvent = std::function<void(TOPObjectBase*)>;

  TOPObjectBase(const TOPObjectBase&) = delete;
  TOPObjectBase& operator=(const TOPObjectBase&) = delete;
  // Records may share one allocation with their slot block (see TOPObject): every persistent object
  // is freed with the unsized form.
  static void* operator new(size_t size) { return ::operator new(size); }
  static void* operator new(size_t size, void* place) noexcept {
    (void)size;
    return place;
  }
  static void operator delete(void* p) { ::operator delete(p); }
  // Records built by their class reference live in pooled blocks: the object knows how it was made.
  static void operator delete(TOPObjectBase* p, std::destroying_delete_t);

  static const TOPClass& ClassType();
  [[nodiscard]] virtual const TOPClass& ClassInfo() const { return ClassType(); }
  [[nodiscard]] QString ClassName() const;
  [[nodiscard]] bool InheritsFrom(const TOPClass& cls) const { return ClassInfo().InheritsFrom(cls); }

  // Runs the destroy sequence (observers, children, leaving the parent) and frees the object.
  void Free();
  // Cheap kind tests (no RTTI walk).
  [[nodiscard]] virtual TOPObject* AsObject() { return nullptr; }
  [[nodiscard]] virtual TOPObjHier* AsHier() { return nullptr; }
  [[nodiscard]] virtual TOPObjList* AsList() { return nullptr; }

  // Flags
  [[nodiscard]] bool GetIsFlagSet(int index) const { return index >= 0 && index <= 14 && ((FFlags >> index) & 1u); }
  void SetIsFlagSet(int index, bool value);
  [[nodiscard]] bool IsContextBreak() const { return GetIsFlagSet(fContextBreak); }
  void SetIsContextBreak(bool v) { SetIsFlagSet(fContextBreak, v); }
  [[nodiscard]] bool IsDeleting() const { return GetIsFlagSet(fDeleting); }
  [[nodiscard]] bool IsLoaded() const { return GetIsFlagSet(fIsLoaded); }
  void SetIsLoaded(bool v) { SetIsFlagSet(fIsLoaded, v); }
  [[nodiscard]] bool IsPreventSort() const { return GetIsFlagSet(fPreventSort); }
  void SetIsPreventSort(bool v) { SetIsFlagSet(fPreventSort, v); }

  // Parent and context
  [[nodiscard]] TOPObjectBase* Parent() const { return FParent; }
  void SetParent(TOPObjectBase* value);  // raises EOPInvalidParent for the object itself
  [[nodiscard]] TOPContext* Context() const;
  virtual void SetContext(TOPContext* value);
  [[nodiscard]] virtual TOPProvider* GetProvider() const;
  [[nodiscard]] TOPProvider* Provider() const { return GetProvider(); }
  [[nodiscard]] virtual TOPObject* GetParentObj() const;
  [[nodiscard]] TOPObject* ParentObj() const { return GetParentObj(); }
  [[nodiscard]] virtual TOPObject* GetGlobalObj() const;
  [[nodiscard]] TOPObject* GlobalObj() const { return GetGlobalObj(); }
  [[nodiscard]] TOPObjectBase* GetSpecialParent(const TOPClass& cls) const;
  [[nodiscard]] int MaxEnumerationElements() const;

  // Children (a chain of TOPObject through PrevSibling / NextSibling)
  // Loads the children from the provider when they are not loaded yet; nothing for classes that
  // load otherwise (lists load with Load). Every walk over the children starts with it.
  virtual void EnsureChildrenLoaded() {}
  [[nodiscard]] virtual TOPObject* GetFirstChild();
  [[nodiscard]] TOPObject* FirstChild() { return GetFirstChild(); }
  [[nodiscard]] virtual bool GetHasChildren();
  [[nodiscard]] virtual TOPObject* GetFirstChildIfLoaded() const { return nullptr; }
  [[nodiscard]] virtual TOPObject* GetLastChildIfLoaded() const { return nullptr; }
  [[nodiscard]] int Count();
  [[nodiscard]] int IndexOf(const TOPObjectBase* obj);
  [[nodiscard]] TOPObject* GetItems(int index);
  [[nodiscard]] TOPObject* LastChild();
  [[nodiscard]] bool IsFirstChildAssigned() const { return GetFirstChildIfLoaded() != nullptr; }
  void Clear();

  // Sub-objects (sub-lists and owned single objects), reported one index at a time.
  virtual bool EnumSubs(int index, TOPObjectBase*& child, bool must_allocate);
  virtual bool EnumSubNames(int index, QString& name);
  bool GetNamedInParent(QString& name) const;
  // The sub-list held in `holder`, created with this object as parent on first use.
  template <class L>
  L* GetSubList(L*& holder) {
    if (!holder) holder = static_cast<L*>(L::ClassType().Create(this, Context()));
    return holder;
  }
  template <class L>
  L* GetLoadedSubList(L*& holder);

  // Observers
  void AddLink(TOPLink* link);
  bool RemoveLink(TOPLink* link);
  [[nodiscard]] bool IsLinked() const { return FLink != nullptr; }
  void NotifyLinks(TOPLinkNotify kind, void* data = nullptr);
  void EnumLinks(const TEnumLinksFunc& func) const;
  void EnumLinks(const TOPLink::TEnumLinksFunc& func) const;
  TOPObjectBase* FindOptData(const TOPClass& cls, bool force_create, bool inherited_allowed);
  virtual void ObjectNotify(TOPObjectNotify kind);

  // Enumeration
  void EnumItems(const TEnumItemProc& item_start, bool enum_unallocated = false);
  void EnumItems(const TEnumItemProc& item_start, const TEnumItemProc& item_end, bool enum_unallocated);
  bool EnumRecursiv(const TOPObjEnumProc& proc);

  // Deletion: removes the object (and its children) and frees it.
  void Delete(const TOPDeleteEvent& on_delete = {});
  void DeleteChildren(const TOPDeleteEvent& on_delete = {});
  virtual void DeleteWithChildren(const TOPDeleteEvent& on_delete);
  virtual void DoDelete(const TOPDeleteEvent& on_delete);

  // Lookup: `fields` separated by ";", `values` one value or a list with one per field.
  [[nodiscard]] TOPObject* Locate(const QString& fields, const QVariant& values, TOPLocateOptions options = {},
                                  TOPObject* start_from = nullptr);
  bool Locate(const QString& fields, const QVariant& values, TOPLocateOptions options, TOPObject* start_from,
              TOPObject*& result);

  // Sorting
  virtual std::shared_ptr<class TOPObjSortComparer> GetSortComparer() const { return nullptr; }
  virtual void Sort() {}
  virtual void Sort(const std::function<int(TOPObject*, TOPObject*)>& cmp) { (void)cmp; }
  TOPNextSortIDResult ReSortSortID(TOPObject* item_except = nullptr);
  void MarkParentsChildModified();

  // Hooks
  virtual void CheckWritable() {}
  virtual void ItemRemoved(TOPObjectBase* child);
  virtual void ItemAdded(TOPObjectBase* child);
  virtual void RemoveItem(TOPObjectBase* child);
  virtual void InsertItem(TOPObjectBase* child);
  virtual void BeforeLoad() {}
  virtual void AfterLoad() {}
  virtual void FreeChildren();
  virtual void ChildModified() {}

 protected:
  explicit TOPObjectBase(TOPContext* context) : FContext(context) {}
  TOPObjectBase(TOPContext* context, const TOPClass&) : FContext(context) {}
  virtual ~TOPObjectBase();
  void SortChildren(TOPObject*& head, TOPObject*& tail);
  void SortChain(TOPObject*& head, TOPObject*& tail, const std::function<int(TOPObject*, TOPObject*)>& cmp);
  // Chain helpers for lists and trees.
  void ChainAppend(TOPObject*& head, TOPObject*& tail, TOPObject* obj);
  void ChainUnlink(TOPObject*& head, TOPObject*& tail, TOPObject* obj);
  void ChainInsertBefore(TOPObject*& head, TOPObject*& tail, TOPObject* obj, TOPObject* next);
  void SetParentField(TOPObjectBase* parent) { FParent = parent; }
  void AdoptOwned(TOPObjectBase* child);
  void ForgetOwned(TOPObjectBase* child);
  // Head and tail of the child chain of a list or tree object; false for other objects.
  virtual bool ChainRefs(TOPObject**& head, TOPObject**& tail) {
    (void)head;
    (void)tail;
    return false;
  }

  friend class TOPLink;
  friend class TOPObject;
  friend class TOPObjList;
  friend class TOPObjHier;
  friend struct TOPDeleter;
  friend void persistence::internal::SetPooledSize(TOPObjectBase* obj, size_t size);

 private:
  uint16_t FFlags = 0;
  uint32_t FBlockSize = 0;  // size of the pooled block holding the object, 0 when not pooled
  TLink* FLink = nullptr;
  TOPObjectBase* FParent = nullptr;
  // Children outside a sibling chain (sub-lists, owned single objects); freed with the parent.
  std::vector<TOPObjectBase*>* FOwned = nullptr;

 protected:
  TOPContext* FContext;
};

inline void TOPDeleter::operator()(TOPObjectBase* obj) const { obj->Free(); }

// ---------------------------------------------------------------------------------------------
// Persistent record object.

class TOPObject : public TOPObjectBase {
 public:
  static const TOPClass& ClassType();
  [[nodiscard]] const TOPClass& ClassInfo() const override { return ClassType(); }

  [[nodiscard]] TOPObject* AsObject() override { return this; }
  [[nodiscard]] const TOPObjectInfos& ObjectInfos() const { return *FInfos; }
  [[nodiscard]] QString TableName() const;

  // Flags
  [[nodiscard]] bool IsModified() const { return GetIsFlagSet(fModified); }
  void SetIsModified(bool v) { SetIsFlagSet(fModified, v); }
  [[nodiscard]] bool IsChildModified() const { return GetIsFlagSet(fChildModified); }
  void SetIsChildModified(bool v) { SetIsFlagSet(fChildModified, v); }
  [[nodiscard]] bool IsNew() const { return GetIsFlagSet(fIsNew); }
  void SetIsNew(bool v) { SetIsFlagSet(fIsNew, v); }
  [[nodiscard]] bool IsLocked() const { return GetIsFlagSet(fIsLocked); }
  [[nodiscard]] bool IsReadOnly() const { return GetIsFlagSet(fReadOnly); }
  void SetIsReadOnly(bool v) { SetIsFlagSet(fReadOnly, v); }

  // Siblings (O(1))
  [[nodiscard]] TOPObject* PrevSibling() const { return FPrevSibling; }
  [[nodiscard]] TOPObject* NextSibling() const { return FNextSibling; }
  [[nodiscard]] virtual TOPObject* GetNext();
  [[nodiscard]] virtual TOPObject* GetPrevious();
  [[nodiscard]] TOPObject* Next() { return GetNext(); }
  [[nodiscard]] TOPObject* Previous() { return GetPrevious(); }
  [[nodiscard]] int Index() const;

  // Field access
  [[nodiscard]] int FieldCount() const;
  [[nodiscard]] TOPField GetFieldByIdx(int index);             // nil handle when out of range
  [[nodiscard]] TOPField GetFieldByName(const QString& name);  // case-insensitive; nil handle when absent
  // Raises EOPFieldInfoNotFound "FieldInfo "%s" not found." when the class has no such field.
  [[nodiscard]] TOPField FieldByName(const QString& name);
  [[nodiscard]] std::vector<TOPField> GetFields(const QStringList& names);
  [[nodiscard]] std::vector<TOPField> GetFieldsDataKind(TOPFieldDataKind kind);
  [[nodiscard]] std::vector<TOPField> GetFieldsGroup(int group);
  [[nodiscard]] std::vector<TOPField> GetFieldsUnloadedGroup(int group);
  [[nodiscard]] std::vector<TOPField> FieldsModified();
  void ForEachField(const std::function<bool(TOPField&)>& proc);
  [[nodiscard]] QString FieldsAsString();
  [[nodiscard]] QVariant GetFieldValues(const QString& names);
  [[nodiscard]] bool Matches(const QString& fields, const QVariant& values, TOPLocateOptions options);
  virtual bool GetDisplayLabel(const TOPFieldInfo& info, QString& label) const;
  [[nodiscard]] QString GetDisplayLabel(const QString& name) const;

  // Edit cycle
  void CheckWritable() override;
  virtual void Edit();
  virtual void Post();
  void Cancel();
  void Refresh();
  void ReloadFields();
  void UnLoadFields(bool include_id);
  void FetchAllData();
  virtual void LoadField(TOPField& field);
  virtual void InitNewField(TOPField& field) { (void)field; }

  // Change protocol and calculated fields
  virtual void FieldChanged(TOPField* field);
  virtual void Calculate();
  void ReCalc() { Calculate(); }
  virtual void CalcFieldData(TOPField& field) { (void)field; }
  virtual void WritePermeableField(TOPField& field) { (void)field; }

  // Display texts and decimals
  virtual void SetFieldText(TOPField& field, const QString& text);
  virtual void GetFieldText(const TOPField& field, bool display, QString& text);
  virtual bool GetFieldDecs(const TOPField& field, TOPDecs& decs);
  virtual bool GetFieldCurrFmt(const TOPField& field, TCurrencyFormat& fmt);
  bool RoundFieldCurrency(const TOPField& field, Currency& value);
  bool RoundFieldFloat(const TOPField& field, double& value);

  // References and new objects
  virtual void InitNew();
  void ForceInitNew() { InitNew(); }
  virtual bool InitReference(bool force);
  void ForceInitReference() { InitReference(true); }
  virtual bool InitReferenceFields(TOPObject* parent_obj, TOPObject* global_obj, bool force);
  bool CopyReferenceFields(TOPObject* source, TOPFieldDataKind source_kind, bool force, TOPFieldDataKind own_kind);
  void StampCreated(TOPField date_field, TOPField user_field);
  void StampChanged(TOPField date_field, TOPField user_field);

  // Copies
  [[nodiscard]] TOPPtr<TOPObject> Clone();
  virtual void MakeNew(bool childs_too);
  TOPObject* DoubleObj(bool childs_too);
  virtual void AfterDouble(TOPObject* copy) { (void)copy; }
  void Detach();

  // Posting trees
  void PostWithOwnObjects();
  void PostWithChilds();
  void PostOwnObjects();
  void PostChilds();

  virtual void DoBeforePost() { InitReference(false); }
  virtual void DoAfterPost(bool new_or_modified) { (void)new_or_modified; }
  virtual void DoRefresh() { ReloadFields(); }
  // Called by a back end, on an object made for the call, after it added the columns `new_fields` to
  // the stored table of the class, so the class can fill them from older columns. Nothing in the base.
  virtual void DBObjFieldsNew(TOPProvider* provider, const QStringList& new_fields) {
    (void)provider;
    (void)new_fields;
  }

  // Sort values and moves
  [[nodiscard]] TOPField SortField();
  [[nodiscard]] virtual bool GetIsSortingNeeded() { return false; }
  bool MoveDirect(TOPObject* next_sibling, TOPObjectBase* parent);
  TOPNextSortIDResult Move(TOPObject* next_sibling, TOPObjectBase* parent, bool db_operations);
  TOPNextSortIDResult Move(int move_by, bool resort, bool db_operations);
  TOPNextSortIDResult Move(bool up, bool db_operations) { return Move(up ? -1 : 1, true, db_operations); }
  [[nodiscard]] bool IsSortChanged();
  [[nodiscard]] static std::shared_ptr<TOPObjSortComparer> GetComparer(const TOPClass& cls);

 protected:
  TOPObject(TOPContext* context, const TOPClass& cls);
  ~TOPObject() override;

  // The field at own index `k` of the class `declaring` (used by OP_FIELD accessors).
  template <class F>
  F OpOwnField(const TOPClass& declaring, int k) const {
    return F(const_cast<TOPObject*>(this), FInfos->BlockStart(declaring.Depth()) + k);
  }

 private:
  friend class TOPField;
  friend class TOPObjectBase;
  friend class TOPObjList;
  friend class TOPObjHier;
  void FreeSlots();

  const TOPObjectInfos* FInfos;
  // One block: the value slots (8 bytes, or 4 for 32-bit and smaller integers) at the byte offsets
  // the metadata gives, then one flag byte per field.
  unsigned char* FSlots;
  TOPObject* FPrevSibling = nullptr;
  TOPObject* FNextSibling = nullptr;
};

inline const TOPFieldInfo& TOPField::Info() const {
  if (!FParent) NoField();
  return FParent->FInfos->GetItem(FIndex);
}

inline uint8_t& TOPField::Flags() const {
  if (!FParent) NoField();
  return FParent->FSlots[FParent->FInfos->FFlagsOffset + FIndex];
}

// The reads every computation makes, inline: a numeric field whose value is present answers from
// its slot without a call.
namespace persistence::internal {
constexpr bool IsIntType(TOPFieldDataType t) { return t == fdtInteger || t == fdtSmallInt || t == fdtBool; }
constexpr bool IsDateType(TOPFieldDataType t) { return t == fdtDateTime || t == fdtDate || t == fdtTime; }
constexpr bool IsNumericType(TOPFieldDataType t) {
  return IsIntType(t) || t == fdtInt64 || t == fdtFloat || t == fdtCurrency || IsDateType(t);
}
}  // namespace persistence::internal

inline void TOPField::EnsureLoaded() const {
  const uint8_t f = Flags();
  if ((f & (1u << ffLoading)) == 0 && ((f & (1u << ffLoaded)) == 0 || IsPermeable())) CheckLoaded();
}

inline uint64_t TOPField::NumBits() const {
  const TOPFieldInfo& info = Info();
  const unsigned char* at = FParent->FSlots + info.Offset();
  if (persistence::internal::IsIntType(info.DataType())) {
    int32_t v;
    std::memcpy(&v, at, sizeof v);
    return static_cast<uint64_t>(static_cast<int64_t>(v));
  }
  uint64_t v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

inline int TOPField::PresentFlags(const TOPFieldInfo& info) const {
  const uint8_t f = FParent->FSlots[FParent->FInfos->FFlagsOffset + FIndex];
  if ((f & (1u << ffLoading)) != 0 || ((f & (1u << ffLoaded)) != 0 && info.DataKind() != fdkPermeable)) return f;
  return -1;
}

inline bool TOPField::IsNull() const {
  const TOPFieldInfo& info = Info();
  if (!persistence::internal::IsNumericType(info.DataType())) return IsNullOther();
  if (const int f = PresentFlags(info); f >= 0) [[likely]]
    return (f >> ffNull) & 1;
  CheckLoaded();
  return GetIsFlagSet(ffNull);
}

inline int32_t TOPField::AsInteger() const {
  const TOPFieldDataType t = Info().DataType();
  if (persistence::internal::IsIntType(t) || t == fdtInt64)
    return IsNull() ? 0 : static_cast<int32_t>(static_cast<int64_t>(NumBits()));
  return AsIntegerConverted();
}

inline int64_t TOPField::AsLargeInt() const {
  const TOPFieldDataType t = Info().DataType();
  if (persistence::internal::IsIntType(t) || t == fdtInt64) return IsNull() ? 0 : static_cast<int64_t>(NumBits());
  return AsLargeIntConverted();
}

inline double TOPField::AsFloat() const {
  if (Info().DataType() == fdtFloat) return IsNull() ? 0.0 : std::bit_cast<double>(NumBits());
  return AsFloatConverted();
}

inline Currency TOPField::AsCurrency() const {
  if (Info().DataType() == fdtCurrency)
    return IsNull() ? Currency() : Currency::FromRaw(static_cast<int64_t>(NumBits()));
  return AsCurrencyConverted();
}

inline std::optional<int32_t> TOPField::NullableInteger() const {
  const TOPFieldInfo& info = Info();
  if (persistence::internal::IsIntType(info.DataType())) {
    if (const int f = PresentFlags(info); f >= 0) [[likely]] {
      if ((f >> ffNull) & 1) return std::nullopt;
      int32_t v;
      std::memcpy(&v, FParent->FSlots + info.Offset(), sizeof v);
      return v;
    }
  }
  if (IsNull()) return std::nullopt;
  return AsInteger();
}

inline std::optional<double> TOPField::NullableFloat() const {
  const TOPFieldInfo& info = Info();
  if (info.DataType() == fdtFloat) {
    if (const int f = PresentFlags(info); f >= 0) [[likely]] {
      if ((f >> ffNull) & 1) return std::nullopt;
      double v;
      std::memcpy(&v, FParent->FSlots + info.Offset(), sizeof v);
      return v;
    }
  }
  if (IsNull()) return std::nullopt;
  return AsFloat();
}

inline std::optional<Currency> TOPField::NullableCurrency() const {
  const TOPFieldInfo& info = Info();
  if (info.DataType() == fdtCurrency) {
    if (const int f = PresentFlags(info); f >= 0) [[likely]] {
      if ((f >> ffNull) & 1) return std::nullopt;
      int64_t v;
      std::memcpy(&v, FParent->FSlots + info.Offset(), sizeof v);
      return Currency::FromRaw(v);
    }
  }
  if (IsNull()) return std::nullopt;
  return AsCurrency();
}

// Next sort value between two neighbours (either may be nullptr).
TOPNextSortIDResult NextSortID(TOPObject* obj, TOPObject* prev, TOPObject* next);
[[nodiscard]] int64_t SortIDStep(TOPFieldDataType type);

// ---------------------------------------------------------------------------------------------
// Tree object.

class TOPObjHier : public TOPObject {
 public:
  static const TOPClass& ClassType();
  [[nodiscard]] const TOPClass& ClassInfo() const override { return ClassType(); }

  [[nodiscard]] TOPObjHier* AsHier() override { return this; }
  // Marked as having children but none linked yet: asks the provider for them.
  void EnsureChildrenLoaded() override;
  [[nodiscard]] TOPObject* GetFirstChild() override;
  [[nodiscard]] bool GetHasChildren() override;
  [[nodiscard]] bool HasChildren() { return GetHasChildren(); }
  void SetHasChildren(bool value) { SetIsFlagSet(fHasChildren, value); }
  [[nodiscard]] TOPObject* GetFirstChildIfLoaded() const override { return FFirstChild; }
  [[nodiscard]] TOPObject* GetLastChildIfLoaded() const override { return FLastChild; }
  [[nodiscard]] bool ItemsInitialized() const { return FFirstChild || !GetIsFlagSet(fHasChildren); }
  [[nodiscard]] TOPObjHier* ParentItem() const;
  [[nodiscard]] TOPObject* GetParentObj() const override { return ParentItem(); }
  [[nodiscard]] TOPObjHier* Root();
  [[nodiscard]] int Level() const;
  [[nodiscard]] std::vector<TOPObjHier*> Ancestors() const;
  [[nodiscard]] bool GetIsAncestorFrom(const TOPObjHier* descendant) const;
  [[nodiscard]] int TotalCount();
  [[nodiscard]] TOPObject* GetNext() override;
  [[nodiscard]] TOPObject* GetPrevious() override;
  [[nodiscard]] QStringList FieldsOverride() const;

  TOPObjHier* Add() { return Insert(nullptr); }
  TOPObjHier* Insert(TOPObject* next_item);
  TOPObjHier* AddLoading();

  void InsertItem(TOPObjectBase* child) override;
  void RemoveItem(TOPObjectBase* child) override;
  void SetContext(TOPContext* value) override;
  void FreeChildren() override;
  void Sort() override;
  void Sort(const std::function<int(TOPObject*, TOPObject*)>& cmp) override;

 protected:
  TOPObjHier(TOPContext* context, const TOPClass& cls) : TOPObject(context, cls) {}
  bool ChainRefs(TOPObject**& head, TOPObject**& tail) override {
    head = &FFirstChild;
    tail = &FLastChild;
    return true;
  }

 private:
  friend class TOPObject;
  TOPObject* FFirstChild = nullptr;
  TOPObject* FLastChild = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Lists.

class TOPObjList : public TOPObjectBase {
 public:
  static const TOPClass& ClassType();
  [[nodiscard]] const TOPClass& ClassInfo() const override { return ClassType(); }
  explicit TOPObjList(TOPContext* context, const TOPClass* object_class = nullptr)
      : TOPObjectBase(context), FPersistObjectClass(object_class) {}

  [[nodiscard]] TOPObjList* AsList() override { return this; }
  [[nodiscard]] const TOPClass* PersistObjectClass() const { return FPersistObjectClass; }
  [[nodiscard]] TOPObject* GetFirstChild() override { return FFirstChild; }
  [[nodiscard]] TOPObject* GetFirstChildIfLoaded() const override { return FFirstChild; }
  [[nodiscard]] TOPObject* GetLastChildIfLoaded() const override { return FLastChild; }

  TOPObject* Add() { return Insert(nullptr); }
  TOPObject* Insert(TOPObject* next_item);
  TOPObject* AddLoading();

  // Loading: under the null provider nothing is delivered, so Load empties the list and
  // answers 0; callers must not reload a list that a reader filled. Every load answers the number
  // of objects the provider delivered; without a provider the loads answer 0 and keep the list as
  // it is, except Load(filter_obj, op), which empties it first in any case.
  int Load();  // with the default filter
  int Load(const IOPFilterPtr& filter);
  // Loads the stored objects whose loaded data fields equal those of `filter_obj` (nullptr: all
  // objects of the element class). Raises EOPInvalidFilterClass when `filter_obj` is not of the
  // element class, or when there is neither an example object nor an element class.
  int Load(TOPObject* filter_obj, TOPFilterOperator op = foAnd);
  virtual int IntLoad();
  int LoadAdd();  // with the default filter
  int LoadAdd(TOPObject* filter_obj, TOPFilterOperator op = foAnd);
  int LoadAdd(const IOPFilterPtr& filter);
  // The filter a plain Load uses: the roots of a tree class (within the global object), the
  // objects referring to the owning object, or nullptr when the list has neither.
  [[nodiscard]] virtual IOPFilterPtr GetDefFilter();
  [[nodiscard]] IOPFilterPtr DefFilter() { return GetDefFilter(); }
  // The filter of the last load; nullptr before the first.
  [[nodiscard]] const IOPFilterPtr& Filter() const { return FFilter; }
  void SetFilter(IOPFilterPtr filter);

  // The fields a load reads, handed to every default filter; empty means all fields.
  [[nodiscard]] const QStringList& FieldsOverride() const { return FFieldsOverride; }
  void SetFieldsOverride(const QStringList& names) { FFieldsOverride = names; }
  [[nodiscard]] const std::vector<TOPSortRec>& SortRecs() const { return FSortRecs; }
  void SetSortRecs(std::vector<TOPSortRec> recs) { FSortRecs = std::move(recs); }
  [[nodiscard]] QString SortStr() const;
  void SetSortStr(const QString& text);
  [[nodiscard]] QString SortFields() const;
  [[nodiscard]] bool IsDifferentSort() const { return !FSortRecs.empty(); }
  std::shared_ptr<TOPObjSortComparer> GetSortComparer() const override;
  void Sort() override;
  void Sort(const std::function<int(TOPObject*, TOPObject*)>& cmp) override;

  void InsertItem(TOPObjectBase* child) override;
  void RemoveItem(TOPObjectBase* child) override;

 protected:
  bool ChainRefs(TOPObject**& head, TOPObject**& tail) override {
    head = &FFirstChild;
    tail = &FLastChild;
    return true;
  }
  // For list classes declared with OP_CLASS: the element class comes from their OPListOf declaration.
  TOPObjList(TOPContext* context, const TOPClass& cls);
  const TOPClass* FPersistObjectClass;

 private:
  TOPObject* FFirstChild = nullptr;
  TOPObject* FLastChild = nullptr;
  IOPFilterPtr FFilter;
  QStringList FFieldsOverride;
  std::vector<TOPSortRec> FSortRecs;
};

class TOPObjListUni : public TOPObjList {
 public:
  static const TOPClass& ClassType();
  [[nodiscard]] const TOPClass& ClassInfo() const override { return ClassType(); }
  explicit TOPObjListUni(TOPContext* context) : TOPObjList(context, nullptr) {}
  // Raises EOPAccessError "Error %s setting ObjectClass again is not possible." when another class
  // is set on a list that holds objects.
  void SetPersistObjectClass(const TOPClass* cls);
};

template <class L>
L* TOPObjectBase::GetLoadedSubList(L*& holder) {
  if (!holder) {
    holder = static_cast<L*>(L::ClassType().Create(this, Context()));
    holder->Load();
  }
  return holder;
}

class TOPContextSection : public TOPObjectBase {
 public:
  static const TOPClass& ClassType();
  [[nodiscard]] const TOPClass& ClassInfo() const override { return ClassType(); }
  explicit TOPContextSection(TOPContext* context) : TOPObjectBase(context) {}

 protected:
  TOPContextSection(TOPContext* context, const TOPClass&) : TOPObjectBase(context) {}
};

// ---------------------------------------------------------------------------------------------
// Comparers and the object store.

// Negative, 0 or positive; null sorts first.
[[nodiscard]] int CompareFieldValues(const TOPField& left, const TOPField& right, bool case_insensitive);

class TOPObjSortComparer {
 public:
  explicit TOPObjSortComparer(const TOPClass& cls);  // main sort index of the class
  // Raises EOPFieldInfoNotFound for a name the class does not have.
  TOPObjSortComparer(const TOPClass& cls, const std::vector<TOPSortEntry>& entries);
  virtual ~TOPObjSortComparer() = default;
  [[nodiscard]] virtual int Compare(TOPObject* left, TOPObject* right) const;

 private:
  TOPSortRec FSR;
  std::vector<const TOPFieldInfo*> FIDs;
};

class TOPFieldsLocateComparer {
 public:
  struct TMatchRec {
    const TOPFieldInfo* Field = nullptr;
    QVariant Value;
    bool IsNull = false;
    bool IsString = false;
    QString sValue;
    TOPLocateOptions Options;
    void Init(const TOPFieldInfo* field, const QVariant& value, TOPLocateOptions options);
    [[nodiscard]] bool Matches(TOPObject* instance) const;
  };
  // A name the class does not have raises EOPFieldInfoNotFound.
  TOPFieldsLocateComparer(const TOPClass& cls, const QString& fields, const QVariant& values, TOPLocateOptions options);
  [[nodiscard]] bool Match(TOPObject* obj) const;

 private:
  std::vector<TMatchRec> FMatches;
};

// A list of objects that forgets an object when it is destroyed.
class TOPObjStore {
 public:
  explicit TOPObjStore(TOPObjectBase* parent = nullptr, std::shared_ptr<TOPObjSortComparer> comparer = nullptr);
  ~TOPObjStore();
  TOPObjStore(const TOPObjStore&) = delete;
  TOPObjStore& operator=(const TOPObjStore&) = delete;

  void AddChilds(TOPObjectBase* obj);
  void Add(TOPObject* obj);
  void Remove(TOPObject* obj);  // detaches the store from the object; not freed
  void Clear();
  [[nodiscard]] int Count() const { return static_cast<int>(FItems.size()); }
  [[nodiscard]] TOPObject* operator[](int i) const { return FItems[i]; }
  [[nodiscard]] const std::vector<TOPObject*>& Items() const { return FItems; }
  [[nodiscard]] int IndexOf(const TOPObject* obj) const;
  void Sort();
  [[nodiscard]] const TOPClass* OPClass() const;
  void SetOPClass(const TOPClass* cls) { FOPClass = cls; }
  [[nodiscard]] TOPObject* Locate(const QString& fields, const QVariant& values, TOPLocateOptions options,
                                  TOPObject* start_from = nullptr) const;
  std::function<void(TOPObjStore*)> OnDestroy;

 private:
  std::vector<TOPObject*> FItems;
  std::shared_ptr<TOPObjSortComparer> FComparer;
  TOPLinkDelegate FLink;
  const TOPClass* FOPClass = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Context and providers.

class TOPContext : public TOPObjectBase {
 public:
  static const TOPClass& ClassType();
  [[nodiscard]] const TOPClass& ClassInfo() const override { return ClassType(); }

  // A new context of the same class; the caller owns it.
  [[nodiscard]] virtual TOPPtr<TOPContext> Clone() const = 0;
  // Idle contexts for reuse. PoolGetContext hands out a pooled context or a clone (the caller owns
  // it until PoolPutContextBack); putting one back empties it, rolls its open transactions back and
  // trims the pool to PoolMax (and, with PoolMaxMS set, drops contexts idle longer, keeping PoolMin).
  [[nodiscard]] TOPContext* PoolGetContext();
  void PoolPutContextBack(TOPContext* ctx);
  [[nodiscard]] uint8_t PoolMax() const { return FPoolMax; }
  void SetPoolMax(uint8_t value) { FPoolMax = value < FPoolMin ? FPoolMin : value; }
  [[nodiscard]] uint8_t PoolMin() const { return FPoolMin; }
  void SetPoolMin(uint8_t value) { FPoolMin = value > FPoolMax ? FPoolMax : value; }
  [[nodiscard]] uint32_t PoolMaxMS() const { return FPoolMaxMS; }
  void SetPoolMaxMS(uint32_t value) { FPoolMaxMS = value; }
  [[nodiscard]] int PoolCount() const;
  void FreeChildren() override;

  [[nodiscard]] TOPProvider* GetProvider() const override { return FProvider.get(); }
  void SetContext(TOPContext*) override {}
  [[nodiscard]] virtual QString GetUserName() const = 0;
  [[nodiscard]] virtual QString GetDBVersion() const = 0;
  [[nodiscard]] virtual QString GetDBID() const = 0;
  [[nodiscard]] QString UserName() const { return GetUserName(); }
  // The installation's folder set, for services that keep files beside the data (record locks);
  // nullptr for a context without one, as every context of this program is. Borrowed from the context.
  [[nodiscard]] virtual const TZVBPath* GetFolderSet() const { return nullptr; }
  // The users of the database (with inactive ones when asked); empty in the base.
  [[nodiscard]] virtual QStringList GetUserList(bool inactive_too) const {
    (void)inactive_too;
    return {};
  }
  // The provider becomes the context's; a former provider is freed.
  void SetProvider(std::unique_ptr<TOPProvider> provider);
  std::unique_ptr<TOPProvider> TakeProvider();

 protected:
  TOPContext();
  ~TOPContext() override;

 private:
  struct TPoolRec {
    TOPContext* Context;
    TDateTime LastAccess;
  };
  mutable std::mutex FPoolLock;  // guards FPool
  std::vector<TPoolRec> FPool;   // owned
  uint8_t FPoolMax = 0;
  uint32_t FPoolMaxMS = 0;
  uint8_t FPoolMin = 0;
  std::unique_ptr<TOPProvider> FProvider;
};

class TOPContextNull : public TOPContext {
 public:
  static const TOPClass& ClassType();
  [[nodiscard]] const TOPClass& ClassInfo() const override { return ClassType(); }
  // A context without database with its own TOPNullProvider. The caller owns it (TOPPtr).
  static TOPPtr<TOPContextNull> Create();
  [[nodiscard]] TOPPtr<TOPContext> Clone() const override;
  [[nodiscard]] QString GetUserName() const override { return {}; }
  [[nodiscard]] QString GetDBVersion() const override { return {}; }
  [[nodiscard]] QString GetDBID() const override { return {}; }

 protected:
  TOPContextNull();
  ~TOPContextNull() override;
};

// The query syntax of a back end.
struct TScriptDescr {
  QString QuoteChar;
  QString QuotePrefix;
  QString QuoteSuffix;
  QString WildCardAll;
  QString WildCardOne;
  QStringList KeyWords;
};

class TOPProvider {
 public:
  enum TUUIDType : uint8_t { utMinimum, utMinus, utBracketsMinus };
  enum TOPScriptPart : uint8_t { ospSelect, ospDelete, ospCount, ospFilter, ospOrder };
  using TOPScriptParts = TOPSet<TOPScriptPart>;
  // Called for every stored object an enumeration finds; setting `stop` ends the enumeration.
  using TOPObjEnumEvent = std::function<void(TOPObject* obj, bool& stop)>;

  explicit TOPProvider(TOPContext* context) : FContext(context) {}
  virtual ~TOPProvider() = default;
  TOPProvider(const TOPProvider&) = delete;
  TOPProvider& operator=(const TOPProvider&) = delete;

  [[nodiscard]] TOPContext* Context() const { return FContext; }
  virtual void StoreObject(TOPObject* obj) { (void)obj; }
  virtual int LoadChildren(TOPObject* obj) {
    (void)obj;
    return 0;
  }
  virtual bool LoadFields(TOPObject* obj, int group) {
    (void)obj;
    (void)group;
    return true;
  }
  // Adds the stored objects that `filter` selects (nullptr: all) to `list`; the count delivered.
  virtual int LoadList(TOPObjList* list, const IOPFilterPtr& filter) {
    (void)list;
    (void)filter;
    return 0;
  }
  [[nodiscard]] virtual QChar GetDataQuoteChar() const { return u'\''; }
  virtual void LockObject(TOPObject* obj) { (void)obj; }
  virtual void UnlockObject(TOPObject* obj, bool deleting) {
    (void)obj;
    (void)deleting;
  }
  [[nodiscard]] virtual bool GetCanRefresh() const { return false; }
  [[nodiscard]] virtual bool GetConnected() const { return false; }
  [[nodiscard]] virtual bool GetIsAnsiStrFieldIsUTF8() const { return false; }
  [[nodiscard]] virtual bool GetIsInTransaction() const { return false; }
  virtual void DeleteObject(TOPObject* obj) { (void)obj; }
  [[nodiscard]] virtual int GetMaxEnumerationElements() const { return 65535; }
  virtual void TransactionStart() {}
  virtual void TransactionCommit() {}
  virtual void TransactionRollback() {}
  [[nodiscard]] virtual int GetTransactionCount() const { return 0; }
  // Commits every open transaction, except inside a TransactionUpdateBegin/End bracket.
  virtual void TransactionCommitAll();
  void TransactionUpdateBegin() { ++FTransactionUpdate; }
  void TransactionUpdateEnd() { --FTransactionUpdate; }
  [[nodiscard]] virtual bool GetIsQueryAble() const { return false; }
  virtual void OpenConnection() {}
  virtual void CloseConnection() {}
  // Generator values and stored tables of a class: a back end without database has none.
  virtual bool GetLastGeneratorValue(const TOPClass& cls, QString& value) {
    (void)cls;
    value.clear();
    return false;
  }
  virtual bool SetLastGeneratorValue(const TOPClass& cls, const QString& value) {
    (void)cls;
    (void)value;
    return false;
  }
  [[nodiscard]] virtual bool ObjectContainerExists(const TOPClass& cls) {
    (void)cls;
    return false;
  }
  // Drops stored columns of a class, or renames them (pairs of new and former name).
  virtual void RemoveColumns(const TOPClass& cls, const QStringList& columns) {
    (void)cls;
    (void)columns;
  }
  virtual void UpdateColumns(const TOPClass& cls, const std::vector<std::pair<QString, QString>>& column_pairs) {
    (void)cls;
    (void)column_pairs;
  }
  virtual void GetUniqueID(TOPField& field);
  [[nodiscard]] virtual QString GetTableName(const QString& table_name) const { return FTablePrefix + table_name; }
  [[nodiscard]] QString GetTableName(const TOPClass& cls) const;
  [[nodiscard]] virtual QString GetFieldName(const QString& field_name, bool use_quotes) const {
    (void)use_quotes;
    return field_name;
  }
  [[nodiscard]] virtual uint32_t GetUTF8StrFieldSize(const TOPField& field) const;
  // All members empty and false in the base.
  virtual bool GetQueryDescriptor(TScriptDescr& descr) const {
    descr = {};
    return false;
  }
  // Filter operations. A null filter selects every stored object. The base back end stores
  // nothing: it deletes nothing, counts 0, finds nothing and enumerates nothing.
  virtual void Delete(const IOPFilterPtr& filter) { (void)filter; }
  // Deletes the stored objects whose loaded data fields equal those of `example`.
  virtual void Delete(TOPObject& example, TOPFilterOperator op);
  [[nodiscard]] virtual int ObjCount(const IOPFilterPtr& filter) {
    (void)filter;
    return 0;
  }
  [[nodiscard]] int ObjCount(TOPObject& example, TOPFilterOperator op);
  // ObjCount > 0, asked for at most one row; the filter's row limits are restored afterwards.
  [[nodiscard]] virtual bool Exists(const IOPFilterPtr& filter);
  [[nodiscard]] virtual bool Exists(TOPObject& example, TOPFilterOperator op);
  virtual void Enum(const TOPObjEnumEvent& proc, const IOPFilterPtr& filter) {
    (void)proc;
    (void)filter;
  }
  // Runs a statement of the back end and adds the objects it answers to `list`; the count.
  // The statement goes to the back end as it is: never build it from user input.
  virtual int QueryDirect(const QString& query, TOPObjList* list) {
    (void)query;
    (void)list;
    return 0;
  }
  // The statement parts the back end would run for `filter`; empty in the base.
  [[nodiscard]] virtual QString GetScript(const IOPFilterPtr& filter, TOPScriptParts parts) const {
    (void)filter;
    (void)parts;
    return {};
  }

  // A user search text with "*" and "?" in the back end's wildcards, optionally with a leading
  // and trailing "match anything"; ReConvertSearchStr turns it back for display.
  [[nodiscard]] QString ConvertSearchStr(const QString& search, bool& has_wild_cards, bool add_first_wild,
                                         bool add_last_wild) const;
  [[nodiscard]] QString ConvertSearchStr(const QString& search, bool add_first_wild, bool add_last_wild) const;
  [[nodiscard]] QString ReConvertSearchStr(const QString& search, bool add_first_wild, bool add_last_wild) const;

  // Gives every null ID field of `obj` (every one when forced) a new ID; true when an ID field
  // got one or was already modified.
  bool InitIDsNew(TOPObject* obj, bool force_overwrite);
  void RegisterPOClass(const std::vector<const TOPClass*>& classes, int32_t tag);
  [[nodiscard]] std::vector<const TOPClass*> OPClasses() const;
  void UnRegisterPOClass(const std::vector<const TOPClass*>& classes);
  [[nodiscard]] std::vector<const TOPClass*> GetOPClassesForTag(int32_t tag) const;

  [[nodiscard]] static QString CreateNewUUID(TUUIDType type);
  [[nodiscard]] static int GetUUIDLen(TUUIDType type);
  [[nodiscard]] static TUUIDType GetUUIDType(int length);
  [[nodiscard]] static QString GetUUIDToStr(const QUuid& guid, TUUIDType type);
  // Reads all three text forms; raises EConvertError for a text that is no GUID.
  [[nodiscard]] static QUuid GetUUIDStrToGuid(const QString& text);

  QString FTablePrefix;

 protected:
  mutable std::mutex FLock;

 private:
  TOPContext* FContext;
  struct TOPCrec {
    const TOPClass* OPC;
    int32_t Tag;
  };
  std::vector<TOPCrec> FOPClasses;
  int32_t FTransactionUpdate = 0;  // depth of TransactionUpdateBegin brackets
};

// The back end of this program: stores nothing, loads nothing, numbers new objects.
class TOPNullProvider : public TOPProvider {
 public:
  using TOPProvider::TOPProvider;
  void StoreObject(TOPObject* obj) override;
  [[nodiscard]] bool GetConnected() const override { return true; }
  // Integer IDs from one process-wide counter (first ID 1); other types as the base.
  void GetUniqueID(TOPField& field) override;
};

// ---------------------------------------------------------------------------------------------
// Declaration macros.
//
//   class TBQItem : public TOPObjHier {
//     OP_CLASS(TBQItem, TOPObjHier, OPTableInfo(u"Items"), OPIndexInfo(u"", {ikMainSort}))
//     OP_FIELD(TOPLargeIntField, FID, OPFieldInfoDataKind(fdkID))
//     OP_FIELD(TOPStringField, FName, OPFieldInfoSize(40))
//   };
//
// OP_CLASS declares the class reference, the constructor TBQItem(TOPContext*) and the static
// factory TBQItem::Create(parent, context). Each OP_FIELD declares an accessor `FName()` that
// answers the field's view; the field is stored under the member name without its first letter.
// At most 200 fields per class level.

namespace persistence::internal {
template <int K>
struct OpTag {};
struct OpNoTag {};
// A class-scope counter: each OP_FIELD finds the highest OpCounter overload declared so far.
template <int N>
struct OpRank : OpRank<N - 1> {};
template <>
struct OpRank<0> {};
template <int N>
struct OpCount {
  static constexpr int value = N;
};
constexpr int kOpMaxFields = 200;

template <class C, int K>
void CollectFields(std::vector<TOPFieldDecl>& out) {
  if constexpr (requires {
                  { C::OpDecl(OpTag<K>{}) } -> std::same_as<TOPFieldDecl>;
                }) {
    out.push_back(C::OpDecl(OpTag<K>{}));
    CollectFields<C, K + 1>(out);
  }
}

// Hands a preallocated slot block to the TOPObject constructor on this thread.
struct PendingBlock {
  unsigned char* data = nullptr;
  size_t size = 0;
};
PendingBlock& PendingSlotBlock();

template <class C>
TOPObjectBase* Construct(TOPContext* context) {
  if constexpr (std::is_abstract_v<C>) {
    (void)context;
    return nullptr;
  } else if constexpr (std::is_base_of_v<TOPObject, C>) {
    // The object and its slot block in one allocation.
    constexpr size_t head = (sizeof(C) + 15) / 16 * 16;
    const size_t block = static_cast<size_t>(C::ClassType().Infos()->FBlockBytes);
    const size_t total = (head + block + 15) / 16 * 16;
    void* mem = AllocRecord(total);
    PendingSlotBlock() = {static_cast<unsigned char*>(mem) + head, block};
    try {
      TOPObjectBase* obj = new (mem) C(context);
      SetPooledSize(obj, total);
      return obj;
    } catch (...) {
      PendingSlotBlock() = {};
      FreeRecord(mem, total);
      throw;
    }
  } else {
    return new C(context);
  }
}
}  // namespace persistence::internal

// ClassType() is one load once the class reference is built: every field accessor asks for it. The
// build (OpBuildClass) stays out of line; the pointer it publishes is constant-initialised, so no
// static constructor runs.
#define OP_CLASS(Class, Base, ...)                                                                   \
 private:                                                                                            \
  static inline std::atomic<const TOPClass*> OpClassRef{nullptr};                                    \
  [[gnu::noinline]] static const TOPClass& OpBuildClass() {                                          \
    static const TOPClass cls = [] {                                                                 \
      std::vector<TOPFieldDecl> fields;                                                              \
      ::persistence::internal::CollectFields<Class, 0>(fields);                                      \
      return TOPClass(u"" #Class, &Base::ClassType(), &::persistence::internal::Construct<Class>,    \
                      std::is_base_of_v<TOPObject, Class>, std::vector<TOPDeclaration>{__VA_ARGS__}, \
                      std::move(fields));                                                            \
    }();                                                                                             \
    OpClassRef.store(&cls, std::memory_order_release);                                               \
    return cls;                                                                                      \
  }                                                                                                  \
                                                                                                     \
 public:                                                                                             \
  using inherited = Base;                                                                            \
  static const TOPClass& ClassType() {                                                               \
    if (const TOPClass* cls = OpClassRef.load(std::memory_order_acquire)) [[likely]]                 \
      return *cls;                                                                                   \
    return OpBuildClass();                                                                           \
  }                                                                                                  \
  [[nodiscard]] const TOPClass& ClassInfo() const override { return ClassType(); }                   \
  /* Without a parent the caller owns the object; under a parent the parent does. */                 \
  [[nodiscard]] static ::TOPPtr<Class> Create(std::nullptr_t, TOPContext* context) {                 \
    return ::TOPPtr<Class>(static_cast<Class*>(ClassType().Create(nullptr, context).release()));     \
  }                                                                                                  \
  static Class* Create(TOPObjectBase* parent, TOPContext* context) {                                 \
    return static_cast<Class*>(ClassType().Create(parent, context));                                 \
  }                                                                                                  \
  explicit Class(TOPContext* context, const TOPClass& cls = ClassType()) : Base(context, cls) {}     \
  static void OpDecl(::persistence::internal::OpNoTag);                                              \
  static ::persistence::internal::OpCount<0> OpCounter(::persistence::internal::OpRank<0>);          \
                                                                                                     \
 private:

#define OP_FIELD(Type, Member, ...)                                                                         \
 public:                                                                                                    \
  static constexpr int kOpIdx_##Member =                                                                    \
      decltype(OpCounter(::persistence::internal::OpRank<::persistence::internal::kOpMaxFields>{}))::value; \
  static ::persistence::internal::OpCount<kOpIdx_##Member + 1> OpCounter(                                   \
      ::persistence::internal::OpRank<kOpIdx_##Member + 1>);                                                \
  static TOPFieldDecl OpDecl(::persistence::internal::OpTag<kOpIdx_##Member>) {                             \
    return TOPFieldDecl{u"" #Member, Type::ClassDataType(), std::vector<TOPDeclaration>{__VA_ARGS__}};      \
  }                                                                                                         \
  [[nodiscard]] Type Member() const { return OpOwnField<Type>(ClassType(), kOpIdx_##Member); }              \
                                                                                                            \
 private:

// OP_FIELD whose accessor only the class and its friends and descendants may call; the field is
// declared and stored like any other.
#define OP_FIELD_PROTECTED(Type, Member, ...)                                                               \
 public:                                                                                                    \
  static constexpr int kOpIdx_##Member =                                                                    \
      decltype(OpCounter(::persistence::internal::OpRank<::persistence::internal::kOpMaxFields>{}))::value; \
  static ::persistence::internal::OpCount<kOpIdx_##Member + 1> OpCounter(                                   \
      ::persistence::internal::OpRank<kOpIdx_##Member + 1>);                                                \
  static TOPFieldDecl OpDecl(::persistence::internal::OpTag<kOpIdx_##Member>) {                             \
    return TOPFieldDecl{u"" #Member, Type::ClassDataType(), std::vector<TOPDeclaration>{__VA_ARGS__}};      \
  }                                                                                                         \
                                                                                                            \
 protected:                                                                                                 \
  [[nodiscard]] Type Member() const { return OpOwnField<Type>(ClassType(), kOpIdx_##Member); }              \
                                                                                                            \
 private:
