// What the three GAEB formats share: the exchange phases with their texts and file-dialog captions,
// and the device base below.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QHash>
#include <QString>
#include <QStringList>

#include "foundation/Exceptions.h"
#include "gaeb/RUZU.Proj.BQ.Dev.h"
#include "persistence/RUZU.DB.Types.CG.h"

struct TDiscountJudgement;  // model/BidValueRules.h

class TTextParams;
namespace foundation {
class FixedTextLog;
}  // namespace foundation

// The exchange phase of a GAEB file. 83 is the tender with prices requested, 84 the bid.
enum TGAEBKind : uint8_t { gkUnknown, gkD80, gkD81, gkD82, gkD83, gkD84, gkD85, gkD86, gkD87, gkD88, gkD89 };
constexpr TGAEBKind kLastGAEBKind = gkD89;

// "80" to "89"; empty for gkUnknown and values outside the enumeration.
[[nodiscard]] QString GAEBKindText(TGAEBKind kind);
// The kind whose phase text equals `text` after trimming; gkUnknown for any other text.
[[nodiscard]] TGAEBKind GAEBKindFromText(const QString& text);
// The file-dialog caption of a phase: "Alle Dateien" for gkUnknown, "GAEB DA 80 - Dateien" ... (translatable).
[[nodiscard]] QString GAEBFilterCaption(TGAEBKind kind);

// ---------------------------------------------------------------------------------------------------
// The common base of the three GAEB devices (DA XML, GAEB 2000, GAEB 90): the exchange phase and
// version of a run, file extensions and dialog filters by phase, the header probe that recognises a
// file, and the checks and conversions the formats share. Main thread only.

class TCustomGAEBdevice;

// The class functions of a GAEB device class. A concrete device's descriptor derives from this one
// and answers ReadHeader's companions: SupportsGAEB, Extension and Filter of its phases,
// LVReadFilter, its versions and Title.
class TCustomGAEBdeviceClass : public TFileDeviceClass {
 public:
  using TFileDeviceClass::TFileDeviceClass;
  // Abstract here: raises EAbstractError.
  [[nodiscard]] virtual bool SupportsGAEB(TGAEBKind kind) const;
  // The format letter and the phase text ("X84"); empty here.
  [[nodiscard]] virtual QString Extension(TGAEBKind kind) const;
  // The pattern part of Filter(kind).
  [[nodiscard]] QString Extensions(TGAEBKind kind) const;
  // The caption of the phase, "|" and the patterns separated by ";"; empty for unsupported phases.
  // Here: the combined filter of all registered GAEB devices (below).
  [[nodiscard]] virtual QString Filter(TGAEBKind kind) const;
  // The filter of the phases a device reads as a tender. Here: the combined filter of all devices.
  [[nodiscard]] virtual QString LVReadFilter() const;
  [[nodiscard]] virtual bool NeedsPLZ() const { return false; }
  [[nodiscard]] virtual bool Needs32Bit() const { return true; }
  [[nodiscard]] virtual uint16_t LaunchYear() const { return 1985; }
  // The places of a percentage discount that the format's bid carries whole; a bid of the format
  // takes no more (the controller rounds a discount entered to them). DA XML: 6 ("DiscountPcnt").
  [[nodiscard]] virtual int DiscountPercentPlaces() const { return 6; }
  // The places of a unit-price component that the format's bid carries whole; a component typed is
  // rounded to them, so that the unit price (their sum) is the one the file states. DA XML: 3
  // ("UPComp1" .. "UPComp6").
  [[nodiscard]] virtual int UPComponentPlaces() const { return 3; }
  [[nodiscard]] virtual QString VersionEnum() const;
  [[nodiscard]] virtual QString VersionDefault() const;

