// The base of every object that reads a BQ into a project or writes one out of it (GAEB devices,
// printouts, sums, spreadsheet export): the device contract, the two BQ walks, verification with the
// numbering mask (TOZ), the program-wide registry of device classes and project creation.
//
// Class functions of a device class live in one static descriptor per class (TProjectDeviceClass
// and its descendants): name, parent, factory and the class-level questions (Title, PropKind,
// Supports, ...). The registry is an ordered list of descriptors, filled by explicit calls in
// gaeb::initialize() and only read afterwards.
//
// Lifetimes: a device is created for one operation on one project and freed by its creator. When
// the project is freed first, the device is only detached (Project() reads nullptr); its creator
// still frees it. Main thread only.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QString>
#include <QStringList>
#include <QVariant>

#include "gaeb/RUZU.Proj.BQ.Dev.Errors.h"
#include "gaeb/RUZU.Proj.BQ.Dev.Head.h"
#include "model/ItemValues.h"
#include "model/RUZU.DB.Project.BQ.h"
#include "persistence/OP.Core.h"

class Stream;
class TBQBiddData;
class TBQBidder;
class TBQCalcData;
class TBQItem;
class TCG;
class TCGList;
class TFmtEdit;
class TPosVerwConv;
class TProject;
class TProjectDevice;
class TTextAccessor;
struct TCGFullRec;

// A call of an operation that the class does not implement (a class function of an abstract device
// class, a factory of an abstract class).
class EAbstractError : public Exception {
 public:
  using Exception::Exception;
};

enum TProgAction : uint8_t { paOpen, paProgress, paClose };
enum TProjDevKind : uint8_t { pdkReadLV, pdkReadCascade, pdkWriteCascade, pdkRead, pdkWrite };
enum TPropertyKind : uint8_t { pkUnknown, pkBool, pkByte, pkString };

// Why a requested numbering mask does not fit the one the numbering needs; as a number the bits
// 1, 2, 4, 8 and 16.
enum TOZFreeFail : uint8_t { offCount, offAlpha, offLenZero, offMaxLen, offMaxStruct };
using TOZFreeFails = TOPSet<TOZFreeFail>;

// ---------------------------------------------------------------------------------------------------
// The numbering mask: the digits of each structure level, of the position and of the index. At
// most one position and one index part (both with Level 0) and one structure part per level.
// Text form: one character per digit in part order, a structure part by the ordinal ("1", "2",
// ...) of the structure parts that have a size, "P" for the position, "I" for the index
// (1122PPPPI: two digits of level 1, two of level 2, four of the position, one index digit).

struct TOZpart {
  TBQOZinfo::TOZrec OZR;
  bool FillZero = false;
  int32_t Step = 0;
};

struct TOZNoPart {
  TItemKind ItemKind = ikUnknown;
  TBQOZinfo::TOZKind OZKind = TBQOZinfo::ozkStruct;
  uint8_t Level = 0;
  QString No;
};

struct TOZ {
  std::vector<TBQOZinfo::TOZrec> OZ;

  TOZ() = default;
  [[nodiscard]] static TOZ Create(const QString& mask);
  [[nodiscard]] static TOZ Create(const std::vector<TBQOZinfo::TOZrec>& parts);
  [[nodiscard]] static TOZ Create(const std::vector<TOZpart>& parts);

  void Clear() { OZ.clear(); }
  // For ozkPosition and ozkIndex the level is always 0. Ensure appends a part with only Kind and
  // Level set when there is none; Find answers -1 when there is none.
  int Ensure(TBQOZinfo::TOZKind kind, int level);
  [[nodiscard]] int Find(TBQOZinfo::TOZKind kind, int level) const;
  bool Find(TBQOZinfo::TOZKind kind, int level, int& index) const;
  [[nodiscard]] std::vector<TBQOZinfo::TOZrec> ToOZrecs() const { return OZ; }
  [[nodiscard]] int Count() const { return static_cast<int>(OZ.size()); }
  [[nodiscard]] int CountKind(TBQOZinfo::TOZKind kind) const;
  [[nodiscard]] int TotalSize() const;
  // The text form; parts of size 0 give nothing.
  [[nodiscard]] QString GetMask() const;
  // Empties, then reads the text: "1" to "5" add a digit to that structure level, "P" to the
  // position, "I" to the index (marked alphanumeric); every other character is ignored.
  void SetMask(const QString& mask);
  // The structure parts get the names in order until either runs out.
  void SetStructNames(const QStringList& names);
  // Structure parts by level, then the position, then the index; with `compress` parts of size 0
  // are dropped.
  void Sort(bool compress);
};

