// The long-text printout: the BQ as one RTF document with every section heading and its sum line,
// every position with its description line, number, short text, long text (the bidder's text
// additions filled in, pictures, the bidder's note), quantity, unit, unit price, total, components
// and discount; then the summary page (sums table, total, BQ discount, net, VAT, gross, signature
// line), optionally a table of contents and the print information. Blank (prices as underscores,
// to be filled in by hand) or priced. Lengths are thousandths of a millimetre.
//
// A device prints one BQ per walk (TProjectDevice::WriteBQ); the document is written at the end of
// the BQ, to the target stream when one is set, else to the file (replaced only when complete).
// The hidden editor that assembles the item texts is the device's own headless editor. Main thread
// only: the device itself prepares item texts ahead on worker threads (AheadWorkers), each with an
// editor of its own; what it reads of the model and every event it raises stay on the calling
// thread, and the document is the same byte for byte as one prepared on the calling thread alone.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QHash>
#include <QString>

#include "output/RUZU.Proj.BQ.Dev.RTF.h"

class Stream;
class TRTFEditor;

enum TTableOfContentsKind : uint8_t { tocNone, tocFirst, tocLast };
enum TGetPart : uint8_t { gpTitle, gpHeader, gpFooter, gpEnd };
enum TDocPart : uint8_t { dpCover, dpLV, dpSummary, dpFinalRemark };
enum TTextKind : uint8_t { tkText, tkText1, tkText2 };

// Indentation and row heights of the summary's sums table.
struct TSumOpts {
  int Spaces = 2;       // blanks of indentation per structure level
  int SpaceMax = 9000;  // extra row height of level 1
  int Factor = 2;       // exponent of the level in the row height
};

// A picture of the current item with its own box size (0 or less: the device's picture box).
struct TPicRec {
  int32_t WidthTMM = 0;
  RtfGraphic Picture;
};

class TBQRTFDevice : public TCustBQRTFDevice {
 public:
  // Asked with tkText1 for an item's text and tkText2 for its note (RTF into `text`); called with
  // tkText and the assembled RTF, which it may change, by OnTextReady. A text OnTextNeeded gives is
  // printed as it stands: it holds the text additions as its giver filled them in.
  using TTextEvent = std::function<void(TBQRTFDevice& sender, TBQItem& item, TTextKind kind, QByteArray& text)>;
  // Writes a part into `stream` (when given) or into `add`; true when it supplied the part.
  using TGetPartEvent = std::function<bool(TBQRTFDevice& sender, Stream* stream, QByteArray& add, TGetPart part)>;
  // Writes a part into `stream`; true when it supplied the part. Asked before OnGetPart.
  using TGetFullPartEvent = std::function<bool(TBQRTFDevice& sender, Stream* stream, TGetPart part, TDocPart doc_part)>;

  explicit TBQRTFDevice(TProject* owner, const TProjectDeviceClass& cls = ClassType());
  ~TBQRTFDevice() override;
  static const TCustBQRTFDeviceClass& ClassType();

  // The walk's write step: the BQ's begin builds styles and sections, its end writes the document.
  void WriteItem(TBQItem& item, bool begin) override;

  bool DoFullGetPart(Stream* stream, TGetPart part, TDocPart doc_part);
  bool DoGetPart(Stream* stream, QByteArray& add, TGetPart part);

  // Writing true also sets TextOnlyMode; false leaves it.
  [[nodiscard]] bool BookMode() const { return FBookMode; }
  void SetBookMode(bool value);
  // Stored rounded half up to the project's largest discount decimals.
  [[nodiscard]] double Nachlass() const { return FNachlass; }
  void SetNachlass(double value);
  // The short name of the project's currency.
  [[nodiscard]] QString CurrencyStr();
  // Structures whose sums go into the sums table, in the order their ends were written.
  [[nodiscard]] const std::vector<TBQItem*>& Sums() const { return FSums; }