  // Combined filters over every registered GAEB device, in registration order, patterns sorted and
  // without duplicates: for gkUnknown "Alle Dateien|*.*"; for a phase its caption and the patterns
  // (empty when no device has any); the tender filter over the phases 80 to 83, 85, 86, 88 and 89
  // with the caption "GAEB- Dateien".
  [[nodiscard]] static QString CombinedFilter(TGAEBKind kind);
  [[nodiscard]] static QString CombinedLVReadFilter();
};

class TCustomGAEBdevice;

// Raised by a reader for a file of its format that is cut short or damaged (a missing end, blocks
// that do not close, XML that is not well-formed): the message says so and where reading stopped.
// Also for a file of its format that it does not read at all (larger than it reads), the message
// naming the limit. Nothing of such a file is taken.
class EGAEBFileDamaged : public Exception {
 public:
  using Exception::Exception;
};
// "Die Datei "name" ist unvollständig oder beschädigt. Das Lesen endete in Zeile n: reason" (without
// the name when `file_name` is empty, as for a stream).
[[nodiscard]] QString GAEBIncompleteText(const QString& file_name, int64_t line, const QString& reason);

// A reader builds of a file no more than it reads from a file of that size; a file that asks for
// more (by nesting, or by entries, elements or items each a few bytes long) is refused, raising
// EGAEBFileDamaged with GAEBTooDenseText, before it is built. Items of the BQ (positions, sections,
// remarks and the others) take about 3 KB of memory each, and a few bytes of a file may ask for one,
// so a file gives at most MaxBQItems of its size: any number up to 50,000 (the largest tender the
// program opens has 50,000 items, 4 KB of DA XML each), beyond that one for each 2 KB. Tenders have
// 300 bytes to 5 KB an item, so one of more than 50,000 items with less than 2 KB each is refused as
// well (a GAEB 2000 file of 200,000 positions of 575 bytes, 115 MB, took 1.1 GB to open).
inline constexpr int64_t kFreeBQItems = 50000;
inline constexpr int64_t kFileBytesPerBQItem = 2048;
[[nodiscard]] constexpr int64_t MaxBQItems(int64_t file_bytes) {
  return kFreeBQItems + file_bytes / kFileBytesPerBQItem;
}
// A bid (phase 84) builds no items: it is read back into the open tender, and only an index of its
// entries (positions, sections and the others, a few hundred bytes each) is made. It carries no texts
// and is denser than the tender it answers: the program's own bid of a tender of 55,000 items with
// short texts had 7 MB, 130 bytes an entry, where MaxBQItems gave 53,400. A reader holds a bid to
// MaxBidEntries of its size instead: any number up to 50,000, beyond that one for each
// `file_bytes_per_entry` bytes (each reader's kFileBytesPerBidEntry: less than half of what an entry
// takes in the densest bid its writer makes, so that a bid written without indents reads back too),
// but never more than the items of the largest tender the reader opens (MaxBQItems of
// `max_file_bytes`), which a bid of this program answers with one entry each at most.
[[nodiscard]] constexpr int64_t MaxBidEntries(int64_t file_bytes, int64_t file_bytes_per_entry,
                                              int64_t max_file_bytes) {
  return std::min(kFreeBQItems + file_bytes / file_bytes_per_entry, MaxBQItems(max_file_bytes));
}
// A file's size in whole MB, rounded up, as the messages of a file too large give it.
[[nodiscard]] constexpr int64_t WholeMB(int64_t bytes) {
  constexpr int64_t kMB = int64_t{1} << 20;
  return (bytes + kMB - 1) / kMB;
}
// "Die Datei "name" wird nicht gelesen: Ab Zeile n enthält sie mehr, als das Programm aus einer
// GAEB-Datei ihrer Größe liest: reason" (without the name when `file_name` is empty).
[[nodiscard]] QString GAEBTooDenseText(const QString& file_name, int64_t line, const QString& reason);

