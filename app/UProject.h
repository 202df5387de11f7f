// The project controller: the one object between the main window and the BQ model. It opens a
// tender of any registered GAEB format (the content decides, never the extension), creates the
// bidder whose prices the user enters, reads a bid back into the open tender, writes the bid in the
// tender's format and version and answers the window's questions about items, required data and
// currency formatting. Devices live for one call; the controller keeps only the class and version
// of the device that read the tender.
//
// A save is reported as done only when the device wrote the file without a critical error: a run
// that failed leaves the modified flags, the bid file name and the recent lists as they were.
// Main thread only; no Qt object model (events are std::function members).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "foundation/FormatSettings.h"
#include "foundation/Utils.ZVBtypes.Decs.h"
#include "foundation/Utils.ZVBtypes.h"
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB.h"
#include "gaeb/RUZU.Proj.BQ.Dev.h"
#include "model/BidValueRules.h"
#include "model/RUZU.DB.Project.BQ.h"
#include "model/RUZU.DB.Project.h"
#include "persistence/OP.Core.h"

class ItemValues;
class Stream;
class TBQBidder;
class TBQRTFDevice;
class TItemErrors;
class TRTFContainer;
class TTextParams;

enum TProgressKind : uint8_t { pkBegin, pkDetail, pkEnd };
enum TGetPart : uint8_t;   // output/RUZU.Proj.BQ.Dev.RTF.Long.h
enum TDocPart : uint8_t;   // output/RUZU.Proj.BQ.Dev.RTF.Long.h
enum TTextKind : uint8_t;  // output/RUZU.Proj.BQ.Dev.RTF.Long.h

// Cover-sheet data the bid still lacks (ndCurrencyShort is never produced).
enum TNeededData : uint8_t { ndAN, ndANPLZ, ndCurrency, ndCurrencyShort };
using TNeededDatas = TOPSet<TNeededData>;

// Item data the bid still lacks: unit price, free quantity, markup rate, bidder text entries.
enum TNeededItemData : uint8_t { nidEP, nidQuantity, nidZuschlag, nidTextVar };
using TNeededItemDatas = TOPSet<TNeededItemData>;

struct TNeededItemDataRec {
  TBQItem* Item = nullptr;  // borrowed from the open project
  TNeededItemDatas NeededDatas;
};

// A discount no bid can mean (JudgeDiscount of model/BidValueRules.h): a percentage above 100, an
// amount (dkAbsolute: taken off; dkLumpSum: the total itself) that leaves the BQ or section below 0, a
// discount that itself, or whose total after it, lies beyond the money range.
struct TDiscountFaultRec {
  TBQItem* Item = nullptr;  // borrowed from the open project
  TDiscountVerdict Fault = TDiscountVerdict::kPercentAbove100;
  QString Value;  // the discount as the grid shows it ("150,00 %", "5.000,00 EUR")
  QString Total;  // kTotalBelowZero: the total before the discount, as shown ("zu groß" beyond the money range)
};

// The message that refuses a discount no bid can mean (`judged`) where it is entered, naming `where`,
// the value as typed (`text`) and, for one that leaves its total below 0, that total as shown
// (`total`, TDProject::DiscountTotalShown): "Titel 01.: Der Nachlass "5.000" wurde nicht übernommen:
// die Summe 1.234,56 € würde damit negativ."; empty for a discount that is taken.
[[nodiscard]] QString DiscountRefusal(const TDiscountJudgement& judged, const QString& where, const QString& text,
                                      const QString& total);

// How a text entry of an item text is marked: the tendering party's, and the bidder's empty, blank
// ("...", "___") or filled entries.
enum TTextEntryKind : uint8_t { tekOwner, tekBidderEmpty, tekBidderNoSigns, tekBidder };
using TTextEntryKinds = TOPSet<TTextEntryKind>;
using TEntryColor = int32_t;  // 0x00BBGGRR
using TTextEntryColors = std::array<TEntryColor, 4>;