  // ---- Summary, table of contents, print information ----
  // The summary section: page header, sums table, total, BQ discount, net, VAT, gross, signature
  // line, then a final remark when the events supply one.
  void WriteSummary(TBQItem& bq);
  // Into the composer's last section; nothing without a section or sums.
  void WriteSumTable();
  // Nothing when TOCKind is tocNone. Raises when the composer is not open.
  void WriteTableOfContents(TBQItem& bq);
  // Nothing unless ShowPrintInfo.
  void WritePrintInfo(TBQItem& bq);
  // "TOC_" + the item's ID.
  [[nodiscard]] static QByteArray TOCBookmarkName(TBQItem& item);

  // ---- Options (lengths in thousandths of a millimetre) ----
  int32_t BezLeft = 20000;        // left indent of texts and of the heading text after the number
  int32_t MasseRight = 83000;     // right tab of the quantity
  int32_t EinheitLeft = 85500;    // left tab of the unit
  int32_t EpRight = 127000;       // right tab of the unit price
  int32_t GpRight = 169300;       // right tab of the total and of sums
  int32_t PreTextWidth = 135000;  // replaced at the start of the BQ
  int32_t TextWidth = 98000;      // replaced at the start of the BQ
  bool HidePosShortText = false;
  QString AddToPosition;         // a line below the text of every unit-price-able position
  int32_t GraphicWidth = 70000;  // replaced at the start of the BQ
  int32_t GraphicHeight = 70000;
  QByteArray ColHeader;  // column-header paragraph of the page header
  bool Lines = false;    // frames on cover, contents and print information
  bool Summary = false;
  TTableOfContentsKind TOCKind = tocNone;
  TSumOpts SumOpts;
  bool SuppressEmptySums = false;  // no sums of structures without positions and markup items
  bool ShortExt = false;           // the extended short text below the short text
  // The bidder's note below each text; one text style, and the width TextWidth for the texts of items
  // with a quantity line below them; the other texts (remarks, pre-remarks, sections) fill the page
  // right of BezLeft.
  bool WriteText2 = false;
  bool QuantityFirst = false;
  bool UseDisplayKennung = false;  // accepted; the layout does not depend on it
  bool PrintGraphics = true;
  bool TextOnlyMode = false;  // no column header, kind captions, quantity lines or sums
  bool WriteNo = true;
  bool TOCExtended = false;  // entries with page references instead of a field to update
  // Worker threads that prepare item texts ahead while the document is written: -1 as many as suit
  // the machine (up to four), 0 none (each text prepared when its item is written). OnTextNeeded is
  // then asked for the items' texts in document order, up to a few hundred items ahead of the item
  // being written; OnTextReady stays with each item as it is written.
  int AheadWorkers = -1;

  TGetPartEvent OnGetPart;
  TTextEvent OnTextReady;
  TTextEvent OnTextNeeded;
  TGetFullPartEvent OnFullGetPart;

 protected:
  // Left and right indents of texts of that width on the page, as the "Text" style takes them.
  void TextIndents(int32_t width, int32_t& left, int32_t& right) const;
  // The width an item's text is printed at (see WriteText2).
  [[nodiscard]] int32_t ItemTextWidth(TBQItem& item);
  void ItemIndent(TBQItem& item, int32_t& left, int32_t& right);
  QByteArray TextStyleRTF(TBQItem& item);