// The most a reader takes of one text of an item: the plain long text and the short text. A longer
// text is cut there and reported as an error of the item (TextTooLongText); the file opens with the
// rest. A long text in RTF is bound to as many characters of RTF (CutRTF); a DA XML long text to as
// many characters of the text its element shows.
constexpr qsizetype kMaxPlainTextChars = qsizetype{1} << 20;
constexpr qsizetype kMaxShortTextChars = 4096;
// Cuts `text` to `limit` characters; the length it had when it was longer, else 0.
qsizetype CutText(QString& text, qsizetype limit);
// Cuts an RTF text of more than `limit` characters (of the RTF as written) so that it stays whole:
// at the last token boundary before the limit (a text run is cut between its characters and escapes),
// before a group of a picture, an object, a "\*" destination or a header table the limit falls in,
// and before the "\bin" whose data it falls in; the groups left open are closed there. Returns the
// length it had when it was longer, else 0; `kept` gets the characters kept before the closing braces.
qsizetype CutRTF(QString& rtf, qsizetype limit, qsizetype& kept);
// "Der Langtext (Kurztext) ist mit n Zeichen zu lang und wurde nach m Zeichen abgeschnitten.", m
// being `kept`, or the bound of the text (kMaxPlainTextChars, kMaxShortTextChars) when negative.
[[nodiscard]] QString TextTooLongText(bool long_text, qsizetype length, qsizetype kept = -1);

// Why a file cannot be read before any device looks at it.
enum class FileRefusal : uint8_t {
  kNone,          // it opens for reading
  kMissing,       // no such file
  kFolder,        // a folder
  kNoFile,        // no regular file: a FIFO, a socket or a device
  kNoPermission,  // this user may not read it
  kUnreadable,    // it does not open for another reason
};
// Looks at `file_name` (links followed) and opens it for reading once; a FIFO or device is never
// opened, so this never waits.
[[nodiscard]] FileRefusal ClassifyFileForReading(const QString& file_name);
// The refusal that the error `error` (an errno) of opening an existing file for reading means.
[[nodiscard]] FileRefusal RefusalOfOpenError(int error);
// The German message of a refusal naming the file; empty for kNone.
[[nodiscard]] QString FileRefusalText(FileRefusal refusal, const QString& file_name);

// What the header probe found: the device class that recognised the file and the phase.
struct GAEBProbeResult {
  const TCustomGAEBdeviceClass* device = nullptr;  // nullptr: no device recognised the file
  TGAEBKind kind = gkUnknown;
  // The device of that class that read the header, on the probe's project; null with `device`.
  // Reading the file with it takes up what its header read kept (a DA XML file is parsed once).
  std::unique_ptr<TCustomGAEBdevice> reader;
  // The message of a device that knew the format but found the file damaged (EGAEBFileDamaged);
  // the probe stops there and `device` stays null.
  QString damaged;
  // Why no device was asked: the file is missing, a folder, no regular file or unreadable
  // (FileRefusalText); `device` stays null.
  QString refused;
};
// Offers the file to every registered GAEB device in registration order, each made anew on
// `project`; an exception counts as "not recognised", except EGAEBFileDamaged, which ends the probe
// with its message; the first phase found wins and its device is handed out as `reader`, the
// others are freed after their answer. The file's extension plays no part. A file that cannot be
// read (ClassifyFileForReading) is offered to no device: `refused` says why.
[[nodiscard]] GAEBProbeResult ProbeGAEBFile(TProject* project, const QString& file_name);
// The probe for opening a tender or reading a bid back: raises Exception with the German message
// when the file cannot be read, when no device recognised it, or when a tender is a bid (phase 84)
// or a bid is none, and EGAEBFileDamaged for a damaged file.
[[nodiscard]] GAEBProbeResult ProbeGAEBTender(TProject* project, const QString& file_name);
[[nodiscard]] GAEBProbeResult ProbeGAEBBid(TProject* project, const QString& file_name);

class TCustomGAEBdevice : public TFileDevice {
 public:
  explicit TCustomGAEBdevice(TProject* owner, const TCustomGAEBdeviceClass& cls = ClassType());
  ~TCustomGAEBdevice() override;
  static const TCustomGAEBdeviceClass& ClassType();
  [[nodiscard]] const TCustomGAEBdeviceClass& GAEBClass() const {
    return static_cast<const TCustomGAEBdeviceClass&>(ClassInfo());
  }