// One entry of the cost-group map table; the cost group is not owned.
struct TCGMap {
  QString MapStr;
  TCG* CG = nullptr;
};

// ---------------------------------------------------------------------------------------------------
// Descriptors of device classes. One static instance per class (its ClassType()); a descendant's
// descriptor derives from its parent's descriptor class, so class functions it does not answer
// itself are its parent's.

class TProjectDeviceClass {
 public:
  // `parent` is the descriptor of the class this one derives from (nullptr only for TProjectDevice).
  TProjectDeviceClass(QString class_name, const TProjectDeviceClass* parent);
  virtual ~TProjectDeviceClass();
  TProjectDeviceClass(const TProjectDeviceClass&) = delete;
  TProjectDeviceClass& operator=(const TProjectDeviceClass&) = delete;

  [[nodiscard]] const QString& ClassName() const { return FClassName; }
  [[nodiscard]] const TProjectDeviceClass* ClassParent() const { return FParent; }
  // This class or a descendant of `cls`.
  [[nodiscard]] bool InheritsFrom(const TProjectDeviceClass& cls) const;

  // The virtual constructor: a new device of this class over `owner` (the caller owns it). Raises
  // EOutOfParent for a nullptr owner, EAbstractError for an abstract class.
  [[nodiscard]] virtual std::unique_ptr<TProjectDevice> Create(TProject* owner) const;
  [[nodiscard]] virtual QString Title() const { return {}; }
  // Names compare without regard to letter case in the devices that answer.
  [[nodiscard]] virtual TPropertyKind PropKind(const QString& name) const;
  [[nodiscard]] bool HasProperty(const QString& name) const { return PropKind(name) != pkUnknown; }
  [[nodiscard]] virtual bool HasVisibleProperty(const QString& name) const;
  // Abstract here: raises EAbstractError.
  [[nodiscard]] virtual bool Supports(TProjDevKind kind) const;
  [[nodiscard]] virtual bool SupportsGraphics() const { return false; }
  // Whether the format carries formatted texts (bold, italic, underline), in a bidder's text additions too.
  [[nodiscard]] virtual bool SupportsTextFormatting() const { return false; }

  // ---- The registry ----
  // Appends this class unless it is registered already.
  void Register() const;
  // Empties every entry of this class; the list keeps its length, so the others keep their order.
  void UnRegister() const;
  // Every registered descendant of this class (the class itself excluded) in registration order.
  [[nodiscard]] std::vector<const TProjectDeviceClass*> Devices() const;
  // The first of Devices() whose class name equals `name` without regard to case; nullptr if none.
  [[nodiscard]] const TProjectDeviceClass* GetDevice(const QString& name) const;
  // Empties the registry (shutdown).
  static void ClearRegistry();

 private:
  const QString FClassName;
  const TProjectDeviceClass* const FParent;
};

// The descriptor of file devices.
class TFileDeviceClass : public TProjectDeviceClass {
 public:
  using TProjectDeviceClass::TProjectDeviceClass;
  // Abstract here: raises EAbstractError.
  [[nodiscard]] virtual bool SupportsStream(Stream& stream) const;
  // Opens the file for reading and asks SupportsStream; every failure answers false.
  [[nodiscard]] bool SupportsFile(const QString& file) const;
  // The text behind the first "|" of a file-dialog filter, or the whole text without one.
  [[nodiscard]] static QString RemFiltBez(const QString& filter);
};