// The unit-price decimals of a tender just read: Min 2, Max 3; Max follows the decimals the tender
// dictates when they are 2 or 3 (`dictated` 0: none); otherwise, unless `use_always_full`, Max is 2
// for a file of Corvan before version 12 whose prices carry fewer places (`founded`) than the
// project's current Max.
[[nodiscard]] TDecs TenderUPDecs(int dictated, int founded, int current_max, const QString& prog_system,
                                 bool use_always_full);

// Set by TDProject::Load to whether the reading format allows pictures in bidder text additions,
// cleared by Close; read by the bidder text-addition editor.
[[nodiscard]] bool BidderTextGraphicsAllowed();
// Set by TDProject::Load when the reading format carries no formatting in texts (GAEB 90), so that a
// bid carries a bidder's text addition as plain text; cleared by Close. Read by the addition editor.
[[nodiscard]] bool BidderTextPlainOnly();

// A file offered to the program together with others (dropped on the window, named on the command
// line), as the registered devices see it.
struct OfferedFile {
  QString name;
  TGAEBKind kind = gkUnknown;
  // For gkUnknown, why the file is not read when there is more to say than that its format is
  // unknown, in the words opening it would raise: it is missing, a folder, no regular file or not
  // readable, or cut short, damaged or too large for the format it begins in. Empty otherwise.
  QString refusal;
  // A GAEB device knew the format but found the file cut short, damaged or too large: a GAEB file
  // whose phase is not known.
  bool damaged = false;
};

class TDProject {
 public:
  struct TTextWidth {
    int32_t Width = 0;  // pixels
    int32_t PPI = 0;    // pixels per inch at which Width was measured
  };

  using TProgressEvent = std::function<void(TDProject& sender, TProgressKind kind, int percent)>;
  using TNotifyEvent = std::function<void(TDProject& sender)>;
  using TNavigateToItem = std::function<bool(TDProject& sender, TBQItem* item)>;
  using TOnVerifyError = TProjectDevice::TOnVerifyError;

  // Creates the empty project and the headers; reads "UseAlwaysFullUPDecs" from the settings.
  TDProject();
  ~TDProject();
  TDProject(const TDProject&) = delete;
  TDProject& operator=(const TDProject&) = delete;

  // ---- Opening and closing ----
  // Opens a tender: refuses a missing file, a file of no known format, a damaged or cut file and a
  // bid before anything changes; then reads the new tender beside the open one and refuses it when
  // its reading reported a critical error (the messages went to OnError; without a handler they are
  // raised), the open tender untouched; only then closes the open tender, takes the new one, creates
  // the bidder with the tender's prices, applies the defaults and runs the write test when
  // WriteCheck is on. A failure after closing leaves nothing open and passes the exception on.
  // OnProgress sees pkBegin and pkEnd on every path past the refusals.
  void Load(const QString& file_name);
  void Close();
  // The exchange phase of the file as the registered devices recognise it; gkUnknown on any failure.
  [[nodiscard]] TGAEBKind IsValidFile(const QString& file_name);
  // The same with the reason a file of gkUnknown is not read, as Load and Load84 give it.
  [[nodiscard]] OfferedFile ExamineFile(const QString& file_name);

  // ---- Bids ----
  // Reads a bid of the open tender's BQ back; nothing without an open tender. Refuses a missing
  // file and a file that is no bid (also a tender). Everything the reading device found (duplicate
  // numbers, decimals, values it could not take) and the read-back's statistics (items of the tender
  // the bid lacks, entries of the bid no item took or several took) go to OnError as one list after
  // the bid is taken over (the critical entries keep their kind); without a handler they are raised
  // and the read-back fails. A read-back that fails changes nothing: the bidder the device made is
  // deleted, the cover sheet, the current bidder and the modified state stay as they were; what the
  // device found before a failure is shown to a handler first.
  void Load84(const QString& file_name);
  // Write the bid to Save84Name / the given file; nothing without an open tender. False when the
  // device reported critical errors or wrote no file: then the project stays modified and the bid
  // name and recent lists stay as they were (the errors went to OnError, or were raised). A file that
  // could not be written whole (EFileSaveError: a full disk, no permission, a target that is no file)
  // is such a critical error: its message and "Das Angebot wurde nicht gespeichert." end the list,
  // and the earlier file stays as it was.
  bool Save84();
  bool Save84As(const QString& file_name);