  // ---- Virtual operations ----
  [[nodiscard]] virtual QString GetVersionStr() { return QStringLiteral("1.0"); }
  virtual void SetVersionStr(const QString& value) { (void)value; }
  // Clears the GAEB info of the header, then sets device class, title and version.
  virtual void InitGAEBInfo();
  [[nodiscard]] virtual bool GetIsRemarkBTEPossible() { return false; }
  [[nodiscard]] virtual QString GetItemStLNo(TBQItem& item);
  // The GAEB form of the number of STLB-Bau parameters; empty for other parameters and nullptr.
  [[nodiscard]] virtual QString GetStLNo(TTextParams* params);
  // The phase in the file's header; gkUnknown for a file of another format, which a device tells from
  // the file's first bytes without reading the rest. May raise on unreadable input. Abstract here:
  // raises EAbstractError.
  virtual TGAEBKind ReadHeader(const QString& file_name);
  virtual TGAEBKind ReadHeader(Stream& stream);

  // ---- Replaced operations ----
  void CheckItem(TBQItem& item) override;
  void Clear() override;
  [[nodiscard]] bool GetCreateCGs() override;
  void CheckPerformDescr(TBQItem& item) override;
  // With prices: names, critical, each section (or the BQ) whose total the money range cannot hold
  // (ItemValues::TotalSumClearedOutOfRange, TotalSumDiscountedOutOfRange): no file carries such a
  // total, and none is written as 0 or as the sum of the other parts. Only the innermost is named: a
  // section above it cannot hold its total for that reason alone. The BQ is named the same way when
  // its net fits and the VAT or the gross formed from it at the rate that applies does not (a rate no
  // bid can mean is CheckBidValues' to name): no file carries the bid without its gross.
  void AfterVerifyBQ(TBQItem& bq) override;

  // ---- Phase and options ----
  [[nodiscard]] TGAEBKind DPKind() const { return FDPKind; }
  void SetDPKind(TGAEBKind kind) { FDPKind = kind; }
  // The phase text of DPKind when the device supports it, else empty.
  [[nodiscard]] QString DPhase() const;
  [[nodiscard]] QString VersionStr() { return GetVersionStr(); }
  [[nodiscard]] bool IsRemarkBTEPossible() { return GetIsRemarkBTEPossible(); }
  [[nodiscard]] TGAEBInfo& GAEBInfo() const { return *FGAEBInfo; }
  [[nodiscard]] uint8_t FoundedUPDecs() const { return FFoundedUPDecs; }
  [[nodiscard]] bool IsBidderPrg() const { return FIsBidderPrg; }
  // Setting it also sets InitProjFull.
  void SetIsBidderPrg(bool value);
  [[nodiscard]] bool HasDirectItemCGs() const { return FHasDirectItemCGs; }
  void SetHasDirectItemCGs(bool value) { FHasDirectItemCGs = value; }

  bool WritePrices = false;
  bool ForceTLKnrWrite = false;
  bool FullProcessHeader = false;
  bool WriteFullAddress = false;
  bool EntryLVInfoInLVText = false;
  bool WritePreRemarkFirst = true;
  bool ReadRemovedItems = false;
  bool AdjustProvis = false;
  bool KeepWrongCompatible = false;
  bool InitProjFull = false;