 private:
  void BeginDocument(TBQItem& bq);
  void BuildColHeader();
  void CreateStyleSheets(TBQItem& bq);
  // StyleRTF and ItemStyleRTF for the body: each style's text built once per document.
  QByteArray BodyStyleRTF(const QString& name);
  QByteArray ItemBodyStyleRTF(TBQItem& item);
  void WriteHeader();
  void WriteLevelHead(TBQItem& item);
  void WritePosition(TBQItem& item);
  bool PrepareItem(TBQItem& item);
  // An item's text in three steps, the serial and the threaded preparation alike: gathered from the
  // model and the events (calling thread), converted in an editor (any thread), finished into FText
  // (calling thread). A conversion off the calling thread gives up on a text with position
  // references, which then goes the serial way.
  struct TextJob;
  struct TextsAhead;
  void PrepareText(TBQItem& item);
  // The events' part of the gathering (the texts), then the model's part.
  void AskTexts(TBQItem& item, TextJob& job);
  void GatherText(TBQItem& item, TextJob& job);
  void FinishText(TBQItem& item, TextJob& job);
  // Lists the BQ's text-able items, gathers the first window of them and starts the workers;
  // nothing without workers.
  void StartTextsAhead(TBQItem& bq);
  // Gathers the jobs below `until` not yet gathered.
  void GatherAhead(size_t until);
  // The item's job, gathered a window ahead and waited for; nullptr when it has none or was taken.
  TextJob* TakeAhead(TBQItem& item);
  // Whether a new editor makes the same RTF as the device's editor, which a caller may have set up.
  bool EditorsAlike();
  // The listed, all or marked markup text of the item; false when no position is marked up.
  bool MarkupText(TBQItem& item, QString& text);
  void PreparePictures(TBQItem& item);
  void AddPicture(TBQItem& item, Stream& stream, int32_t width_tmm);
  void WriteText(TBQItem& item);
  void WritePictures();
  bool WriteQuantityLine(TBQItem& item);
  void WriteUPParts(TBQItem& item);
  void WriteItemDiscount(TBQItem& item);
  void WriteLevelSum(TBQItem& item);
  QByteArray TOCWrap(const QByteArray& text, TBQItem& item);
  void WriteTOCEntries(TBQItem& item, QByteArray& out);
  // Whether nothing of kind ikPosition or ikMarkup lies below the item.
  [[nodiscard]] static bool HasNoPricedItems(TBQItem& item);
  // The header part of the summary, table of contents and print information.
  void WriteTitleHeader(TSection& section, const QString& title, int32_t line_y, bool title_space);
  [[nodiscard]] int ArialFontNr();
  // An amount of the summary: the price and the currency's short name; with `too_large` (an amount
  // beyond the money range) the words saying so.
  QByteArray SummaryAmount(Currency value, bool too_large);
  // The BQ body goes through a buffer into the data section in large pieces: a section body that
  // spilled into its temporary file would otherwise take one system call per piece.
  class BodyOut {
   public:
    explicit BodyOut(TBQRTFDevice& device) : device_(device) {}
    void Write(const QByteArray& bytes);
    void PageBreak() { Write(QByteArrayLiteral("\r\n\\page\r\n")); }

   private:
    TBQRTFDevice& device_;
  };
  static constexpr qsizetype kBodyChunk = qsizetype{1} << 18;
  // Raises without a data section.
  BodyOut Body();
  void FlushBody();

  // The current item's text, short text and pictures, rebuilt by PrepareItem.
  std::vector<TPicRec> FPictures;
  QByteArray FText;      // RTF body fragment
  QByteArray FKurzText;  // escaped short text
  bool FGraphicPresent = false;
  std::vector<TBQItem*> FSums;         // borrowed from the printed BQ
  QByteArray FBody;                    // body bytes not yet in the data section
  std::unique_ptr<TextsAhead> FAhead;  // the texts prepared ahead for the BQ being written
  // The last text style built by TextStyleRTF: the style's position and the item's indents.
  struct TextStyleCache {
    int index = -1;
    int32_t left = 0;
    int32_t right = 0;
    QByteArray rtf;
  };
  TextStyleCache FTextStyle;
  // The style texts of BodyStyleRTF by style name; the styles stay as they are while a body is written.
  QHash<QString, QByteArray> FBodyStyles;
  double FNachlass = 0;
  bool FBookMode = false;
};
