// The BQ header: everything a GAEB file says around the BQ tree (project, BQ data, addresses with
// banks, questions and answers, GAEB info), kept as a tree of named folders and text values
// addressed by "\" paths. Typed values are stored in one fixed, locale-free form (integers as
// digits, booleans "1"/"0", floats with ".", dates "yyyy-mm-dd", times "hh:nn:ss", date and time
// joined by a blank), so a header reads the same under every locale and in the settings file; the
// form of the user's format settings is read too. Reads never fail: missing or garbled values read
// as empty, 0, false or null. Main thread only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include <QString>
#include <QStringList>

#include "foundation/DateTime.h"
#include "foundation/Utils.HierPars.h"
#include "foundation/Utils.ZVBtypes.h"
#include "persistence/RUZU.DB.Types.CG.h"

class TCGList;

class Stream;
class TOPContext;
class TProject;

// The parser of a header that lives only in memory: names compare case-insensitively, lines are
// indented by 2 blanks per level, and it cannot be loaded (LoadFromStream does nothing).
class TProjHeader : public TCustomParser {
 public:
  TProjHeader();
  TCustomEntry* CreateEntry(TCustomEntry* parent, const QString& name) override;
  void LoadFromStream(Stream& stream) override;
  [[nodiscard]] int CompareName(const QString& name1, const QString& name2) const override;
  [[nodiscard]] QString ClassName() const override;
};

// One folder or value of a TProjHeader tree; the value is its text, empty meaning null.
class TProjEntry : public TCustomEntry {
 public:
  TProjEntry(TCustomParser& parser, TCustomEntry* parent, const QString& name);

  [[nodiscard]] QString GetRawValue() const override { return FRaw; }
  void SetRawValue(const QString& value) override;  // marks the entry modified
  [[nodiscard]] QString GetValue() const override { return FRaw; }
  void SetValue(const QString& value) override { SetRawValue(value); }
  [[nodiscard]] TDateTime GetAsDate() const override;  // the date part of the stored date-time
  void SetAsDate(TDateTime value) override;            // the date alone
  [[nodiscard]] TDateTime GetAsTime() const override;  // the time part of the stored date-time
  void SetAsTime(TDateTime value) override;            // the time alone
  [[nodiscard]] bool GetIsNull() const override { return FRaw.isEmpty(); }
  void SetAsStruct(const QStringList& values) override;  // joined by tabs; makes the entry a struct
  [[nodiscard]] QStringList GetAsStruct() const override;
  [[nodiscard]] TDateTime GetAsDateTime() const override;
  void SetAsDateTime(TDateTime value) override;
  void SetNumber(uint8_t decs, double value) override;  // the float form; `decs` has no effect
  [[nodiscard]] double GetNumber() const override;
  bool Read() override { return false; }
  // "Name: text", a text of several lines as "Name: " with each line one level deeper, then the
  // children.
  void Write() override;

 private:
  QString FRaw;
};

// The header over a parser: its own in-memory TProjHeader, or a parser of the caller's (borrowed,
// e.g. the settings file's). Every path is put below Root when Root is not empty.
class TProjectHeader {
 public:
  // `parser` is borrowed and must outlive the header; nullptr makes the header own a TProjHeader.
  explicit TProjectHeader(TCustomParser* parser = nullptr);
  ~TProjectHeader();
  TProjectHeader(const TProjectHeader&) = delete;
  TProjectHeader& operator=(const TProjectHeader&) = delete;

  [[nodiscard]] TCustomParser& Parser() const { return *FProjHeader; }
  [[nodiscard]] const QString& Root() const { return FRoot; }
  void SetRoot(const QString& root) { FRoot = root; }

  // The tree becomes a copy of `ph`'s tree (whole trees, whatever the roots).
  void Assign(const TProjectHeader& ph);
  void Clear();
  [[nodiscard]] static QString BuildPath(const QStringList& names);  // non-empty names joined by "\"
  // Root + "\" + path, or the path when Root is empty.
  [[nodiscard]] QString RootedPath(const QString& names) const;

