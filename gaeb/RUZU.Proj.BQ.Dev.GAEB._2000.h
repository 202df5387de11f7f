// The GAEB 2000 device: recognises the phase of a tagged-text GAEB file (ReadHeader) and reads a
// tender into a new BQ of the device's project (ReadBQ). One parser lives as long as the device; its
// tree lives from a header read to the read of the BQ or the bid that takes it over, and goes when
// that read is done: what the device answers afterwards (header, LV info, numbering mask, version,
// errors) is held in fields of its own. Main thread only; a device serves one operation.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <QHash>
#include <QSet>
#include <QString>
#include <QVariant>

#include "gaeb/RUZU.Proj.BQ.Dev.GAEB._2000.hlp.h"
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB.h"
#include "gaeb/Utils.HierPars.GAEB2000.h"
#include "gaeb/internal/CostGroupCompletion.h"
#include "gaeb/internal/ParseReuse.h"
#include "model/RUZU.DB.Project.BQ.h"

class ItemValues;
class Stream;
class TBQBiddData;
class TBQItem;
class TCG;
class TCustomEntry;
class TDBDParams;
class TTextParams;

class TGAEB2000DeviceClass : public TCustomGAEBdeviceClass {
 public:
  TGAEB2000DeviceClass();
  [[nodiscard]] std::unique_ptr<TProjectDevice> Create(TProject* owner) const override;
  [[nodiscard]] QString Title() const override;  // "GAEB 2000"
  [[nodiscard]] TPropertyKind PropKind(const QString& name) const override;
  [[nodiscard]] bool Supports(TProjDevKind kind) const override;  // read a BQ, write a cascade
  [[nodiscard]] bool SupportsGraphics() const override { return true; }
  [[nodiscard]] bool SupportsTextFormatting() const override { return true; }  // texts are RTF
  // Up to 1024 bytes from the stream's position hold "#begin" and after it "[GAEB]", in any case.
  [[nodiscard]] bool SupportsStream(Stream& stream) const override;
  [[nodiscard]] bool SupportsGAEB(TGAEBKind kind) const override;  // 80..86, 88, 89
  [[nodiscard]] QString Extension(TGAEBKind kind) const override;  // "P83"; empty when unsupported
  // "GAEB DA 83 - Dateien|*.D83;*.P83"; empty when unsupported.
  [[nodiscard]] QString Filter(TGAEBKind kind) const override;
  [[nodiscard]] QString LVReadFilter() const override;
  [[nodiscard]] QString VersionEnum() const override;     // "1.0", "1.1", "1.2", one per line
  [[nodiscard]] QString VersionDefault() const override;  // "1.1"
  [[nodiscard]] bool NeedsPLZ() const override { return true; }
  [[nodiscard]] uint16_t LaunchYear() const override { return 2000; }
  // The places of "NachlassProz" (2).
  [[nodiscard]] int DiscountPercentPlaces() const override;
  // The places of "EPAnteil" (3).
  [[nodiscard]] int UPComponentPlaces() const override;
};

class TGAEB2000Device : public TCustomGAEBdevice {
 public:
  // The largest file read. The parsed tree and the BQ of a tender take about nine times its size, so
  // one of 128 MB about 1.2 GB (a tender of 50,000 positions has about 100 MB); a file of that size
  // that asks for all the bounds below allow takes about 1.1 GB, 1.5 GB when every entry has a name
  // and a value of its own.
  static constexpr int64_t kMaxFileBytes = int64_t{128} << 20;
  // The entries of the tree (sections, properties and comments) a file gives: any number up to
  // kFreeEntries, beyond that one for each kFileBytesPerEntry bytes of it. An entry takes about 120
  // bytes of memory (names and short values that recur are shared; one of its own takes up to 64
  // more) and may be written in 3 ("##" and a line break); real files have 30 to 80 bytes an entry
  // (indented as the writers indent), perhaps 20 without indents.
  static constexpr int64_t kFreeEntries = 200000;
  static constexpr int64_t kFileBytesPerEntry = 20;
  // The bytes a bid gives for each entry beyond its first 50,000 (MaxBidEntries; the sections of
  // items are its entries). The densest bid this device writes has 80 bytes an entry:
  // sub-descriptions, each the lines "#begin[UnterBeschr]", "[UbNr]1[end]" and "#end[UnterBeschr]"
  // indented below their position; a position without price takes 88 ("#begin[Position]",
  // "[OZ]0001[end]", "[ME][end]" and "#end[Position]" right below "LV"), 97 in a section, one with
  // unit price and total 150. 40 reads such a position written without indents and unit (44 bytes)
  // too.
  static constexpr int64_t kFileBytesPerBidEntry = 40;
  // The different names of entries a file gives: the format has a few hundred. Each name is kept
  // once, so that the entries take their names from a small table.
  static constexpr int64_t kMaxNames = 10000;