  // ---- Shared helpers ----
  // Performance descriptions by number (leading blanks and zeros dropped while two characters
  // remain); a second one of a number is a critical item error.
  void RegisterPerformDescr(TBQItem& item);
  // Links a position or markup item to the performance description or the position `no` names and
  // reports one that does not exist.
  void ResolveRefNo(TBQItem& item, const QString& no, bool perform_descr);
  void CheckRefFound(TBQItem& item, const QString& no, bool perform_descr);
  // Places behind "," or "." without trailing zeros and blanks (locale-free).
  [[nodiscard]] static int CountDecimals(const QString& value);
  void NoteUPDecs(int decimals);
  int CountUPDecs(const QString& up);
  void CheckUPDecs(TBQItem& item, const QString& up);
  [[nodiscard]] bool IsQuantityDecsOK(const QString& quantity, const QString& unit, int& decimals, int& max_decimals);
  void CheckQuantityDecs(TBQItem& item, const QString& quantity);
  // Where an amount of a file goes, which decides what more places than the item keeps mean.
  enum class AmountUse : uint8_t {
    kTender,         // a tender's price: a critical error (CheckUPDecs); the value is kept as read
    kTenderAverage,  // a tender's average unit price, which no check refuses: taken rounded, an error
    kBid,            // a value of a bid read back: taken rounded, a critical error (what the bid lost)
  };
  // The amount the file's `text` (captioned `name`: "EP", a component's name) gives `item`, whose
  // places are `decs`: read exactly from the decimal text (FileNumber), never through a binary float.
  // Empty for an empty text; for a text that is no number, which is named when `name_no_number`; and
  // for a value the currency range cannot hold, which is named as too large. A value with more places
  // than the item keeps is taken and named as `use` says, rounded once from the file's digits.
  std::optional<Currency> TakeAmount(TBQItem& item, const QString& name, const QString& text, TDecs decs, AmountUse use,
                                     bool name_no_number);
  // A value of the file (`text`, captioned `name`) that the reader could not take: no number, or (with
  // `may_be_too_large`, for a format whose numbers have no fixed width) a number beyond what the value
  // holds. Named as not taken, with `item` (nullptr: the file's head): critically in a bid read back,
  // which carries it, else as an error.
  void NameValueNotTaken(TBQItem* item, const QString& text, const QString& name, bool may_be_too_large = true);
  // A quantity or markup rate of a bid read back with more places than the item keeps (`decs`): one
  // critical item error naming the file's value (`text`, captioned `name`: "Menge", "Zuschlag") and
  // the one the totals work with (`stored` rounded); the value itself is kept as read.
  void CheckTakenRounded(TBQItem& item, const QString& name, const QString& text, double stored, TDecs decs);
  // A discount of `kind` that a file gives `item` (`value`; `text`, the number as the file writes it):
  // whether it goes into the item's data (the bidder's in a read-back). One that no bid can mean by its
  // value alone (JudgeDiscountValue of model/BidValueRules.h: a percentage above 100, a lump sum below
  // 0, an amount beyond the money range) is not taken and named with the value as the file gives it:
  // critical in a bid read back, an error in a tender (which then has no discount there). One below 0
  // is a surcharge and taken. A value with more places than the item keeps is named as taken rounded:
  // critical in a bid (CheckTakenRounded), an error in a tender. Every discount of a bid is judged
  // against the total it is taken off once the read-back has taken every value (CheckTakenDiscounts).
  [[nodiscard]] bool IsFileDiscountTaken(TBQItem& item, TDiscountKind kind, double value, const QString& text);
  // The same for a format that holds the discount in another form (GAEB 90: a factor): named by its value.
  [[nodiscard]] bool IsFileDiscountTaken(TBQItem& item, TDiscountKind kind, double value) {
    return IsFileDiscountTaken(item, kind, value, QString::number(value, 'g', 15));
  }
  // The end step of a bid read back into `bq`, once every value is taken and before the bidder's sums
  // are made: a discount the bid took (IsFileDiscountTaken) that leaves its total below 0 or puts it
  // beyond the money range (JudgeDiscount of model/BidValueRules.h) is taken back and named, critical,
  // as IsFileDiscountTaken names a discount no bid can mean, with the value as the file gives it.
  // Inner items are judged first: their totals make those above them. An amount is not judged against
  // a total beyond the money range (AfterVerifyBQ names it when the bid is saved). The readers of the
  // three formats call it alike.
  void CheckTakenDiscounts(TBQItem& bq);
  // The VAT rate the file's head gave (LVInfo().VAT()), once the head is read: a rate no bid can mean
  // (model/BidValueRules.h) is dropped from the head and from the bidder a read-back made for `bq`
  // (nullptr: none), and named as IsFileDiscountTaken names a discount; a rate with more places than
  // VAT rates keep is named as taken rounded; a rate the head writes (SetFileVATText) that is no number
  // or too large for one is named as not taken, critically in a bid. Every reader of a tender or a bid
  // calls it.
  void CheckFileVAT(TBQItem* bq);
  // Once a writer has verified the BQ `bq` and before it writes it with its prices: a discount or a
  // VAT rate that no bid can mean (model/BidValueRules.h) is a critical error of the item it belongs
  // to (the BQ for the VAT rate), so that the run saves nothing: a percentage above 100 ("Der Wert
  // Nachlass darf nicht größer als 100 % sein (150,00 %)!"), an amount that leaves its total below 0
  // (named by that total), a discount beyond the money range, a VAT rate below 0 or of 100 % and more.
  // A surcharge (a discount below 0) is written as it is. A bid whose BQ total or net is below 0 is
  // refused the same way, naming the BQ: a section of credits may be below 0, a bid may not. Nothing is
  // raised: the writer goes on and names what else it finds. The writers of the three formats call it
  // alike.
  void CheckBidValues(TBQItem& bq);
  // The free quantity `value` of a bid read back (`text` as the file gives it) into the item's bid
  // data `bid`, else its calculation view `calc` (both null: nothing happens); more places than the
  // item keeps are named (CheckTakenRounded).
  void TakeBidQuantity(TBQItem& item, TBQBiddData* bid, TBQCalcData* calc, const QString& text, double value);
  // Once an item's quantity and prices are read into `bid`, else `calc`: a total price beyond the
  // currency range is named with the unit price and the quantity, and the unit price with its
  // components is dropped again, so that no total or sum leaves a priced position out in silence.
  // False when it was dropped.
  bool CheckTotalInRange(TBQItem& item, TBQBiddData* bid, TBQCalcData* calc);
  // A bid's entry whose price `item` could not take (a value too large or no number, which TakeAmount
  // named; a total the money range cannot hold, which CheckTotalInRange named): nothing of the entry
  // is taken. Clears the unit price and its components the read put into `bid`, else `calc`, and a
  // free quantity put into `bid`, and counts the entry as not taken (TItemReadDataErrors::AddRefused),
  // which the report names critical, as a price taken rounded. The caller reads nothing more of it.
  void RefuseBidEntry(TBQItem& item, TBQBiddData* bid, TBQCalcData* calc);
  // What a bid states beside the values it gives, each figure computed by the program too once the
  // bid is read (CheckBidFigures).
  enum class BidFigure : uint8_t {
    kItemTotal,               // a position's total before its own discount: GAEB 2000 "GB", GAEB 90 record 23
    kItemTotalAfterDiscount,  // a position's or markup item's total after it: DA XML "IT", a markup item's "GB"
    kMarkupBase,              // a markup item's base: "ITMarkup", "GBZuschl", record 23 (or what its rate gives)
    kTotal,                   // a section's or the BQ's total before its own discount: "Total", "Summe", records
                              // 32 and 99
    kTotalAfterDiscount,      // after it: "TotAfterDisc", "TotalNet", "SummeNachNL"
    kVatAmount,               // the BQ's VAT: "VATAmount"
    kGross,                   // the BQ's gross: "TotalGross", "SummeBrutto", record 99
    kUnitPrice,               // a position's unit price: "UP", "EP", record 23; compared last, on the
                              // places the file gives it (at least two)
  };
  // Notes the figure `figure` that a bid read back states for `item`, as the file gives it (`text`),
  // a figure the format writes with `places` places. An empty text states nothing. Each reader notes
  // the figures of the entry an item takes, once.
  void NoteBidFigure(TBQItem& item, BidFigure figure, const QString& text, int places);
  // Forgets the figures noted: the begin step of a read-back.
  void ForgetBidFigures() {
    FBidFigures.clear();
    FVATNamed = false;
  }
  // The end step of a bid read back into `bq` for a bidder, once every value is taken and the bid's
  // sums are made: every figure noted is compared with the program's own figure of the values read,
  // by the rules of model/internal/Totals.h (ItemValues), whatever else the read-back named; a
  // position's total before or after its own discount, as programs state either; its unit price as
  // the item forms it (from its components, where it has them). A figure that is no number is named as such,
  // critically. A difference that the rounding of the file's places cannot explain is critical and names the item and
  // both figures, a position's also its quantity and unit price. Rounding explains a figure rounded to the nearest from
  // the exact one (a tie half away from zero, as every amount here), and a sum that lies as far as the figures it adds
  // lie (and a place further for a discount taken off again). Only the innermost difference is named: a section (or the
  // BQ) whose item or section below it differs, or was named critically by the read-back (a price or discount not taken
  // or taken rounded), is not compared, and neither are the VAT and gross once the VAT rate was named. The readers of
  // the three formats call it alike; the total of the BQ is named as "Summe des LV".
  void CheckBidFigures(TBQItem& bq);
  // The VAT rate as the file's head writes it (trimmed; empty for an element without a value; none:
  // the head gives no rate), which the head readers set where they read the rate, for CheckFileVAT.
  void SetFileVATText(std::optional<QString> text) {
    FFileVATText = text ? std::optional<QString>(text->trimmed()) : std::nullopt;
  }
  // The caption of the unit-price component `index` (from 0) in a message: its name among `names`
  // (the BQ's), "EP" for a component without a name.
  [[nodiscard]] static QString UPPartCaption(const QStringList& names, int index);
  void CheckPriceKindAllowed(TBQItem& item);
  [[nodiscard]] bool GetIsFullWrite() const;
  [[nodiscard]] bool GetIsWritePrices() const;
  [[nodiscard]] QString GetPriceKindStr(TBQItem& item, TItemPriceKinds kinds);
  // 60 for hour units, 1/60 for second units (letter case ignored); false, `factor` unchanged, else.
  [[nodiscard]] static bool GetTimeUnitFactor(const QString& unit, double& factor);
  // Empty, only "-", or only characters up to the blank.
  [[nodiscard]] static bool IsNoQuantityUnit(const QString& unit);
  // Trimmed; longer than 4 characters: "Stück" -> "St", "Pauschal" -> "Psch".
  [[nodiscard]] static QString MapUnit(const QString& unit);
  // The parts of a dotted number (everything up to a blank dropped, empty parts left out); with
  // `compress` leading blanks and zeros of each part go (one "0" stays for an all-zero part).
  [[nodiscard]] static QStringList SplittNo(const QString& no, bool compress);
  // The compressed parts joined by "." with a final "." ("01.002.0010" -> "1.2.10.").
  [[nodiscard]] static QString MakeCNo(const QString& no);

