// The suite's address book: addresses sorted into groups, their contact persons and free
// properties, saved queries, two read-only partial views of an address, and the matching of mail
// senders against the book. This program runs without a database, so every lookup here finds
// nothing and answers nil, false or an empty text; the callers fall back on their own data.
//
// Threading: main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include <QString>
#include <QStringList>

#include "foundation/Utils.StrFct.h"
#include "foundation/Utils.ZVBtypes.h"
#include "persistence/OP.Core.h"
#include "persistence/OP.Fields.h"
#include "persistence/OP.Tmp.h"

class TAddressObj;
class TAddress;
class TAddressList;
class TAddrContact;
class TAddrContactList;
class TAddrProp;
class TAddrPropList;
class TAddrPropName;
class TAddrPropNameList;
class TAddrPropValue;
class TAddrPropValueList;
class TAddrGroup;
class TAddrGroupList;
class TAddrQuery;
class TAddrQueryList;
class TAddrPartName;
class TAddrPartNAZCTT;
class TAddrPartNAZCTTList;

enum TAddrGroupKind : uint8_t { agkUnknown, agkMain, agkSubGroup };

using TAddressBase = TOPObjectTemplate<TAddress, TAddressList>;
using TAddressListBase = TOPObjListTemplatePar<TAddress, TAddressObj>;
using TAddrContactBase = TOPObjectTemplate<TAddrContact, TAddrContactList>;
using TAddrContactListBase = TOPObjListTemplatePar<TAddrContact, TAddress>;
using TAddrPropBase = TOPObjectTemplate<TAddrProp, TAddrPropList>;
using TAddrPropListBase = TOPObjListTemplatePar<TAddrProp, TAddress>;
using TAddrPropNameBase = TOPObjectTemplate<TAddrPropName, TAddrPropNameList>;
using TAddrPropNameListBase = TOPObjListTemplatePar<TAddrPropName, TAddressObj>;
using TAddrPropValueBase = TOPObjectTemplate<TAddrPropValue, TAddrPropValueList>;
using TAddrPropValueListBase = TOPObjListTemplatePar<TAddrPropValue, TAddrPropName>;
using TAddrGroupBase = TOPObjectTemplate<TAddrGroup, TAddrGroupList>;
using TAddrGroupListBase = TOPObjListTemplatePar<TAddrGroup, TAddressObj>;
using TAddrQueryBase = TOPObjectTemplate<TAddrQuery, TAddrQueryList>;
using TAddrPartNameBase = TOPObjectTemplate<TAddrPartName, TOPObjList>;
using TAddrPartNAZCTTBase = TOPObjectTemplate<TAddrPartNAZCTT, TAddrPartNAZCTTList>;

// ---------------------------------------------------------------------------------------------------
// Addresses