  explicit TGAEB2000Device(TProject* owner);
  ~TGAEB2000Device() override;
  static const TGAEB2000DeviceClass& ClassType();

  // Parses the whole file (FullProcessHeader, which the constructor sets; without it parsing stops
  // after "LVInfo") and answers its phase; gkUnknown without a usable "DP". A file without "#begin" in
  // its first 1024 bytes is answered gkUnknown from them, the rest unread. The device keeps the parse
  // for a ReadBQ of the same bytes, so opening a tender parses it once. A whole parse that finds the
  // file cut short or broken raises EGAEBFileDamaged with the line and reason (the probe refuses the
  // file with it), and so does a file of more than kMaxFileBytes that begins like one of this format,
  // naming the limit, before anything of it is parsed, and a file with more entries or items than a
  // file of its size gives (kFreeEntries, kFileBytesPerEntry, MaxBQItems; a bid: MaxBidEntries),
  // with the line and section where parsing stopped at the bound; other exceptions (a file that
  // cannot be read) pass on, and the probe takes them for "not this format".
  TGAEBKind ReadHeader(const QString& file_name) override;
  TGAEBKind ReadHeader(Stream& stream) override;
  // Reads the whole file into a new BQ of the project; nullptr (and no message) when the file lacks
  // one of "GAEB", "GAEBInfo", the main section, "LV", "LVInfo", or its phase is unknown or 84.
  // Problems of single items go to Errors() and are reported through DoVerifyError at the end. The
  // parsed tree is freed on every way out (DropTree), before DoVerifyError: the caller goes on to
  // build the model without it.
  TBQItem* ReadBQ() override;
  using TProjectDevice::ReadBQ;
  // The read step of one item: the current section into the item by its kind. Raises Exception
  // "Es wurde keine Datenaustauschphase angegeben" when no phase is known. In phase 84 the step of
  // reading a bid back into the open BQ: at the root's begin step the whole file is read and
  // indexed (Exception "Die Datei "%s" ist keine DP84 Datei!" when it is no bid; the BQ stays as it
  // was), every item takes the values of its number, and the root's end step reports what was not
  // read, not found or read twice into ReadErrors() and frees the parsed tree (DropTree).
  void ReadItem(TBQItem& item, bool begin) override;
  // The write step: the whole document is built at the BQ root's begin step and saved at its end
  // step, to the stream when one is set, else over FileName through a temporary file; nothing is
  // saved with WriteTest or when a critical message was found. Other items: nothing.
  void WriteItem(TBQItem& item, bool begin) override;
  // The base check, then the price-kind toggles this format cannot carry in the phase.
  void CheckItem(TBQItem& item) override;
  // Also finishes a bid index left from a read-back.
  void Clear() override;
  // A value as the device's parser writes it: no control character, tab or DEL, and each character
  // its code page lacks as the code page writes it (TGAEB2000Parser::CarriedText).
  [[nodiscard]] QString CarriedFileText(const QString& text) const override;
  // The BQ's caption as plain text; the other names as every format takes them.
  [[nodiscard]] QString BidNameOf(TBidName which, THeadedProjObj& header, TBQItem& bq) override;

  [[nodiscard]] QVariant GetPropVal(const QString& name) override;
  void SetPropVal(const QString& name, const QVariant& value) override;
  [[nodiscard]] QString GetVersionStr() override;
  // "1.2", "1.1", "1.0" and "" compared exactly; anything else gives gvUnknown.
  void SetVersionStr(const QString& value) override;

  [[nodiscard]] QString GetFileName() override { return FFileName; }
  void SetFileName(const QString& value) override { FFileName = value; }
  [[nodiscard]] TGAEB2000Parser::TCodePage CodePage() const { return FParser->CodePage(); }
  void SetCodePage(TGAEB2000Parser::TCodePage value) { FParser->SetCodePage(value); }
  [[nodiscard]] TGAEB2000Parser& Parser() const { return *FParser; }

  // ---- Options ----
  bool SeparateGraphicDir = true;
  bool OldKatZuord = false;
  bool RemRightIdent = true;
  bool RemLeftIdent = true;
  TGAEB2000Version Version = gv11;
  bool CostGroupExchange = true;
  bool WriteKZtoQuSplitt = false;
  bool WriteRTFShortText = false;

 private:
  struct TZusText {
    QString Text;  // RTF or plain
    std::vector<TExtFile> Ext;
  };
  // A "ZuschlTMenge" line waiting for the whole BQ: its targets may follow the markup item.
  struct PendingMarkupLine {
    TBQItem* markup;
    QString no;  // dotted number of the marked-up item
    QString formula;
  };