  // --- Values at a path "folder\...\name". The index counts values of that name in that folder.
  [[nodiscard]] QString GetValue(const QString& names) const { return GetValueIdx(names, 0); }
  [[nodiscard]] QString GetValueIdx(const QString& names, int index) const;  // "" when missing
  void SetValue(const QString& names, const QString& value) { SetValueIdx(names, 0, value); }
  // Creates the folders; appends empty values of that name until the index exists. A negative index
  // or a path without folder does nothing. Raises Exception for a path deeper than the parser allows.
  void SetValueIdx(const QString& names, int index, const QString& value);
  [[nodiscard]] int GetValueCount(const QString& names) const;
  // Keeps the first `count` values of that name (negative counts as 0), appending empty ones; the
  // folder is made only for a positive count.
  void SetValueCount(const QString& names, int count);

  [[nodiscard]] int GetAsInteger(const QString& names) const { return GetAsIntegerIdx(names, 0); }
  [[nodiscard]] int GetAsIntegerIdx(const QString& names, int index) const;
  void SetAsInteger(const QString& names, int value) { SetAsIntegerIdx(names, 0, value); }
  void SetAsIntegerIdx(const QString& names, int index, int value);
  [[nodiscard]] bool GetAsBool(const QString& names) const { return GetAsBoolIdx(names, 0); }
  [[nodiscard]] bool GetAsBoolIdx(const QString& names, int index) const;
  void SetAsBool(const QString& names, bool value) { SetAsBoolIdx(names, 0, value); }
  void SetAsBoolIdx(const QString& names, int index, bool value);
  [[nodiscard]] int64_t GetAsInt64(const QString& names) const { return GetAsInt64Idx(names, 0); }
  [[nodiscard]] int64_t GetAsInt64Idx(const QString& names, int index) const;
  void SetAsInt64(const QString& names, int64_t value) { SetAsInt64Idx(names, 0, value); }
  void SetAsInt64Idx(const QString& names, int index, int64_t value);
  [[nodiscard]] double GetAsFloat(const QString& names) const { return GetAsFloatIdx(names, 0); }
  [[nodiscard]] double GetAsFloatIdx(const QString& names, int index) const;
  void SetAsFloat(const QString& names, double value) { SetAsFloatIdx(names, 0, value); }
  void SetAsFloatIdx(const QString& names, int index, double value);
  [[nodiscard]] TDateTime GetAsDateTime(const QString& names) const { return GetAsDateTimeIdx(names, 0); }
  [[nodiscard]] TDateTime GetAsDateTimeIdx(const QString& names, int index) const;
  // 0 stores the empty text; a whole day the date alone; a time without date the time alone.
  void SetAsDateTime(const QString& names, TDateTime value) { SetAsDateTimeIdx(names, 0, value); }
  void SetAsDateTimeIdx(const QString& names, int index, TDateTime value);

  [[nodiscard]] bool GetIsNull(const QString& names) const { return GetValue(names).isEmpty(); }
  [[nodiscard]] bool GetIsNullIdx(const QString& names, int index) const { return GetValueIdx(names, index).isEmpty(); }
  // True when nothing exists at the path, else whether the entry found there has no children.
  [[nodiscard]] bool GetIsEmpty(const QString& names) const;

  // --- Folders. The index counts folders of that name in the parent (the top level for a path of
  // one name). With `force` the parent and missing folders up to the index are appended and the
  // last one appended is returned; without, nullptr when missing. The entry belongs to the parser.
  TCustomEntry* GetFolder(const QString& names, int index, bool force);
  [[nodiscard]] TCustomEntry* GetFolder(const QString& names, int index) const;
  [[nodiscard]] int GetFolderCount(const QString& names) const;
  void SetFolderCount(const QString& names, int count);
  void DelFolder(const QString& names, int index);
  void DelFolders(const QString& names);
  void DelValue(const QString& names);
  // Deletes the first folder at `name` (rooted already), then, with `header`, makes a folder there
  // that copies the entry at `path` (rooted already) of `header`'s tree under its own name.
  void CopyFolderFrom(const QString& path, const QString& name, const TProjectHeader* header);