class TAddress : public TAddressBase {
  OP_CLASS(TAddress, TAddressBase, OPIndexInfo(u"IndID", {ikUnique}), OPIndexInfo(u"IndGroupIDName", {ikMainSort}),
           OPIndexInfo(u"IndName"))
  OP_FIELD(TOPLargeIntField, FID, OPFieldInfoDataKind(fdkID), OPFieldInfoIndex(0, 0))
  OP_FIELD(TOPAnsiStringField, FUUID, OPFieldInfoSize(32), OPFieldInfoLoadGroup(4))
  OP_FIELD(TOPLargeIntField, FGroupID, OPFieldInfoIndex(1, 0))
  OP_FIELD(TOPStringField, FName, OPFieldInfoSize(50), OPFieldInfoIndex(1, 1), OPFieldInfoIndex(2, 0))
  OP_FIELD(TOPStringField, FAddition, OPFieldInfoSize(50))
  OP_FIELD(TOPStringField, FAddition2, OPFieldInfoSize(50))
  OP_FIELD(TOPStringField, FAddition3, OPFieldInfoSize(50))
  OP_FIELD(TOPStringField, FFirstName, OPFieldInfoSize(50))
  OP_FIELD(TOPStringField, FStreet, OPFieldInfoSize(50))
  OP_FIELD(TOPStringField, FPostOfficeBox, OPFieldInfoSize(20))
  OP_FIELD(TOPStringField, FPostOfficeBoxZIP, OPFieldInfoSize(20))
  OP_FIELD(TOPStringField, FZIP, OPFieldInfoSize(20))
  OP_FIELD(TOPStringField, FCity, OPFieldInfoSize(50))
  OP_FIELD(TOPStringField, FCountry, OPFieldInfoSize(30), OPFieldInfoLoadGroup(256))
  OP_FIELD(TOPStringField, FTelephone, OPFieldInfoSize(40))
  OP_FIELD(TOPStringField, FTelefax, OPFieldInfoSize(40))
  OP_FIELD(TOPStringField, FMobile, OPFieldInfoSize(40))
  OP_FIELD(TOPStringField, FEMail, OPFieldInfoSize(60))
  OP_FIELD(TOPStringField, FInternet, OPFieldInfoSize(120))
  OP_FIELD(TOPStringField, FTitle, OPFieldInfoSize(50))
  OP_FIELD(TOPStringField, FLetterSpeech, OPFieldInfoSize(70))
  OP_FIELD(TOPMemoField, FNotice, OPFieldInfoLoadGroup(2), OPFieldInfoLoadKind(flkPaged))
  OP_FIELD(TOPMemoField, FNotice2, OPFieldInfoLoadGroup(2), OPFieldInfoLoadKind(flkPaged))
  OP_FIELD(TOPBlobField, FImage, OPFieldInfoLoadGroup(3), OPFieldInfoLoadKind(flkPaged))
  OP_FIELD(TOPDateTimeField, FCreated)
  OP_FIELD(TOPDateTimeField, FChanged)
  OP_FIELD(TOPStringField, FCreator, OPFieldInfoSize(20))
  OP_FIELD(TOPStringField, FChanger, OPFieldInfoSize(20))
  OP_FIELD(TOPStringField, FBankCode, OPFieldInfoSize(20))
  OP_FIELD(TOPStringField, FBankAccount, OPFieldInfoSize(20))
  OP_FIELD(TOPStringField, FBank, OPFieldInfoSize(60))
  OP_FIELD(TOPStringField, FYourSign, OPFieldInfoSize(20))
  OP_FIELD(TOPDateField, FBirthday)
  OP_FIELD(TOPStringField, FBIC, OPFieldInfoSize(20))
  OP_FIELD(TOPStringField, FIBAN, OPFieldInfoSize(40))
  OP_FIELD(TOPIntegerField, FFlags, OPFieldInfoLoadGroup(256))
  OP_FIELD(TOPFloatField, FPr1, OPFieldInfoLoadGroup(256))
  OP_FIELD(TOPFloatField, FPr2, OPFieldInfoLoadGroup(256))
  OP_FIELD(TOPFloatField, FPr3, OPFieldInfoLoadGroup(256))
  OP_FIELD(TOPBooleanField, FPl1, OPFieldInfoLoadGroup(256))
  OP_FIELD(TOPBooleanField, FPl2, OPFieldInfoLoadGroup(256))
  OP_FIELD(TOPBooleanField, FPl3, OPFieldInfoLoadGroup(256))
  OP_FIELD(TOPStringField, FData1, OPFieldInfoSize(40), OPFieldInfoLoadGroup(256))
  OP_FIELD(TOPStringField, FData2, OPFieldInfoSize(40), OPFieldInfoLoadGroup(256))
  OP_FIELD(TOPStringField, FPc1, OPFieldInfoSize(10), OPFieldInfoLoadGroup(256))
  OP_FIELD(TOPStringField, FPc2, OPFieldInfoSize(20), OPFieldInfoLoadGroup(256))
  OP_FIELD(TOPStringField, FPc3, OPFieldInfoSize(40), OPFieldInfoLoadGroup(256))
  OP_FIELD(TOPCurrencyField, FWert1, OPFieldInfoLoadGroup(256))
  OP_FIELD(TOPCurrencyField, FWert2, OPFieldInfoLoadGroup(256))
  OP_FIELD(TOPCurrencyField, FWert3, OPFieldInfoLoadGroup(256))
  OP_FIELD(TOPCurrencyField, FWert4, OPFieldInfoLoadGroup(256))
  OP_FIELD(TOPCurrencyField, FWert5, OPFieldInfoLoadGroup(256))