  // Parses the stream or file and reads the header sections; false when "GAEB" is missing.
  void ReadDocument(bool header_only);
  // Frees the parsed tree once a read is done with it: the bid index is finished first (it points
  // into the tree), then every pointer into the tree goes and the parse is forgotten, so that a later
  // read parses its file anew. The code page stays (CarriedFileText, a later write).
  void DropTree();
  // Where a whole parse came from (see FParsed).
  struct ParsedSource {
    gaeb::internal::SourceMark mark;  // the bytes from where the parse began to the end of the source
    int64_t consumed = 0;             // how far the parse moved the source
    int code_page = 0;                // the parser's code page after the parse
  };
  // Parses the whole of `stream` from its position, or takes over the tree of the whole parse
  // `last` when that came from the same bytes and began in the encoding the parser has now.
  void ParseWhole(Stream& stream, const std::optional<ParsedSource>& last);
  void ReadHeaderSections();
  void ReadAddress(TCustomEntry* section, int address_kind);
  void ReadOZMask();
  void AddSectionText(TCustomEntry* section, int indent, QString& text);

  void ReadLVItems(TCustomEntry* section, TBQItem* parent);
  void ReadStruct(TBQItem& item);
  void ReadPosition(TBQItem& item);
  void ReadSubDescr(TBQItem& item);
  void ReadMarkupItem(TBQItem& item);
  void ReadPerformDescr(TBQItem& item);
  void ReadPriceKinds(TBQItem& item, TCustomEntry* section);
  void ReadReferences(TBQItem& item);
  bool ReadDiscount(TBQItem& item, TCustomEntry* section);
  void ReadItemText(TBQItem& item, TCustomEntry* beschreibung);
  // With `ext_files` false the "ExtDat" files are neither looked for nor opened. A long text beyond
  // kMaxPlainTextChars is cut there, one in RTF at the last point before it where the RTF stays
  // whole (CutRTF); the short text beyond kMaxShortTextChars; ReadItemText reports the cuts.
  TBeschrRec ReadDescription(TCustomEntry* section, bool ext_files = true);
  std::vector<TExtFile> ReadExtFiles(TCustomEntry* section);
  void ReportExtFiles(TBQItem* item, const std::vector<TExtFile>& files);
  void AppendGraphic(TBQItem& item, const QByteArray& picture);
  void ReadZusTexts(TCustomEntry* section, TBQItem& bq, TItemKind kind);
  void ReadCGAssigns(TBQItem& item, TCustomEntry* section);
  void ResolveMarkupLines();

  // RTF of a plain text in the long-text font, written directly (RTF input is kept as it is).
  [[nodiscard]] QByteArray PlainTextToRtf(const QString& text) const;
  [[nodiscard]] QString PlainOf(const QString& text);
  // The number of the property `name` of `section` (trimmed); nothing when the property is missing or
  // blank. A value that is present but no number, or a number too large to be read, gives the item
  // error that says which (with `caption`, else `name`), critical in a bid, and nothing.
  std::optional<double> ReadNumber(TBQItem* item, TCustomEntry* section, const QString& name,
                                   const QString& caption = {});
  [[nodiscard]] TCustomEntry* Prop(TCustomEntry* section, const QString& name) const;
  [[nodiscard]] QString PropVal(TCustomEntry* section, const QString& name) const;
  // A text value without trailing blanks and line breaks. `whole`: the characters the value has in the
  // file when the parser kept only its start (nothing is trimmed then, for the value goes on; the
  // caller reports the cut), else 0.
  QString TextVal(TCustomEntry* section, const QString& name, int64_t& whole);