  // Names each text that a writer changed while `log` was the innermost log of the thread (see
  // foundation::FixedTextLog), as an error of `item` (nullptr: a text of the file's head), each text
  // once: what its control characters became, and what the file's code page made of a text it could
  // not carry as given; then clears the log.
  void ReportFixedTexts(foundation::FixedTextLog& log, TBQItem* item);

  // The text the writer of this format writes for the name `which` of the header `header` and the BQ
  // `bq`, before it is cut: the project's number and caption, the BQ's number and caption, each from
  // where this format's writer takes it (empty for a name the format has no place for). The writers
  // write these names through it.
  [[nodiscard]] virtual QString BidNameOf(TBidName which, THeadedProjObj& header, TBQItem& bq);
  // The name `which` as a bid of this format and version carries it, written from `header` and `bq`:
  // BidNameOf cut to the characters the writer writes of it (BidNameLength), each character a file of
  // the format cannot hold as the writer writes it (CarriedFileText), trimmed as every reader takes
  // it. The read-back compares the tender's names in this form with the bid's (BidOriginLines), so
  // that the program's own bid never reads as one of another project.
  [[nodiscard]] QString CarriedBidName(TBidName which, THeadedProjObj& header, TBQItem& bq);
  // The most characters a file of this format and version holds of the name `which`; 0 for all.
  [[nodiscard]] virtual int BidNameLength(TBidName which) const;
  // `text` as a file of this format holds it: the control characters that no file may carry blanked
  // (foundation::FixFileText); a format of an 8-bit code page also replaces the characters it lacks.
  [[nodiscard]] virtual QString CarriedFileText(const QString& text) const;