 public:
  // ---- Lookups in the storage of `context`; results belong to the caller ----
  // The stored address with that ID; nullptr when there is none.
  [[nodiscard]] static TOPPtr<TAddress> CreateAddress(int64_t id, TOPContext* context);
  // False without context or back end.
  [[nodiscard]] static bool AddressExists(int64_t id, TOPContext* context);
  // The display texts of the fields named in `field_names` (separated by ";"), one per name; a name
  // that is no field gives an empty text. False, with `values` empty, when the address is not stored.
  // `group_id` takes no part.
  static bool GetAddrData(TOPContext* context, int64_t id, const QString& field_names, QStringList& values,
                          int64_t group_id);
  // Mail records of the stored addresses of the group with those IDs, in ID order when asked, else
  // in load order; IDs not found are skipped.
  [[nodiscard]] static std::vector<TEMailAddress> GetAddressList(const std::vector<int64_t>& ids, TOPContext* context,
                                                                 bool keep_id_order, int64_t group_id);
  // The addresses of the group that match the mail senders (by ID, name and mail, mail alone, or
  // domain), each at most once. Sender texts are filter values only. Domains in `excluded_domains`
  // (comma-separated; ExcludedMailDomains() when empty) are never matched by domain. Never raises:
  // after a failure the matches found so far are answered.
  [[nodiscard]] static std::vector<TEMailAddress> GetValidAddressList(const std::vector<TEMailAddress>& senders,
                                                                      TOPContext* context,
                                                                      const QString& excluded_domains,
                                                                      int64_t group_id);
  // The program-wide setting of the public mail domains that mail matching never takes as a
  // company's domain; by default 13 domains of public mail providers. Set during start-up.
  [[nodiscard]] static QString ExcludedMailDomains();
  static void SetExcludedMailDomains(const QString& domains);
  // Field names of the book's old layout and back; "" when nothing matches.
  [[nodiscard]] static QString GetNewFieldName(const QString& old_name);
  [[nodiscard]] static QString GetOldFieldName(const QString& new_name);

  // ---- Sub-lists and properties ----
  [[nodiscard]] TAddrContactList* Contacts();  // made and loaded on first use
  [[nodiscard]] TAddrPropList* Props();        // made and loaded on first use
  // The property definitions of the section above the address's list; nullptr outside a section.
  [[nodiscard]] virtual TAddrPropNameList* PropNames();
  // One pair (definition name, value) per definition in order; empty values only when asked.
  [[nodiscard]] std::vector<TNamedValue> GetNamedProperties(bool empty_too);
  // The stored value of the property of that name for this address; false and "" when none.
  bool GetPropertyDirect(const QString& name, QString& value);
  // A new copy of the address, owned by the caller.
  [[nodiscard]] TOPPtr<TAddress> Double();
  // The image switch of the context services; false without them.
  [[nodiscard]] bool IsImageEnabled() const;

  void ItemRemoved(TOPObjectBase* child) override;
  bool EnumSubs(int index, TOPObjectBase*& child, bool must_allocate) override;
  void DoBeforePost() override;
  void DoRefresh() override;
  void InitNew() override;
  bool GetDisplayLabel(const TOPFieldInfo& info, QString& label) const override;
  void DBObjFieldsNew(TOPProvider* provider, const QStringList& new_fields) override;

 private:
  TAddrContactList* FContacts = nullptr;  // owned as a sub-list
  TAddrPropList* FProps = nullptr;        // owned as a sub-list
};

class TAddressList : public TAddressListBase {
  OP_CLASS(TAddressList, TAddressListBase)

 public:
  // The value of the criterion "GroupID" of the last load's filter; 0 without filter, criterion or
  // integer value.
  [[nodiscard]] int64_t GroupID() const;
};

// ---------------------------------------------------------------------------------------------------
// Contact persons and free properties of an address