  // ---- Writing ----
  // The values a bid writes: the bidder's bid data in bidder mode, else the calculation data.
  ItemValues ValuesOf(TBQItem& item);
  void SaveDocument();
  void ReportWriteEnd();
  void WriteDocument(TBQItem& bq);
  void WriteAwardInfo(int phase);
  void WriteAddress(TCustomEntry* section, TProjAddress& adr);
  bool HasOwnText(TBQItem& item);
  void WriteChildren(TBQItem& parent, TCustomEntry* section);
  void WriteStruct(TBQItem& item, TCustomEntry* parent);
  [[nodiscard]] bool QuantityIsWritten(TBQItem& item) const;
  void WritePosition(TBQItem& item, TCustomEntry* parent);
  void WriteSubDescr(TBQItem& item, TCustomEntry* parent);
  void WriteMarkupItem(TBQItem& item, TCustomEntry* parent);
  void WritePerformDescr(TBQItem& item, TCustomEntry* parent);
  void WriteRemark(TBQItem& item, TCustomEntry* parent);
  void WritePreRemark(TBQItem& item, TCustomEntry* parent);
  void WriteSumRemark(TBQItem& item, TCustomEntry* parent);
  void WriteZusText(TBQItem& item, TCustomEntry* target);
  // The texts of a "Beschreibung" in the form written; empty ones are not written.
  struct DescriptionTexts {
    QString short_text;
    QByteArray long_text;  // RTF
    bool short_ta = false, long_ta = false, long_tb = false;
  };
  // The new "Beschreibung" section; nullptr when it stayed empty and `keep_empty` is false.
  TCustomEntry* WriteDescription(TBQItem& item, TCustomEntry* section, bool keep_empty);
  // The texts of an item with standard-text parameters, their gaps marked; in a bid only the lines
  // of the bidder's entries, and nothing when the bidder filled in none.
  void WriteParamsDescription(TBQItem& item, TTextParams& params, TCustomEntry* sec, DescriptionTexts& texts);
  void WriteSTLBBau(TDBDParams& params, TCustomEntry* sec);
  void WriteTLKNo(TBQItem& item, TCustomEntry* section, TTextParams* params);
  // Saves the item's picture beside the file; the names as the file refers to them.
  QStringList WriteGraphicFiles(TBQItem& item);
  void WriteAddendum(TBQItem& item, TCustomEntry* section);
  void WriteAddendumInfo(int32_t number);
  void WriteReferences(TBQItem& item, TCustomEntry* section);
  void WritePriceKinds(TBQItem& item, TCustomEntry* section);
  void WriteSums(TBQItem& item, TCustomEntry* section);
  // Puts the amount `value` of `item` with `decs` places as the property `name`. The format writes a
  // number with at most 15 significant digits: an amount with more (from 10^13 with two places, but
  // for trailing zeros) would lose its last places, so it adds a critical error naming it, and the
  // file is not saved.
  void PutAmount(TBQItem& item, TCustomEntry* section, const QString& name, uint8_t decs, Currency value);
  // An amount entered as a number (a section's absolute discount or lump sum), checked the same way.
  void PutAmount(TBQItem& item, TCustomEntry* section, const QString& name, uint8_t decs, double value);
  void WriteCGAssigns(TBQItem& item, TCustomEntry* section);

  // ---- Reading a bid back ----
  void ReadBidItem(TBQItem& item, bool begin);
  void BuildBidIndex();
  void IndexBidSections(TCustomEntry* section);
  void ReadBidDescription(TBQItem& item, TCustomEntry* section);
  // Notes the figures the section `section` of a bid states for `item` (the BQ's "LVInfo", a section,
  // a position): its totals, gross, a markup item's base, a unit price; each value of one given twice.
  void NoteBidFigures(TBQItem& item, TCustomEntry* section);
  // The free quantity of a bid's "Menge" into the item, checked as the tender's quantities are.
  void ReadBidQuantity(TBQItem& item, TCustomEntry* section);
  void FinishBidIndex();

  std::unique_ptr<TGAEB2000Parser> FParser;
  // What the parser's tree was parsed from, while it holds a whole parse that a later whole read of
  // the same bytes takes over: opening a tender reads its header, then its BQ, and each parses the
  // whole file. Only a parse without a code-page switch qualifies (it began in the encoding the
  // parser has after it, as the next parse would). Clear() forgets it.
  std::optional<ParsedSource> FParsed;
  // Sections of the current document; owned by the parser's tree.
  TCustomEntry* FAct = nullptr;
  TCustomEntry* FRoot = nullptr;
  TCustomEntry* FGAEBInfoSec = nullptr;
  TCustomEntry* FProjInfoSec = nullptr;
  TCustomEntry* FMain = nullptr;
  TCustomEntry* FMainInfo = nullptr;
  TCustomEntry* FLV = nullptr;
  TCustomEntry* FLVInfoSec = nullptr;
  QString FTimeEh;
  double FTimeFkt = 1;
  int32_t FGraphicId = -1;
  QString FFileName;
  QString FSectionText;  // the header sections as text, for EntryLVInfoInLVText
  // While the parser passed over sections nested too deep: the item read from each section, to name
  // the item under which sections are missing.
  QHash<TCustomEntry*, TBQItem*> FCutSectionItems;
  std::vector<QString> FUPNames;
  std::vector<PendingMarkupLine> FMarkupLines;
  gaeb::internal::CostGroupCompleter FCGGroups;  // groups added to the systems during a read
  TCustomEntry* FWriteLV = nullptr;              // "LV" of the document being written
  std::vector<QString> FWriteUPNames;            // the BQ's component names while writing
  std::optional<int64_t> FWriteBidder;           // the bidder whose bid is written; none outside bidder mode
  std::unique_ptr<TD84Helper> F84List;           // the bid index from a read-back's root begin to its end
  QSet<const TCustomEntry*> FReportedCuts;       // values cut by the parser that a text reader reported
};