  // The cost-group entries an item writes, grouped, after the checks of a quantity split; empty in
  // phase 84 and for items without cost groups.
  [[nodiscard]] std::vector<TCGPosGroup> GetCGs(TBQItem& item);

  // ---- Text conversions through the device editor ----
  [[nodiscard]] QString RTFToPlain(const QString& text);
  [[nodiscard]] QByteArray RTFToPlainA(const QByteArray& text);
  [[nodiscard]] QString PlainToRTF(const QString& text, bool long_text);
  // A text that is RTF already comes back unchanged.
  [[nodiscard]] QByteArray PlainToRTFA(const QByteArray& text, bool long_text);
  // 0 for an empty text; plain text without trailing blanks; RTF by its plain text without trailing
  // white space.
  [[nodiscard]] int GetTextLength(const QString& text);
  [[nodiscard]] int GetTextLengthA(const QByteArray& text);

 protected:
  // One system's (or all groups') share of a split.
  struct TData {
    int64_t CGID = 0;
    QString CG;
    double Val = 0;
    TCGSplittType ST = cstUnknown;
    int32_t Count = 0;
  };
  void CheckSplitSum(TBQItem& item, const TData& data);
  // The item's quantity of the device's calculation kind, rounded to its decimals; 0 when unset.
  [[nodiscard]] double RoundedQuantity(TBQItem& item);