// ---------------------------------------------------------------------------------------------------

// The VAT rate that applies to the amounts of the BQ of `item`, in every view and file of them: the
// header's rate where it names one (the cover sheet's, which the bid file carries); else, for the bid
// of `bidder` found in that BQ, the bidder's (none where the bidder gives none); else the rate of the
// BQ's properties, else that of the item's project (of `project` without a BQ). Rounded to the places
// of VAT rates; null where none applies, and an amount's VAT is then 0.
[[nodiscard]] TDouble ApplicableVAT(const THeadedProjObj& header, TBQItem* item, TInt64 bidder, TProject* project);

class TProjectDevice : public THeadedProjObj {
 public:
  enum TDevCalcKind : uint8_t { dckItem, dckBidder };
  enum TGraphicInText : uint8_t { gitUnset, gitNone, gitSimple, gitFull, gitAppendData, gitUseImageField };
  enum TProjectInitOpt : uint8_t { pioFullAddress, pioTryGUID, pioForceGUID, pioFullLoadCG };
  using TProjectInitOpts = TOPSet<TProjectInitOpt>;
  struct TEDFont {
    QString Name;
    int32_t Size = 0;  // points
  };
  using TCGMap = ::TCGMap;
  using CharSet = std::bitset<256>;  // 8-bit characters allowed in a part of a number

  using TProgressExEvent = std::function<void(TProjectDevice& sender, TProgAction action, int current, int max)>;
  using TMessageEvent = std::function<void(TProjectDevice& sender, const QString& message)>;
  // Sets `full_name` and answers whether the file was found.
  using TNeedExtFileEvent = std::function<bool(TProjectDevice& sender, const QString& short_name, QString& full_name)>;
  using TOZFreeFailsEvent = std::function<void(TProjectDevice& sender, const QString& error, TOZFreeFails reasons)>;
  using TOnVerifyError = std::function<void(TProjectDevice& sender, TItemErrors& errors)>;
  using TItemShallWriteEvent = std::function<void(TProjectDevice& sender, TBQItem& item, bool& write)>;
  using TItemReadedEvent = std::function<void(TProjectDevice& sender, TBQItem& item)>;
  // The program-wide project-initialisation hook (this program installs none).
  using TProjectInitHook = std::function<bool(TProject& project, THeadedProjObj* header, const QString& project_id,
                                              TProjectInitOpts opts, const QString& an_id)>;

  class TOPDevLink;
  class TOPContextLink;

  // Keeps the ID an item had in the GAEB DA XML file it was read from.
  class TBQODID : public TBQOptData {
    OP_CLASS(TBQODID, TBQOptData)
   public:
    QString ID;
  };

  // Raises EOutOfParent ("<class name>: Habe keinen Besitzer.") for a nullptr owner. Descendants
  // pass their own descriptor.
  explicit TProjectDevice(TProject* owner, const TProjectDeviceClass& cls = ClassType());
  ~TProjectDevice() override;

  static const TProjectDeviceClass& ClassType();
  [[nodiscard]] const TProjectDeviceClass& ClassInfo() const { return FClass; }
  [[nodiscard]] QString ClassName() const { return FClass.ClassName(); }

  // ---- Registry and projects ----
  // The first device attached to `project` that is of class `cls` (any device for nullptr).
  static bool FindDevice(TProject* project, TProjectDevice*& dev, const TProjectDeviceClass* cls);
  // A new project, owned by the caller. With a context: the stored project of `id` when `id` is a
  // 64-bit integer and one is stored, else a new project in that context. Without: a new project
  // in a null context of its own that lives exactly as long as the project. An integer `id` then
  // also goes to InitProject.
  [[nodiscard]] static TOPPtr<TProject> CreateProject(const QString& id, TOPContext* context);
  // The project-initialisation hook's answer; false without a hook.
  static bool InitProject(TProject& project, THeadedProjObj* header, const QString& project_id, TProjectInitOpts opts,
                          const QString& an_id);
  static void SetProjectInitHook(TProjectInitHook hook);