 private:
  // The parent folder of a rooted path's last name (nullptr for the top level or when missing) and
  // whether it exists. `force` makes missing folders.
  struct Parent {
    TCustomEntry* folder = nullptr;
    QString name;
    bool exists = false;
  };
  [[nodiscard]] Parent FindParent(const QString& rooted, bool force) const;
  [[nodiscard]] std::vector<TCustomEntry*> FoldersNamed(const Parent& parent) const;
  [[nodiscard]] std::vector<TCustomEntry*> ValuesNamed(const Parent& parent) const;

  std::unique_ptr<TCustomParser> FOwnedParser;  // set when the header made its own parser
  TCustomParser* const FProjHeader;             // never null; the owned parser or the caller's
  QString FRoot;
};

// ---------------------------------------------------------------------------------------------------
// Typed sections over a header. Nothing is cached: every read and write goes to the header, so any
// number of section objects over one header see the same data. A section never owns its header;
// without a header reads give empty, 0, false or null and writes do nothing.

class TProjHeaderAccess;

// What a section owns besides itself: its nullable values and collections, freed with it.
class TProjHeaderItem {
 public:
  virtual ~TProjHeaderItem() = default;
};

class TProjHeaderAccess {
 public:
  // `header` is borrowed and must outlive the section (or be replaced by SetHeader).
  explicit TProjHeaderAccess(TProjectHeader* header);
  virtual ~TProjHeaderAccess();
  TProjHeaderAccess(const TProjHeaderAccess&) = delete;
  TProjHeaderAccess& operator=(const TProjHeaderAccess&) = delete;

  [[nodiscard]] TProjectHeader* Header() const { return FHeader; }
  virtual void SetHeader(TProjectHeader* header) { FHeader = header; }
  // The path below the header's root under which the section keeps its values.
  [[nodiscard]] virtual QString GetRootKey() const = 0;
  [[nodiscard]] QString RootKey() const { return GetRootKey(); }
  [[nodiscard]] QString MakePath(const QString& name) const;
  [[nodiscard]] QString MakePathOfNames(const QStringList& names) const;

  [[nodiscard]] QString GetValue(const QString& names) const;
  void SetValue(const QString& names, const QString& value);
  [[nodiscard]] QString GetValueIdx(const QString& names, int index) const;
  void SetValueIdx(const QString& names, int index, const QString& value);
  [[nodiscard]] bool GetAsBool(const QString& names) const;
  void SetAsBool(const QString& names, bool value);
  [[nodiscard]] int GetAsInteger(const QString& names) const;
  void SetAsInteger(const QString& names, int value);
  [[nodiscard]] int64_t GetAsInt64(const QString& names) const;
  void SetAsInt64(const QString& names, int64_t value);
  [[nodiscard]] double GetAsFloat(const QString& names) const;
  void SetAsFloat(const QString& names, double value);
  [[nodiscard]] TDateTime GetAsDateTime(const QString& names) const;
  void SetAsDateTime(const QString& names, TDateTime value);
  [[nodiscard]] bool GetIsNull(const QString& names) const { return GetValue(names).isEmpty(); }

  // Deletes the section's folder (all of it).
  void Clear();
  // Clear, then with `other` the section becomes a copy of it under this section's own root.
  void Assign(const TProjHeaderAccess* other);

  // Takes ownership of `item` and returns it, borrowed.
  template <class T>
  T* AddItem(std::unique_ptr<T> item) {
    T* raw = item.get();
    FItems.push_back(std::move(item));
    return raw;
  }
  void RemoveItem(const TProjHeaderItem* item);  // frees it
  void FreeItems();

 private:
  TProjectHeader* FHeader;                               // borrowed
  std::vector<std::unique_ptr<TProjHeaderItem>> FItems;  // values and collections of this section
};

// Entries of a collection are the folders named like the last name of RootKey; entry i is the i-th.
class TProjHeaderAccessCollection : public TProjHeaderItem {
 public:
  explicit TProjHeaderAccessCollection(TProjHeaderAccess& parent) : FParent(parent) {}
  [[nodiscard]] TProjHeaderAccess& Parent() const { return FParent; }
  [[nodiscard]] virtual QString GetSubKey() const = 0;
  [[nodiscard]] QString RootKey() const { return FParent.MakePath(GetSubKey()); }