 private:
  // AfterVerifyBQ for `item` and the sections below it; true when it named one.
  bool NameTotalsOutOfRange(TBQItem& item);
  // The critical error of a total of `item` that the money range cannot hold, naming the largest amount.
  void NameTotalOutOfRange(TBQItem& item);
  // The critical error of a writer on a discount of `item` that no bid can mean (`judged`).
  void NameDiscountFault(TBQItem& item, const TDiscountJudgement& judged);

  // Clears the unit price and its components in `bid`, else `calc` (both null: nothing).
  static void ClearPrices(TBQBiddData* bid, TBQCalcData* calc);

  TGAEBKind FDPKind = gkUnknown;
  std::unique_ptr<TGAEBInfo> FGAEBInfo;  // over the device's header
  QHash<QString, TBQItem*> FABs;         // performance descriptions by number key; not owned
  // The items of a bid being read back that took a discount, each with the value as the file gives
  // it; emptied by CheckTakenDiscounts and Clear.
  QHash<TBQItem*, QString> FTakenDiscounts;
  // The figures a bid being read back states, in the order read; emptied by CheckBidFigures and Clear.
  struct StatedFigure {
    TBQItem* item = nullptr;
    BidFigure figure = BidFigure::kItemTotal;
    QString text;
    int places = 2;
  };
  std::vector<StatedFigure> FBidFigures;
  // Whether the read-back named the bid's VAT rate (not taken, no number, taken rounded): the VAT and
  // gross it states are not compared then.
  bool FVATNamed = false;
  std::optional<QString> FFileVATText;  // SetFileVATText
  uint8_t FFoundedUPDecs = 0;
  bool FHasDirectItemCGs = true;
  bool FIsBidderPrg = false;
};