  // ---- State ----
  [[nodiscard]] bool IsActive();
  [[nodiscard]] TProject* Project() const { return FProject.get(); }
  [[nodiscard]] THeadedProjObj& ProjHeader() const { return *FProjHeader; }
  [[nodiscard]] THeadedProjObj& OrigProj() const { return *FOrigProj; }
  [[nodiscard]] const QString& FileName() const { return FFile; }
  [[nodiscard]] const QString& File84Name() const { return F84File; }
  [[nodiscard]] const TCustomGAEBdeviceClass* Loader() const { return FLoader; }
  [[nodiscard]] const QString& LoaderTitle() const { return FLoaderTitle; }
  [[nodiscard]] const QString& LoaderVersion() const { return FLoaderVersion; }
  [[nodiscard]] bool IsMwStPreDescribed() const { return FMwStPreDescribed; }
  // What became of the default VAT of the settings for the tender Load opened last, which prescribes
  // none, where the user must learn it: not taken, as the value is no rate (not from 0 to below 100)
  // as given or as kept on the places of VAT rates (99,999 is kept as 100,00), and the tender opened
  // without VAT; or taken rounded to those places (19,005 as 19,01). Names the value (and the rate it
  // is or would be kept as), the settings file, its folder and value name. Empty when it was taken as
  // it stands or not needed.
  [[nodiscard]] const QString& DefaultVATNote() const { return FDefaultVATNote; }
  // The loader is the GAEB DA XML or the GAEB 2000 device.
  [[nodiscard]] bool SupportsFullAddress() const;
  [[nodiscard]] bool IsExtended() const;
  [[nodiscard]] bool IsModified();
  [[nodiscard]] bool WriteTestFailed() const { return FWriteTestFailed; }
  [[nodiscard]] bool IsRemarkBTEAllowed() const { return FIsRemarkBTEAllowed; }
  [[nodiscard]] bool IsNoticePossible() const { return !FNoticeAble.IsEmpty(); }
  [[nodiscard]] TItemKinds NoticeAble() const { return FNoticeAble; }
  [[nodiscard]] TInt64 BidderID() const { return FBidderID; }
  // The first BQ of the project, nullptr when none.
  [[nodiscard]] TBQItem* BQ();
  // The current bidder in the first BQ, nullptr without one.
  [[nodiscard]] TBQBidder* Bidder();
  // The numbering mask the reading device found in the tender.
  [[nodiscard]] const std::vector<TBQOZinfo::TOZrec>& GAEBOZ() const { return FGAEBOZ; }
  // The program's format settings with the open tender's currency code as CurrencyString.
  [[nodiscard]] const FormatSettings& Format() const { return FFormat; }

  // Setting "WriteCheck" (default on) and "UseFoundedOZ90" (always reads true).
  [[nodiscard]] bool WriteCheck() const;
  void SetWriteCheck(bool value);
  [[nodiscard]] bool UseFoundedOZ() const { return true; }
  void SetUseFoundedOZ(bool value);

  // ---- Names and filters ----
  // The bid last read or written; else the tender's name with the loader's phase-84 extension;
  // empty without a tender file.
  [[nodiscard]] QString Save84Name() const;
  [[nodiscard]] bool IsSave84NameAvailable() const { return !F84File.isEmpty(); }
  // The loader's phase-84 patterns without "*.", empty parts dropped ("X84", "x84"); empty without
  // a loader.
  [[nodiscard]] QStringList DA84Extensions() const;
  [[nodiscard]] QString OpenFilter() const;
  [[nodiscard]] QString Open84Filter() const;
  [[nodiscard]] QString Save84Filter() const;
  [[nodiscard]] QString Def84Ext() const;