  [[nodiscard]] QString GetValue(const QString& name, int index) const;  // "" when the entry is missing
  // An empty value for a missing entry makes nothing; otherwise missing entries are appended up to
  // the index.
  void SetValue(const QString& name, int index, const QString& value);
  [[nodiscard]] TDateTime GetAsDateTime(const QString& name, int index) const;  // 0 when missing
  void SetAsDateTime(const QString& name, int index, TDateTime value);          // makes the entry
  [[nodiscard]] int Count() const;
  void SetCount(int count);
  void Delete(int index);
  void Clear();

 private:
  TProjHeaderAccess& FParent;
};

// A nullable value of a section: the text at PropName below the section's root, empty meaning null.
class TPHNullAbleValue : public TProjHeaderItem {
 public:
  TPHNullAbleValue(TProjHeaderAccess& parent, const QString& prop_name) : FParent(parent), FPropName(prop_name) {}
  [[nodiscard]] TProjHeaderAccess& Parent() const { return FParent; }
  [[nodiscard]] const QString& PropName() const { return FPropName; }
  // The value in the user's form (ProgramFormatSettings()); empty when null.
  [[nodiscard]] virtual QString GetAsString() const = 0;
  // Empty clears; a text that does not convert raises EConvertError and keeps the stored value.
  virtual void SetAsString(const QString& text) = 0;
  [[nodiscard]] QString AsString() const { return GetAsString(); }
  [[nodiscard]] bool IsNull() const { return AsRawString().isEmpty(); }
  [[nodiscard]] QString AsRawString() const { return FParent.GetValue(FPropName); }
  void SetAsRawString(const QString& text) { FParent.SetValue(FPropName, text); }
  void Clear() { SetAsRawString(QString()); }
  // Copies the raw text of a value of exactly the same class; anything else (nullptr too) clears.
  void Assign(const TPHNullAbleValue* value);

 private:
  TProjHeaderAccess& FParent;
  const QString FPropName;
};

class TPHString : public TPHNullAbleValue {
 public:
  using TPHNullAbleValue::TPHNullAbleValue;
  [[nodiscard]] QString GetAsString() const override { return AsRawString(); }
  void SetAsString(const QString& text) override { SetAsRawString(text); }
  [[nodiscard]] QString Value() const { return AsRawString(); }
  void SetValue(const QString& value) { SetAsRawString(value); }
};

class TPHDateTime : public TPHNullAbleValue {
 public:
  using TPHNullAbleValue::TPHNullAbleValue;
  [[nodiscard]] QString GetAsString() const override;
  void SetAsString(const QString& text) override;
  [[nodiscard]] TDateTime Value() const { return Parent().GetAsDateTime(PropName()); }
  void SetValue(TDateTime value) { Parent().SetAsDateTime(PropName(), value); }
  [[nodiscard]] TDateTime AsDate() const { return DateOf(Value()); }
  [[nodiscard]] TDateTime AsTime() const { return TimeOf(Value()); }
  void ReplaceTime(TDateTime time);  // keeps the stored date
};

class TPHFloat : public TPHNullAbleValue {
 public:
  using TPHNullAbleValue::TPHNullAbleValue;
  [[nodiscard]] QString GetAsString() const override;
  void SetAsString(const QString& text) override;
  [[nodiscard]] double Value() const { return Parent().GetAsFloat(PropName()); }
  void SetValue(double value) { Parent().SetAsFloat(PropName(), value); }
};

// An integer value (int32_t or int64_t) with bounds: writes of Value are clamped into
// [MinValue, MaxValue] unless both bounds are 0.
template <class T>
class TPHBoundedInteger : public TPHNullAbleValue {
 public:
  using TPHNullAbleValue::TPHNullAbleValue;
  [[nodiscard]] QString GetAsString() const override;
  void SetAsString(const QString& text) override;
  [[nodiscard]] T Value() const;
  void SetValue(T value);
  [[nodiscard]] T MinValue() const { return FMinValue; }
  void SetMinValue(T value) { FMinValue = value; }
  [[nodiscard]] T MaxValue() const { return FMaxValue; }
  void SetMaxValue(T value) { FMaxValue = value; }