class TAddrContact : public TAddrContactBase {
  OP_CLASS(TAddrContact, TAddrContactBase, OPIndexInfo(u"IndID", {ikUnique}),
           OPIndexInfo(u"IndAddressIDName", {ikMainSort}))
  OP_FIELD(TOPLargeIntField, FID, OPFieldInfoDataKind(fdkID), OPFieldInfoIndex(0, 0))
  OP_FIELD(TOPLargeIntField, FAddressID, OPFieldInfoDataKind(fdkParent), OPFieldInfoIndex(1, 0))
  OP_FIELD(TOPStringField, FName, OPFieldInfoSize(50), OPFieldInfoIndex(1, 1))
  OP_FIELD(TOPStringField, FDescription, OPFieldInfoSize(50))
  OP_FIELD(TOPStringField, FTelephone, OPFieldInfoSize(40))
  OP_FIELD(TOPStringField, FTelefax, OPFieldInfoSize(40))
  OP_FIELD(TOPStringField, FMobile, OPFieldInfoSize(40))
  OP_FIELD(TOPStringField, FEMail, OPFieldInfoSize(60))
  OP_FIELD(TOPStringField, FLetterSpeech, OPFieldInfoSize(70))
  OP_FIELD(TOPStringField, FStreet, OPFieldInfoSize(50), OPFieldInfoLoadGroup(256))
  OP_FIELD(TOPStringField, FZIP, OPFieldInfoSize(20), OPFieldInfoLoadGroup(256))
  OP_FIELD(TOPStringField, FCity, OPFieldInfoSize(50), OPFieldInfoLoadGroup(256))
  OP_FIELD(TOPMemoField, FNotice, OPFieldInfoLoadGroup(256))
  OP_FIELD(TOPBlobField, FImage)
  OP_FIELD(TOPIntegerField, FI1)
  OP_FIELD(TOPDateField, FBirthday)
};

class TAddrContactList : public TAddrContactListBase {
  OP_CLASS(TAddrContactList, TAddrContactListBase)
};

class TAddrProp : public TAddrPropBase {
  OP_CLASS(TAddrProp, TAddrPropBase, OPIndexInfo(u"IndID", {ikUnique}), OPIndexInfo(u"IndAddressID"))
  OP_FIELD(TOPLargeIntField, FID, OPFieldInfoDataKind(fdkID), OPFieldInfoIndex(0, 0))
  OP_FIELD(TOPLargeIntField, FAddressID, OPFieldInfoDataKind(fdkParent), OPFieldInfoIndex(1, 0))
  OP_FIELD(TOPLargeIntField, FNameID)
  OP_FIELD(TOPStringField, FName, OPFieldInfoSize(20), OPFieldInfoDataKind(fdkCalculated))
  OP_FIELD(TOPStringField, FValue_, OPFieldInfoSize(20))

 public:
  [[nodiscard]] QString Value() const { return FValue_().AsString(); }
  void SetValue(const QString& value) { FValue_().SetAsString(value); }
  [[nodiscard]] TAddress* Address() const;  // the address above the list, or nullptr

  void CalcFieldData(TOPField& field) override;
};

class TAddrPropList : public TAddrPropListBase {
  OP_CLASS(TAddrPropList, TAddrPropListBase)

 public:
  // Through the property definitions of the address (false when it has none).
  bool GetNameID(const QString& name, int64_t& id);
  [[nodiscard]] bool GetNameExists(const QString& name);
  // The value of the first property with that definition ID, or whose name equals `name` ignoring
  // case; "" when none.
  [[nodiscard]] QString GetValueID(int64_t name_id);
  [[nodiscard]] QString GetValues(const QString& name);
  // Sets and posts the property; a missing one is added only for a value that is not empty (by name:
  // only when the section defines the name).
  void SetValueID(int64_t name_id, const QString& value);
  void SetValues(const QString& name, const QString& value);

  int IntLoad() override;

 private:
  void SetFound(TAddrProp* prop, const QString& value);
};

class TAddrPropName : public TAddrPropNameBase {
  OP_CLASS(TAddrPropName, TAddrPropNameBase, OPIndexInfo(u"IndID", {ikUnique}),
           OPIndexInfo(u"IndSortID", {ikMainSort, ikCalculated}))
  OP_FIELD(TOPLargeIntField, FID, OPFieldInfoDataKind(fdkID), OPFieldInfoIndex(0, 0))
  OP_FIELD(TOPIntegerField, FSortID, OPFieldInfoDataKind(fdkSortID), OPFieldInfoIndex(1, 0))
  OP_FIELD(TOPStringField, FName, OPFieldInfoSize(20))

 public:
  [[nodiscard]] TAddrPropValueList* Values();  // the allowed values, made and loaded on first use
  [[nodiscard]] QStringList ValueAr();
  // The address's value of this property; "" without an ID or when the address has none.
  [[nodiscard]] QString GetValue(TAddress& address);