  // ---- Required data and items ----
  [[nodiscard]] TNeededDatas IsDataNeeded();
  // What `item` still lacks of `needed` for the current bidder; empty for nullptr, a removed item or
  // without a bidder.
  [[nodiscard]] TNeededItemDatas CheckItem(TBQItem* item, TNeededItemDatas needed);
  // Every item of every BQ that lacks something, in tree order.
  [[nodiscard]] std::vector<TNeededItemDataRec> GetIsItemDataNeeded(TNeededItemDatas needed);
  // Every discount of the current bidder that no bid can mean (JudgeDiscount), in tree order, rounded
  // to its places as shown; typing refuses them, but an earlier project may hold one. Removed items are
  // left out, and so is an amount off a section whose total is beyond the money range, which no rule
  // can judge (saving names the section).
  [[nodiscard]] std::vector<TDiscountFaultRec> GetImpossibleDiscounts();
  // A discount as JudgeDiscount judged it, as the window shows it: its value ("150,00 %", "5.000,00 €";
  // one beyond the money range on its places), and the total it is taken off ("zu groß" beyond the
  // money range, never 0; 0,00 € for none).
  [[nodiscard]] QString DiscountShown(const TDiscountJudgement& judged);
  [[nodiscard]] QString DiscountTotalShown(const TDiscountJudgement& judged);

  // A discount of the current bidder (without one: of the estimate) that counts: a percentage other
  // than 0, or an amount or lump sum on a BQ or section.
  [[nodiscard]] bool IsDiscounted();
  // May the bidder fill the item's text entries.
  [[nodiscard]] bool IsBTEAllowed(TBQItem* item) const;
  [[nodiscard]] bool IsItemNoticeAble(TBQItem* item) const;
  // Empty, or only characters up to blank, "'", "." and "_"; rich text is never blank when it holds
  // a picture.
  [[nodiscard]] bool IsEntryBlank(const QString& value);
  // The item text as RTF as the bidder sees it, the bidder's entries filled in; with `mark_bidder`
  // each entry's background shows its kind (TextEntryColors). `params` receives the item's text
  // parameters (nullptr when it has none), owned by the caller.
  [[nodiscard]] QByteArray GetText(TBQItem* item, std::unique_ptr<TTextParams>& params, bool mark_bidder,
                                   TTextEntryKinds& teks);
  [[nodiscard]] const TTextEntryColors& TextEntryColors() const { return FTextEntryColors; }

  // ---- Places of typed values ----
  // The places a value typed into the bid is taken with (rounded once, where it is typed), and whether
  // the tender's format sets them (its bid file carries no more) rather than the program's places.
  struct TTypedPlaces {
    TDecs Decs;
    bool ByFile = false;
  };
  // A percentage discount: the project's discount places, no more than the format's bid carries
  // (ApplyBidPlaces; GAEB 2000: 2).
  [[nodiscard]] TTypedPlaces TypedDiscountPlaces() const;
  // A unit-price component of an item with the unit `unit`: the unit-price places of the unit, no
  // more than the format's bid carries for a component (GAEB 90: 2), so that the unit price, their
  // sum, is the one the file states and reads back.
  [[nodiscard]] TTypedPlaces TypedUPComponentPlaces(const QString& unit) const;
  // The note on a value given as `given` for the field `name` and taken as `taken`, with fewer
  // places: those of the project, or (`by_file`) those the bid file carries. Without the item, which
  // the caller names.
  [[nodiscard]] static QString RoundedValueNote(const QString& given, const QString& name, const QString& taken,
                                                bool by_file);
  // A unit-price component of the current bid that was taken with fewer places (FitUPComponents):
  // its item and the note naming it.
  struct TFittedUPComponent {
    TBQItem* Item = nullptr;
    QString Note;
  };
  // Every unit-price component of the bid of `bidder` on the places typing takes it with
  // (TypedUPComponentPlaces): one with more, which came by another way than typing (a prices file, a
  // bid read back, an earlier project), is rounded to them, so that the unit price, their sum, and the
  // totals from it are those the bid file states and the window shows. Each is named as typing names
  // it (RoundedValueNote: "Der Wert "20,005" (Lohn) hat mehr Nachkommastellen, als die
  // Angebotsdatei aufnimmt, und wurde als 20,01 übernommen."), in tree order. Removed items too: a
  // bid carries their prices.
  std::vector<TFittedUPComponent> FitUPComponents(int64_t bidder);