 private:
  T FMinValue = 0;
  T FMaxValue = 0;
};

extern template class TPHBoundedInteger<int32_t>;  // both made in the .cpp
extern template class TPHBoundedInteger<int64_t>;

class TPHInteger : public TPHBoundedInteger<int32_t> {
 public:
  using TPHBoundedInteger::TPHBoundedInteger;
};

class TPHInt64 : public TPHBoundedInteger<int64_t> {
 public:
  using TPHBoundedInteger::TPHBoundedInteger;
};

// One-line accessors: a text, boolean, 64-bit or date value at a path below the root, or in entry
// `index` of a collection.
#define RUZU_PH_STRING(Prop, path)                                              \
  [[nodiscard]] QString Prop() const { return GetValue(QStringLiteral(path)); } \
  void Set##Prop(const QString& value) { SetValue(QStringLiteral(path), value); }
#define RUZU_PH_BOOL(Prop, path)                                              \
  [[nodiscard]] bool Prop() const { return GetAsBool(QStringLiteral(path)); } \
  void Set##Prop(bool value) { SetAsBool(QStringLiteral(path), value); }
#define RUZU_PH_INT64(Prop, path)                                                 \
  [[nodiscard]] int64_t Prop() const { return GetAsInt64(QStringLiteral(path)); } \
  void Set##Prop(int64_t value) { SetAsInt64(QStringLiteral(path), value); }
#define RUZU_PH_ENTRY_STRING(Prop, name)                                                        \
  [[nodiscard]] QString Prop(int index) const { return GetValue(QStringLiteral(name), index); } \
  void Set##Prop(int index, const QString& value) { SetValue(QStringLiteral(name), index, value); }
#define RUZU_PH_ENTRY_DATE(Prop, name)                                                                 \
  [[nodiscard]] TDateTime Prop(int index) const { return GetAsDateTime(QStringLiteral(name), index); } \
  void Set##Prop(int index, TDateTime value) { SetAsDateTime(QStringLiteral(name), index, value); }
#define RUZU_PH_COLLECTION(Class, sub_key)                        \
 public:                                                          \
  using TProjHeaderAccessCollection::TProjHeaderAccessCollection; \
  [[nodiscard]] QString GetSubKey() const override { return QStringLiteral(sub_key); }

class TBanks : public TProjHeaderAccessCollection {
  RUZU_PH_COLLECTION(TBanks, "Address\\Bank")
  RUZU_PH_ENTRY_STRING(Name, "Name")
  RUZU_PH_ENTRY_STRING(Konto, "Konto")
  RUZU_PH_ENTRY_STRING(BLZ, "BLZ")
};

class TCatAssigns : public TProjHeaderAccessCollection {
  RUZU_PH_COLLECTION(TCatAssigns, "Katalog")
  RUZU_PH_ENTRY_STRING(Key, "Nr.")
  RUZU_PH_ENTRY_STRING(Name, "Name")
  RUZU_PH_ENTRY_STRING(Lbl, "Bez.")
};

class TInsurAs : public TProjHeaderAccessCollection {
  RUZU_PH_COLLECTION(TInsurAs, "Berufsgenossenschaft")
  RUZU_PH_ENTRY_STRING(Name, "Bez.")
  RUZU_PH_ENTRY_DATE(Date, "Datum")
  RUZU_PH_ENTRY_STRING(No, "Nr.")
};

class TInfos : public TProjHeaderAccessCollection {
  RUZU_PH_COLLECTION(TInfos, "Info")
  RUZU_PH_ENTRY_STRING(Text, "Text")
  void AddText(const QString& text) { SetText(Count(), text); }  // appends only a non-empty text
};