  // ---- Project ----
  // nullptr once the project has been freed before the device.
  [[nodiscard]] TProject* Project() const { return FProject; }
  [[nodiscard]] TProject* Parent() const { return FProject; }
  // Detaches from the former project, then attaches to `project` and fills the header from it.
  // Raises EOutOfParent for nullptr (the device stays detached then).
  void SetProject(TProject* project);
  [[nodiscard]] bool IsDetached() const { return FProject == nullptr; }
  // The cost-group systems of the project's content section; nullptr without project.
  [[nodiscard]] TCGList* ProjCGs() const;

  // ---- Virtual operations ----
  virtual void SetOZfree(const TOZ& value);
  // Called before (true) and after (false) an item's children by the walks.
  virtual void WriteItem(TBQItem& item, bool begin);
  virtual void ReadItem(TBQItem& item, bool begin);
  [[nodiscard]] virtual QVariant GetPropVal(const QString& name);
  virtual void SetPropVal(const QString& name, const QVariant& value);
  [[nodiscard]] virtual bool IsNumberedItem(TBQItem& item) { return IsNumberedKind(item.Kind()); }
  [[nodiscard]] virtual bool IsNumberedKind(TItemKind kind);
  // Verifies the BQ of `item` (its BQ root): numbers, structure, the numbering mask. Callers empty
  // Errors first. With critical errors: OnVerifyError and then EAbort, or EReportErrors listing
  // every entry when no handler is set.
  virtual void VerifyBQ(TBQItem& item);
  virtual void CheckBQ(TBQItem& bq);
  virtual void AfterVerifyBQ(TBQItem& bq);
  virtual void CheckItem(TBQItem& item);
  virtual void CheckOZMask();
  [[nodiscard]] virtual QString GetItemOZ(TBQItem* item);
  [[nodiscard]] virtual QString OZToDottedNo(const QString& oz);
  [[nodiscard]] virtual std::vector<TOZNoPart> SplitOZ(const QString& oz);
  // Frees the position-reference converter and the editor and forgets the item under replacement.
  virtual void Clear();
  [[nodiscard]] virtual bool ItemIsToWrite(TBQItem& item);
  [[nodiscard]] virtual bool GetCreateCGs() { return FCreateCGs; }
  [[nodiscard]] virtual bool GetNeedsGUID() { return false; }
  virtual void CheckPerformDescr(TBQItem& item);
  virtual void SetCalcKinds(TBQItem::TCalcKinds value) { FCalcKinds = value; }
  // The ID of the item's TBQODID when set, else "I_" + project ID + "_" + item ID (+ "_R").
  [[nodiscard]] virtual QString GetItemDevID(TBQItem& item, bool ref);
  // A reading device reads its whole source into the project and returns the new BQ root.
  virtual TBQItem* ReadBQ();

  // ---- Walks ----
  // WriteItem(item, true), the walk over each child, WriteItem(item, false); an item refused by
  // ItemIsToWrite is skipped with its subtree. Nothing is caught: an exception ends the walk at once.
  void WriteBQ(TBQItem& bq);
  // The same with ReadItem and without the filter. An item whose children it visits sorts them once,
  // after the last child's end call and before its own (not at each child's post).
  void ReadBQ(TBQItem& bq);
  // Both calls for one item, its children not visited.
  void Write(TBQItem& item);
  void Read(TBQItem& item);