  // ---- Currency, VAT, default address ----
  void SetProjCurr(const QString& curr, const QString& display_name);
  // The bid's VAT rate: `vat` (null: none) rounded to the places of VAT rates, which every bid file
  // carries, becomes the header's and the bidder's rate, the one rate every view and file of the bid
  // takes. True when `vat` had more places and was rounded.
  bool SetVAT(const TDouble& vat);
  // The places of VAT rates, to which every way in rounds a rate (SetVAT): the rate kept.
  [[nodiscard]] TDecs VATPlaces() const;
  void SaveCur(const QString& cur, const QString& cur_lbl);
  void SaveVAT(const TDouble& vat);
  void SaveDefCur();
  void SaveDefVAT();
  void LoadDefAdr(bool only_if_empty);
  void SaveDefAdr();
  [[nodiscard]] QString FmtCurr(Currency value, bool is_null, bool display);
  [[nodiscard]] QString FmtEPCurr(Currency value, bool is_null, bool display);
  [[nodiscard]] QString CurrencyStr() const;
  [[nodiscard]] uint8_t CurrencyFmt() const;
  [[nodiscard]] uint8_t CurrencyDecs();
  [[nodiscard]] uint8_t CurrencyEPDecs();

  // ---- Text widths ----
  void SetTextWidth(int32_t value, int32_t ppi);
  void SetTextVorbWidth(int32_t value, int32_t ppi);
  [[nodiscard]] int32_t TextWidth() const { return FTextWidth.Width; }
  [[nodiscard]] int32_t TextVorbWidth() const { return FTextVorbWidth.Width; }
  [[nodiscard]] const TTextWidth& TextWidthRec() const { return FTextWidth; }
  [[nodiscard]] const TTextWidth& TextVorbWidthRec() const { return FTextVorbWidth; }

  // ---- Printing (app/UProject.print.cpp) ----
  enum TPrintOpt : uint8_t { poShort, poBlank, poGraphics, poShortExtended };
  using TPrintOpts = TOPSet<TPrintOpt>;
  struct TPrintOptData {
    QString SignLinetext;  // plain text or RTF in place of the standard signature line; empty: standard
  };
  // Prints the first BQ as the long or the short list (poShort) into `stream` (the preview; nothing
  // is opened) or into the file `file_name`, which is then opened with the desktop's program. Without
  // a BQ nothing happens. OnProgress sees pkBegin and, also when the device fails, pkEnd; a failure
  // is passed on and opens nothing. Printing enters nothing: IsModified stays as it was.
  void Print(const QString& file_name, Stream* stream, TPrintOpts opts);
  // "Print\BQL." + "S", "B", "G" for poShort, poBlank, poGraphics + "\opts\".
  [[nodiscard]] static QString GetPrintKey(TPrintOpts opts);
  // The signature-line text stored for the list kind; empty when none is stored.
  [[nodiscard]] TPrintOptData GetPrintOptData(TPrintOpts opts);
  // Stores a text (the folder made when missing); an empty text removes it and creates no folder.
  void SetPrintOptData(TPrintOpts opts, const TPrintOptData& value);
  // The list's title; empty for a set of options that is no list kind (poShortExtended not counted).
  [[nodiscard]] static QString GetPrintTitle(TPrintOpts opts);
  // The long list's page header of the BQ and summary pages (written into `stream`); false for every
  // other part, so that the device writes its own.
  bool GetPrintPart(TBQRTFDevice& sender, Stream* stream, TGetPart part, TDocPart doc_part);
  // The long list's item texts: tkText1 the text with the bidder's entries, tkText2 the bidder's note.
  void GetPrintText(TBQRTFDevice& sender, TBQItem& item, TTextKind kind, QByteArray& text);

  bool Navigate(TBQItem* item);
  void Activate();

  // ---- Events ----
  TProgressEvent OnProgress;
  // Verification errors of a device run (not of the write test); without a handler they are raised.
  TOnVerifyError OnError;
  TNotifyEvent AfterClose;
  TNotifyEvent BeforeClose;
  TNotifyEvent BeforeOpen;
  TNotifyEvent AfterOpen;
  TNotifyEvent AfterOpen84;
  TNotifyEvent BeforeOpen84;
  TOnVerifyError OnWriteCheckError;
  TNavigateToItem OnNavigate;
  TNotifyEvent OnActivate;
  TNotifyEvent OnHistoryFileChanged;
  TNotifyEvent OnHistoryFile84Changed;