  void ItemRemoved(TOPObjectBase* child) override;
  void DeleteWithChildren(const TOPDeleteEvent& on_delete) override;
  bool EnumSubs(int index, TOPObjectBase*& child, bool must_allocate) override;

 private:
  TAddrPropValueList* FValues = nullptr;  // owned as a sub-list
};

class TAddrPropNameList : public TAddrPropNameListBase {
  OP_CLASS(TAddrPropNameList, TAddrPropNameListBase)

 public:
  [[nodiscard]] TAddrPropName* GetNameProp(const QString& name);  // ignoring case; nullptr when none
  bool GetNameID(const QString& name, int64_t& id);
  [[nodiscard]] QString GetName(int64_t id);
  [[nodiscard]] QStringList GetValues(int64_t name_id);
  // From the storage of `context`; the out text is cleared first.
  static bool GetNameID(TOPContext* context, const QString& name, int64_t& id);
  static bool GetName(TOPContext* context, int64_t id, QString& name);
};

class TAddrPropValue : public TAddrPropValueBase {
  OP_CLASS(TAddrPropValue, TAddrPropValueBase, OPIndexInfo(u"IndID", {ikUnique}), OPIndexInfo(u"IndNameID"))
  OP_FIELD(TOPLargeIntField, FID, OPFieldInfoDataKind(fdkID), OPFieldInfoIndex(0, 0))
  OP_FIELD(TOPLargeIntField, FNameID, OPFieldInfoDataKind(fdkParent), OPFieldInfoIndex(1, 0))
  OP_FIELD(TOPStringField, FValue_, OPFieldInfoSize(20))

 public:
  [[nodiscard]] QString Value() const { return FValue_().AsString(); }
  void SetValue(const QString& value) { FValue_().SetAsString(value); }
  [[nodiscard]] QString Name() const;  // the owning definition's name, "" outside one
};

// Sorted by "ID".
class TAddrPropValueList : public TAddrPropValueListBase {
  OP_CLASS(TAddrPropValueList, TAddrPropValueListBase)

 public:
  [[nodiscard]] QStringList Values();
  std::shared_ptr<TOPObjSortComparer> GetSortComparer() const override;
  void AfterLoad() override;
};

// ---------------------------------------------------------------------------------------------------
// Groups and saved queries

class TAddrGroup : public TAddrGroupBase {
  OP_CLASS(TAddrGroup, TAddrGroupBase, OPIndexInfo(u"IndID", {ikUnique}))
  OP_FIELD(TOPLargeIntField, FID, OPFieldInfoDataKind(fdkID), OPFieldInfoIndex(0, 0))
  OP_FIELD(TOPStringField, FCaption, OPFieldInfoSize(60))
  OP_FIELD(TOPIntegerField, FKind)
  OP_FIELD(TOPBlobField, FData, OPFieldInfoLoadGroup(256), OPFieldInfoLoadKind(flkPaged))

 public:
  // A stored number outside the enumeration reads agkUnknown.
  [[nodiscard]] TAddrGroupKind Kind() const;
  void SetKind(TAddrGroupKind kind) { FKind().SetAsInteger(kind); }

  void DeleteWithChildren(const TOPDeleteEvent& on_delete) override;
  void InitNew() override;
};

// Sorted by "Caption"; a loaded list starts with the read-only main group "Hauptadressen" (ID 0),
// which stands for the addresses of group 0 and exists only in memory.
class TAddrGroupList : public TAddrGroupListBase {
  OP_CLASS(TAddrGroupList, TAddrGroupListBase)

 public:
  std::shared_ptr<TOPObjSortComparer> GetSortComparer() const override;
  void AfterLoad() override;
};

class TAddrQuery : public TAddrQueryBase {
  OP_CLASS(TAddrQuery, TAddrQueryBase, OPIndexInfo(u"IndID", {ikUnique}),
           OPIndexInfo(u"IndCaption", {ikMainSort, ikCalculated}))
  OP_FIELD(TOPLargeIntField, FID, OPFieldInfoDataKind(fdkID), OPFieldInfoIndex(0, 0))
  OP_FIELD(TOPStringField, FCaption, OPFieldInfoSize(120), OPFieldInfoIndex(1, 0))
  OP_FIELD(TOPMemoField, FQueryStr, OPFieldInfoLoadGroup(1), OPFieldInfoLoadKind(flkPaged))