// Questions and answers; "UD" marks a question the user added ("1"; empty for one from the file).
class TCommunication : public TProjHeaderAccessCollection {
  RUZU_PH_COLLECTION(TCommunication, "Communication")
  RUZU_PH_ENTRY_STRING(Question, "Question")
  RUZU_PH_ENTRY_STRING(Answer, "Answer")
  [[nodiscard]] bool UserQuestion(int index) const { return !GetValue(QStringLiteral("UD"), index).isEmpty(); }
  void SetUserQuestion(int index, bool value) {
    SetValue(QStringLiteral("UD"), index, value ? QStringLiteral("1") : QString());
  }
  // Appends one entry; nothing when both texts are empty and the question is not the user's.
  void Add(const QString& question, const QString& answer, bool user_defined);
  [[nodiscard]] int IndexOf(const QString& question) const;  // ignoring case; -1 when none
  // Deletes the user's questions and empties every other answer.
  void ClearUserInput();
  // Takes the answers of `com` (a bid's communication) for the questions asked here, after
  // ClearUserInput; the questions only `com` has are appended as the user's. Entries taken over are
  // deleted from `com`, so it keeps only those appended.
  void Merge(TCommunication* com);
};

enum TAddressKind : uint8_t { akAG, akAN, akPlanung, akOther };

// A record of the address book as an address section takes it over.
struct ProjAddressRecord {
  int64_t ID = 0;
  QString FirstName, Name, Street, ZIP, City, Telephone, Telefax, EMail, Bank, BankCode, BankAccount;
};

// The address-book record of `id` in `context` (the suite's address book), owned by the caller;
// nullptr without context or when the context stores no such address. The program itself runs under
// the null context, which stores none.
[[nodiscard]] std::unique_ptr<ProjAddressRecord> FindProjAddressRecord(TOPContext* context, int64_t id);

class TProjAddress : public TProjHeaderAccess {
 public:
  TProjAddress(TProjectHeader* header, TAddressKind kind);
  [[nodiscard]] QString GetRootKey() const override;  // "Own", "Bidder", "Planer" or "Other"
  [[nodiscard]] TAddressKind Kind() const { return FKind; }
  void SetKind(TAddressKind kind) { FKind = kind; }  // the object then works on the other root

  RUZU_PH_STRING(ID, "Address\\ID")
  RUZU_PH_STRING(Name1, "Address\\Name1")
  RUZU_PH_STRING(Name2, "Address\\Name2")
  RUZU_PH_STRING(Name3, "Address\\Name3")
  RUZU_PH_STRING(Name4, "Address\\Name4")
  RUZU_PH_STRING(Zusatz, "Address\\Name2")
  RUZU_PH_STRING(Strasse, "Address\\Street")
  RUZU_PH_STRING(PLZ, "Address\\PLZ")
  RUZU_PH_STRING(Ort, "Address\\City")
  RUZU_PH_STRING(Staat, "Address\\State")
  RUZU_PH_STRING(StaatArt, "Address\\StateKind")
  RUZU_PH_STRING(Land, "Address\\Country")
  RUZU_PH_STRING(DebKreNr, "Address\\DebKreNr")
  RUZU_PH_STRING(ILN, "Address\\ILN")
  RUZU_PH_STRING(Kontakt, "Address\\Contact")
  RUZU_PH_STRING(Telefon, "Address\\Telefon")
  RUZU_PH_STRING(Fax, "Address\\Fax")
  RUZU_PH_STRING(EMail, "Address\\EMail")
  RUZU_PH_STRING(USTID, "Address\\VAT-ID")
  RUZU_PH_STRING(DVNr, "DV-Nr.")
  RUZU_PH_STRING(VergNr, "Vergabenr.")
  RUZU_PH_STRING(BidderNo, "BidderNo.")
  RUZU_PH_INT64(PreferedBidder, "preferred_Bidder")
  RUZU_PH_STRING(SCType, "Art_der_Leistung")
  // 0 when the stored text is no number; a negative number is stored as 0.
  [[nodiscard]] int Branche() const { return GetAsInteger(QStringLiteral("Address\\Branche")); }
  void SetBranche(int value) { SetAsInteger(QStringLiteral("Address\\Branche"), std::max(value, 0)); }
  // No name, street, place, contact, VAT-ID nor bank; ID, state, customer number, branch and the
  // values outside the address folder are not looked at.
  [[nodiscard]] bool IsEmptyAdr() const;