  // The screen resolution assumed for text widths (the core has no screen).
  static constexpr int32_t kScreenPPI = 96;

 private:
  struct DeviceRun;

  // The file-not-found text for a missing file, and for a file that cannot be read what it is (a
  // folder, no regular file, no permission to read; FileRefusalText); empty when it opens for reading.
  [[nodiscard]] static QString ReadRefusalText(const QString& file_name);
  // Raises ReadRefusalText when there is one.
  static void CheckFileExists(const QString& file_name);
  // The phase and the class of the first registered GAEB device that recognises the file, probed on
  // `project`.
  GAEBProbeResult GetFileKind(const QString& file_name, TProject* project);
  // A configured reading device on `project` when the file is a tender (bid false) or a bid (bid
  // true), else nullptr; `kind` receives the phase. Raises EGAEBFileDamaged for a file that a device
  // knows as its format but found cut short or damaged.
  std::unique_ptr<TCustomGAEBdevice> CreateDeviceForFile(TProject* project, const QString& file_name, bool bid,
                                                         TGAEBKind& kind);
  // What writing the bid came to, built from the writing device's list of messages.
  struct TBidWrite {
    QString File;        // the bid file written; empty when none was (a failure, or the write test)
    bool Failed = true;  // a critical message, or no file written (nothing was tried without a tender)
    // The messages to show: the device's list when the device reported it or it holds a critical
    // error; nullptr when there is nothing to show. Owned by Device.
    TItemErrors* Messages = nullptr;
    std::unique_ptr<TProjectDevice> Device;  // the writer, kept for its messages
  };
  // Writes the bid to `file_name`, or only runs the writer when `test` (the write test after loading).
  // Raises only what is not the device's verdict: an abort it did not report, or another failure
  // than the file's; a file not written whole is part of the verdict, which is in the result.
  TBidWrite Write84(const QString& file_name, bool test);
  void ApplyDefaults();
  void UpdateNoticeAble();
  void UpdateHistory(bool bid);
  void DoProgress(TProgressKind kind, int percent);
  void DeviceProgress(int current, int max);
  void DeviceVerifyError(TProjectDevice& sender, TItemErrors& errors);
  void WriteTestVerifyError(TProjectDevice& sender, TItemErrors& errors);
  [[nodiscard]] TDecs LoadedUPDecs(TCustomGAEBdevice& device);
  // The places of the tender's totals and percentage discounts: what the bid in `format` carries.
  void ApplyBidPlaces(const TCustomGAEBdeviceClass& format);
  void ClearModified();
  void Notify(const TNotifyEvent& event);
  // The bidder's entries taken over into `params` from the bid data (cleared when it has none).
  void TakeBidderEntries(TBQItem& item, TTextParams& params);

  // The open project. Each load reads the tender into a project of its own and takes it in place of
  // this one only when the tender was read without a critical error; Close frees the content.
  TOPPtr<TProject> FProject;
  QString FFile;
  QString F84File;
  const TCustomGAEBdeviceClass* FLoader = nullptr;  // a registered class; nullptr when nothing is open
  QString FLoaderTitle;
  QString FLoaderVersion;
  bool FMwStPreDescribed = false;
  QString FDefaultVATNote;
  TTextWidth FTextVorbWidth;
  TTextWidth FTextWidth;
  std::vector<TBQOZinfo::TOZrec> FGAEBOZ;
  TItemKinds FNoticeAble;
  std::unique_ptr<THeadedProjObj> FOrigProj;
  TTextEntryColors FTextEntryColors{};
  bool FWriteTestFailed = false;
  bool FUseAlwaysFullUPDecs = false;
  bool FIsRemarkBTEAllowed = false;
  bool FIsBidCommPerm = false;
  TInt64 FOrigBidderID;
  TInt64 FBidderID;
  std::unique_ptr<THeadedProjObj> FProjHeader;
  std::unique_ptr<TRTFContainer> FEditor;  // hidden, tests entries for blankness
  FormatSettings FFormat;
  // Whether a verification handler saw the errors of the running device (each run reports once).
  bool FErrorsReported = false;
};