 public:
  [[nodiscard]] QString Query() const { return FQueryStr().AsString(); }
  void SetQuery(const QString& query) { FQueryStr().SetAsString(query); }
};

class TAddrQueryList : public TOPObjListTemplate<TAddrQuery> {
  OP_CLASS(TAddrQueryList, TOPObjListTemplate<TAddrQuery>)
};

// ---------------------------------------------------------------------------------------------------
// Read-only partial views of an address

class TAddrPartName : public TAddrPartNameBase {
  OP_CLASS(TAddrPartName, TAddrPartNameBase, OPTableInfo(u"Address"), OPIndexInfo(u"IndID", {ikUnique}))
  OP_FIELD(TOPLargeIntField, FID, OPFieldInfoDataKind(fdkID), OPFieldInfoIndex(0, 0))
  OP_FIELD(TOPStringField, FName, OPFieldInfoSize(50))

 public:
  // The view of the stored address with that ID; nullptr when there is none. The caller owns it.
  [[nodiscard]] static TOPPtr<TAddrPartName> CreateAddress(int64_t id, TOPContext* context);
  // The name of the stored address; false and "" when there is none.
  static bool GetName(TOPContext* context, int64_t id, QString& name);
};

class TAddrPartNAZCTT : public TAddrPartNAZCTTBase {
  OP_CLASS(TAddrPartNAZCTT, TAddrPartNAZCTTBase, OPTableInfo(u"Address"), OPIndexInfo(u"IndID", {ikUnique}))
  OP_FIELD(TOPLargeIntField, FID, OPFieldInfoDataKind(fdkID), OPFieldInfoIndex(0, 0))
  OP_FIELD(TOPStringField, FName, OPFieldInfoSize(50))
  OP_FIELD(TOPStringField, FAddition, OPFieldInfoSize(50))
  OP_FIELD(TOPStringField, FStreet, OPFieldInfoSize(50))
  OP_FIELD(TOPStringField, FZIP, OPFieldInfoSize(20))
  OP_FIELD(TOPStringField, FCity, OPFieldInfoSize(50))
  OP_FIELD(TOPStringField, FTelephone, OPFieldInfoSize(40))
  OP_FIELD(TOPStringField, FTelefax, OPFieldInfoSize(40))

 public:
  [[nodiscard]] static TOPPtr<TAddrPartNAZCTT> CreateAddress(int64_t id, TOPContext* context);
};

class TAddrPartNAZCTTList : public TOPObjListTemplate<TAddrPartNAZCTT> {
  OP_CLASS(TAddrPartNAZCTTList, TOPObjListTemplate<TAddrPartNAZCTT>)

 public:
  // A new list in `context` loaded with the stored addresses of those IDs; nullptr without context
  // or IDs. The caller owns it.
  [[nodiscard]] static TOPPtr<TAddrPartNAZCTTList> CreateAddresses(TOPContext* context,
                                                                   const std::vector<int64_t>& ids);
};

// ---------------------------------------------------------------------------------------------------
// The section of a context that holds the address book.

class TAddressObj : public TOPContextSection {
  OP_CLASS(TAddressObj, TOPContextSection)

 public:
  [[nodiscard]] TAddressList* Addresses();           // made on first use, never loaded here
  [[nodiscard]] TAddrPropNameList* AddrPropNames();  // made and loaded on first use
  [[nodiscard]] TAddrGroupList* AddrGroups();        // made and loaded on first use
  // The setting "Phrases" of the address book, one phrase per line; empty without context services.
  [[nodiscard]] QStringList Phrases() const;
  void SetPhrases(const QStringList& phrases);
  static void RegisterPersistentClasses(TOPProvider& provider);

  void ItemRemoved(TOPObjectBase* child) override;
  bool EnumSubs(int index, TOPObjectBase*& child, bool must_allocate) override;

 private:
  TAddressList* FAddresses = nullptr;           // owned as a sub-list
  TAddrPropNameList* FAddrPropNames = nullptr;  // owned as a sub-list
  TAddrGroupList* FAddrGroups = nullptr;        // owned as a sub-list
};