  // ---- Numbering mask ----
  [[nodiscard]] const TOZ& OZ() const { return FOZ; }
  void SetOZ(const TOZ& value);  // stored sorted, parts of size 0 dropped
  [[nodiscard]] int OZLen() const { return FOZ.TotalSize(); }
  [[nodiscard]] const TOZ& OZfree() const { return FOZfree; }
  [[nodiscard]] bool OZfreeIsSet() const { return FOZfreeIsSet; }
  [[nodiscard]] bool OZfreeIsSetFromLVinfo() const { return FOZfreeIsSetFromLVinfo; }
  void SetOZfreeIsSetFromLVinfo(bool value) { FOZfreeIsSetFromLVinfo = value; }
  [[nodiscard]] const TOZ& OZDefined() const { return FOZDefined; }
  void SetOZDefined(const TOZ& value) { FOZDefined = value; }
  [[nodiscard]] bool OZfillZero() const { return FOZfillZero; }
  void SetOZfillZero(bool value) { FOZfillZero = value; }
  // ikPosition when the last non-empty segment of `no` cut by the mask is a position or index segment.
  [[nodiscard]] TItemKind KindFromNo(const QString& no) const;
  // Maps a requested mask onto the mask in force (FOZ): see CheckOZMask. On success FOZ becomes
  // `requested`; the last message formed is kept as LastOZFailText.
  TOZFreeFails MapOZ(const TOZ& requested, const QString& invalid_text, const QString& alpha_text, bool report);
  [[nodiscard]] const QString& LastOZFailText() const { return FOZFailText; }
  [[nodiscard]] const TItemKindCountAr& ScannedItems() const { return FScannedItems; }

  // ---- Errors ----
  [[nodiscard]] TItemErrors& Errors() const { return *FErrors; }
  // The statistics of a bid read-back, made on first use.
  [[nodiscard]] TItemReadDataErrors& ReadErrors();
  // Frees the read-back statistics and empties Errors.
  void ClearErrors();
  // Calls OnVerifyError with Errors when set; whether it did.
  bool DoVerifyError();
  [[nodiscard]] bool HasVerifyErrorHandler() const { return static_cast<bool>(FOnVerifyError); }

  // ---- Progress, messages, files ----
  void DoProgress(TProgAction action);
  void IncProgress();
  void DoMessage(const QString& message);
  // Formats safely (a template that does not fit its arguments is shown as it is), then DoMessage.
  void DoMessageFmt(const QString& format, const std::vector<FormatArg>& args);
  // With a handler `full_name` is emptied and the handler decides; without, whether `full_name`
  // names an existing file (not a folder).
  bool DoNeedExtFile(const QString& short_name, QString& full_name);
  // True unless OnItemShallWrite says otherwise.
  bool DoItemShallWrite(TBQItem& item);

  // ---- Editor and position references ----
  // The text accessor of the device's hidden formatted editor, made on first use; lives until
  // Clear or the device's end.
  TTextAccessor& GetED();
  // Clears the editor, selects all and sets the font.
  void SetEDFont(const TEDFont& font);
  TPosVerwConv& GetPVC();
  // Replaces the position references in the editor's current text by the numbers of the items they
  // name, as seen from `item`.
  void ReplacePosVerws(TBQItem& item);

  // ---- Cost-group map ----
  void AddCGMap(const QString& map, TCG* cg);
  // Letter case ignored; nullptr when none.
  [[nodiscard]] TCG* FindCGMap(const QString& map) const;
  [[nodiscard]] QString GetCGMapStr(const TCG* cg) const;
  [[nodiscard]] bool IsCGMapped(const TCG* cg) const;
  void ClearCGMaps() { FCGMaps.clear(); }
  [[nodiscard]] const std::vector<TCGMap>& CGMaps() const { return FCGMaps; }
  // A new posted cost group of the project from `rec`, mapped under `map`; nullptr without project.
  TCG* AddNewCG(const QString& map, const TCGFullRec& rec);
  // The first compatible (or equal) project cost group not yet mapped, mapped under `map`. Without
  // an equal one FindOrAddEqualCG adds one when GetCreateCGs allows, else answers nullptr.
  TCG* FindCompatibleCG(const QString& map, const TCGFullRec& rec);
  TCG* FindOrAddEqualCG(const QString& map, const TCGFullRec& rec);