  [[nodiscard]] TBanks& Banks() const { return *FBanks; }
  [[nodiscard]] TCatAssigns& Cats() const { return *FCats; }
  [[nodiscard]] TInsurAs& InsureAs() const { return *FInsureAs; }
  [[nodiscard]] TInfos& Infos() const { return *FInfos; }

  // Fills the address from an address-book record: ID, name, PLZ and, with `full_init`, street,
  // place, phone, fax, mail and the first bank. False (after clearing) without a record.
  bool Init(const ProjAddressRecord* addr, bool full_init);
  // Copies the postal and contact data and the banks of `adr`; nothing else.
  void AssignAdr(const TProjAddress& adr);
  // Deletes the address folder (postal data and banks); values under the root and the catalogue,
  // insurance and info entries stay.
  void ClearAdr();

 private:
  TAddressKind FKind;
  TBanks* FBanks;  // owned through the item list
  TCatAssigns* FCats;
  TInsurAs* FInsureAs;
  TInfos* FInfos;
};

// The program that wrote a file.
class TGAEBInfo : public TProjHeaderAccess {
 public:
  explicit TGAEBInfo(TProjectHeader* header);
  [[nodiscard]] QString GetRootKey() const override { return QStringLiteral("GAEBInfo"); }
  RUZU_PH_STRING(ProgName, "ProgName")
  RUZU_PH_STRING(Version, "Version")
  RUZU_PH_STRING(VersMonth, "VersMonth")
  RUZU_PH_STRING(VersYear, "VersYear")
  RUZU_PH_STRING(CharSet, "CharSet")
  RUZU_PH_STRING(ProgSystem, "ProgSystem")
  RUZU_PH_STRING(DeviceClass, "DeviceClass")
  RUZU_PH_STRING(DeviceTitle, "DeviceTitle")
  RUZU_PH_STRING(DA, "DA")
  RUZU_PH_BOOL(Certificated, "Certificated")
  [[nodiscard]] TPHDateTime& CreateStamp() const { return *FCreateStamp; }

 private:
  TPHDateTime* FCreateStamp;
};

class TProjInfo : public TProjHeaderAccess {
 public:
  explicit TProjInfo(TProjectHeader* header);
  [[nodiscard]] QString GetRootKey() const override { return QStringLiteral("Project"); }
  RUZU_PH_INT64(ID, "ID")
  RUZU_PH_STRING(GUID, "GUID")
  RUZU_PH_STRING(No, "No")
  RUZU_PH_STRING(Cap, "Cap")
  RUZU_PH_STRING(Cur, "Cur")
  RUZU_PH_STRING(CurLbl, "CurLbl")
  RUZU_PH_BOOL(BidCommPerm, "BidCommPerm")
  // ID, number, caption and currency (short name, label, unit-price decimals) of the project.
  void Init(TProject& proj);
  [[nodiscard]] TCommunication& Communication() const { return *FCommunication; }
  [[nodiscard]] TInfos& Descrip() const { return *FDescrip; }
  // The unit-price decimals the tender prescribes.
  [[nodiscard]] TPHInteger& DictatedUPDecs() const { return *FDictatedUPDecs; }

 private:
  TCommunication* FCommunication;
  TInfos* FDescrip;
  TPHInteger* FDictatedUPDecs;
};

class TLVInfo : public TProjHeaderAccess {
 public:
  explicit TLVInfo(TProjectHeader* header);
  [[nodiscard]] QString GetRootKey() const override { return QStringLiteral("LV"); }
  void Init(TProject& project);  // the project's VAT when it has one
  TPHDateTime& FileDate() const { return *FFileDate; }
  TPHDateTime& AcceptDate() const { return *FAcceptDate; }
  TPHDateTime& EvalEnd() const { return *FEvalEnd; }
  TPHDateTime& Submission() const { return *FSubmission; }
  TPHDateTime& LVBegin() const { return *FLVBegin; }
  TPHDateTime& LVEnd() const { return *FLVEnd; }
  TPHDateTime& CreateDate() const { return *FCreateDate; }
  TPHDateTime& ContractDate() const { return *FContractDate; }
  TPHFloat& Skonto() const { return *FSkonto; }
  TPHFloat& VAT() const { return *FVAT; }
  TPHInteger& SkontoDays() const { return *FSkontoDays; }
  TPHInteger& AwardKind() const { return *FAwardKind; }                // 0 .. 8
  TPHInteger& AwardSpecialKind() const { return *FAwardSpecialKind; }  // 0 .. 4
  TPHString& AcceptType() const { return *FAcceptType; }
  TPHString& Cap() const { return *FCap; }
  TPHString& No() const { return *FNo; }
  TPHString& SubmLocation() const { return *FSubmLocation; }
  TPHString& ContractNo() const { return *FContractNo; }
  TPHInt64& ID() const { return *FID; }
  // The name of the stored kind; empty for 0 and for a number outside the table.
  [[nodiscard]] QString AwardKindStr() const;
  [[nodiscard]] QString AwardSpecialKindStr() const;