  // ---- Calculation kinds ----
  [[nodiscard]] TBQItem::TCalcKinds CalcKinds() const { return FCalcKinds; }
  // The first kind of CalcKinds, ckEstimate for an empty set; setting it makes it the only one.
  [[nodiscard]] TBQItem::TCalcKind CalcKind() const;
  void SetCalcKind(TBQItem::TCalcKind kind) { SetCalcKinds(TBQItem::TCalcKinds{kind}); }
  [[nodiscard]] TDevCalcKind DevCalcKind() const { return FDevCalcKind; }
  void SetDevCalcKind(TDevCalcKind kind) { FDevCalcKind = kind; }
  // Bidder mode: dckBidder and a bidder ID in the header.
  [[nodiscard]] bool IsWriteBidderData() const { return FDevCalcKind == dckBidder && !BidderID().IsNull(); }
  [[nodiscard]] bool NeedsGUID() { return GetNeedsGUID(); }

  // ---- Bid values ----
  // Bidder mode: no calculation view and the item's bid data of the header's bidder (made when
  // missing); otherwise the item's view of CalcKind (nullptr for kinds without views) and no bid data.
  void GetItemData(TBQItem& item, TBQCalcData*& calc_data, TBQBiddData*& bidd_data);
  // The bid-data half of GetItemData: nullptr outside bidder mode.
  // While WriteBQ runs, both take the bidder mode and the bidder as they were when the run began (a
  // header look-up for each item would cost more than writing a small item).
  [[nodiscard]] TBQBiddData* GetItemBiddData(TBQItem& item);
  // The item's values as GetItemData finds them, read through ItemValues: the bid's in bidder mode,
  // else the view of CalcKind. Every device that shows or writes an amount reads it here.
  [[nodiscard]] ItemValues ValuesOf(TBQItem& item);
  // The bidder whose bid the device reads (as GetItemData); empty outside bidder mode.
  [[nodiscard]] std::optional<int64_t> ValuesBidder() const;
  // The VAT rate of the amounts of the BQ of `item` as this device shows or writes them:
  // ApplicableVAT with the device's header and, in bidder mode, its bidder.
  [[nodiscard]] TDouble VATRate(TBQItem& item);
  // A new posted bidder of `bq` (a BQ root; nullptr for another item): its name from the header's
  // bidder address, VAT, cash discount and its days from the header's BQ data where set, taken into
  // every comparison. The header's bidder ID becomes the new bidder's ID. Owned by the BQ's data.
  TBQBidder* CreateBidder(TBQItem& bq);

  // ---- Events ----
  TProgressExEvent OnProgress;
  TMessageEvent OnMessage;
  TNeedExtFileEvent OnNeedExtFile;
  TOZFreeFailsEvent OnFreeOZFailed;
  TItemShallWriteEvent OnItemShallWrite;
  TItemReadedEvent OnItemReaded;
  [[nodiscard]] const TOnVerifyError& OnVerifyError() const { return FOnVerifyError; }
  void SetOnVerifyError(TOnVerifyError handler) { FOnVerifyError = std::move(handler); }

  // ---- Options: plain values the callers set and the devices read ----
  int32_t Progress = 0;
  int32_t MaxProgress = 0;
  bool WriteTest = false;
  bool CheckZeroMass = false;
  QString StLPath;  // folder of the STLB-Bau catalogue
  bool CompleteCGs = false;
  QByteArray LongTextTemplate;
  bool ForceTLKNr = false;
  bool ReadToProject = false;
  bool WriteNativeLongText = false;
  bool WriteLongText = false;
  bool WriteGraphic = false;
  bool ReadOZInfo = false;
  bool ReadAddendum = false;
  bool WriteAddendum = false;
  bool ReadTLKNo = false;
  bool ForceRawRead = false;
  bool CheckOZNoPartsHierachy = false;
  // The free mask is the numbering breakdown the tender declared. When it cannot hold the BQ's
  // numbers, CheckOZMask keeps the mask computed from the numbering and adds one warning naming
  // both, instead of a critical error: the bid then describes the numbers it carries.
  bool OZfreeIsTendered = false;
  TGraphicInText GraphicInText = gitUnset;
  TEDFont FontLangText;
  TEDFont FontKurzText;
  void SetCreateCGs(bool value) { FCreateCGs = value; }