 private:
  TPHDateTime *FFileDate, *FAcceptDate, *FEvalEnd, *FSubmission, *FLVBegin, *FLVEnd, *FCreateDate, *FContractDate;
  TPHFloat *FSkonto, *FVAT;
  TPHInteger *FSkontoDays, *FAwardKind, *FAwardSpecialKind;
  TPHString *FAcceptType, *FCap, *FNo, *FSubmLocation, *FContractNo;
  TPHInt64* FID;
};

// A header with its sections: the base of every exchange device, and the controller's store of the
// open project's header data.
class THeadedProjObj {
 public:
  // Borrows `header` when given; otherwise owns a header on `parser` (borrowed; nullptr: in memory).
  explicit THeadedProjObj(TProjectHeader* header = nullptr, TCustomParser* parser = nullptr);
  virtual ~THeadedProjObj();
  THeadedProjObj(const THeadedProjObj&) = delete;
  THeadedProjObj& operator=(const THeadedProjObj&) = delete;

  [[nodiscard]] TProjectHeader& Header() const { return *FHeader; }
  [[nodiscard]] TProjInfo& ProjInfo() const { return *FProjInfo; }
  [[nodiscard]] TLVInfo& LVInfo() const { return *FLVInfo; }
  // The section of that kind, made on first use; a kind outside the enumeration counts as akAG.
  [[nodiscard]] TProjAddress& Address(TAddressKind kind);
  [[nodiscard]] TProjAddress& AG() { return Address(akAG); }
  [[nodiscard]] TProjAddress& AN() { return Address(akAN); }
  [[nodiscard]] TProjAddress& Planung() { return Address(akPlanung); }
  // The whole section of that kind becomes a copy of `value` (values under the root, collections).
  void SetAddress(TAddressKind kind, const TProjAddress& value);

  // The header, the systems to write and the bidder ID become copies of `other`'s; nullptr clears.
  void Assign(const THeadedProjObj* other);
  // The IDs of the systems whose kind is in `types`, in list order; with `only_one_per_cg` only the
  // first system of each kind.
  virtual void AssignCGs(TCGList& cgs, TCGTypes types, bool only_one_per_cg);
  [[nodiscard]] bool ShouldWriteCG(int64_t cg_id) const;
  // Fills the header from a project before a BQ is written: project and BQ data, the cost-group
  // systems, the client's and the planner's addresses from the address book and their names.
  void Init(TProject& project);
  [[nodiscard]] const std::vector<int64_t>& CGIDs() const { return FCGIDs; }

  // The bidder's ID in the address database, kept as text at "Project\BieterDBID" and read from
  // there on every call; BidderID is null when that text is no 64-bit integer.
  [[nodiscard]] QString BieterDBID() const;
  void SetBieterDBID(const QString& value);
  [[nodiscard]] TInt64 BidderID() const;
  void SetBidderID(TInt64 value);  // null stores the empty text

 private:
  std::unique_ptr<TProjectHeader> FOwnedHeader;           // set when the header was made here
  TProjectHeader* const FHeader;                          // never null
  std::vector<std::unique_ptr<TProjAddress>> FAddresses;  // at most one per kind, in order of first use
  std::unique_ptr<TProjInfo> FProjInfo;
  std::unique_ptr<TLVInfo> FLVInfo;
  std::vector<int64_t> FCGIDs;
};