  // ---- Limits and characters of numbers (verification) ----
  uint8_t OZMaxLen = 0;
  uint8_t OZMaxIndexLen = 1;
  uint8_t OZMaxPerformLen = 4;
  uint8_t OZMaxStructs = 5;
  uint16_t MaxSubDescrCount = 65535;
  CharSet OZchars;         // structure and position parts: "0".."9"
  CharSet OZIdxChars;      // index part: "0".."9", "A".."Z", "a".."z"
  CharSet OZPerformChars;  // performance-description numbers: "0".."9"
  // The characters of `chars` (Latin-1) as a set.
  [[nodiscard]] static CharSet MakeCharSet(QStringView chars);

 private:
  // Called by the project's link when the project is being freed.
  void ProjectDestroyed();
  // The bidder whose bid data is written: the run's, else BidderID in bidder mode; null otherwise.
  [[nodiscard]] TInt64 WriteBidder() const;

  const TProjectDeviceClass& FClass;
  std::unique_ptr<TOPDevLink> FLinks;
  TProject* FProject = nullptr;  // not owned; nullptr once detached
  std::unique_ptr<TItemErrors> FErrors;
  TOnVerifyError FOnVerifyError;
  TOZ FOZ;
  TOZ FOZfree;
  TOZ FOZDefined;
  bool FOZfreeIsSet = false;
  bool FOZfreeIsSetFromLVinfo = false;
  bool FOZfillZero = false;
  QString FOZFailText;
  TItemKindCountAr FScannedItems{};
  std::unique_ptr<TItemReadDataErrors> FReadErrors;  // made on first use
  TDevCalcKind FDevCalcKind = dckItem;
  bool FRunBidderSet = false;  // FRunBidder holds the bidder of the WriteBQ that runs
  TInt64 FRunBidder;           // null outside bidder mode
  bool FCreateCGs = false;
  std::vector<TCGMap> FCGMaps;
  TBQItem* FPVCItem = nullptr;  // the item under ReplacePosVerws only
  std::unique_ptr<TPosVerwConv> FPVC;
  std::unique_ptr<TFmtEdit> FED;
  TBQItem::TCalcKinds FCalcKinds{TBQItem::ckEstimate};
};

// A device working on a file or on a target stream.
class TFileDevice : public TProjectDevice {
 public:
  explicit TFileDevice(TProject* owner, const TProjectDeviceClass& cls = ClassType());
  ~TFileDevice() override;
  static const TFileDeviceClass& ClassType();

  [[nodiscard]] virtual QString GetFileName() = 0;
  virtual void SetFileName(const QString& value) = 0;
  // The stream to write to or read from; not owned.
  [[nodiscard]] virtual Stream* GetStream() { return FStream; }
  virtual void SetStream(Stream* value) { FStream = value; }
  // Further files a run wrote.
  [[nodiscard]] QStringList& WrittenFiles() { return FWrittenFiles; }

 private:
  QStringList FWrittenFiles;
  Stream* FStream = nullptr;
};

// Device data of one BQ item: the pictures a reader took from the item's text (printed by the long
// printout) and messages of the item.
class TBQDevItemData : public TBQOptData {
  OP_CLASS(TBQDevItemData, TBQOptData)

 public:
  [[nodiscard]] std::vector<std::unique_ptr<Stream>>& Graphics() { return FGraphics; }
  [[nodiscard]] const std::vector<TItemErrorRec>& Errors() const { return FErrors; }
  void AddError(TItemErrorKind kind, const QString& error) { FErrors.push_back({kind, error}); }
  // The texts joined by CR LF.
  [[nodiscard]] QString ErrorStr() const;

 private:
  std::vector<std::unique_ptr<Stream>> FGraphics;
  std::vector<TItemErrorRec> FErrors;
};
