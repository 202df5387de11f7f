// The GAEB DA XML device: reads a tender of any phase 80 to 89 (but the bid, 84) and of the versions
// 2.0 to 3.3 into a new BQ of the project. Files are read leniently: element and attribute names in
// any letter case and with any namespace prefix, comments and processing instructions anywhere,
// values longer than the standard allows kept whole. The document is loaded through the XML facade
// (no DTD, no external entity, a size cap); nested sections and texts stop at a depth limit with a
// critical error. Main thread only; a device reads one file.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <QHash>
#include <QString>
#include <QStringList>

#include "gaeb/RUZU.Proj.BQ.Dev.GAEB.XML.con.h"
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB.XML.text.h"
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB.h"
#include "gaeb/internal/CostGroupCompletion.h"
#include "gaeb/internal/XmlDocumentReuse.h"
#include "persistence/RUZU.DB.Types.CO.h"
#include "persistence/RUZU.Lib.Types.h"
#include "text/Utils.XML.h"

class TGAEBXMLText;
namespace gaeb::internal {
struct ConvertedText;
class ItemParamsAhead;
class TextsAhead;
class XmlDocumentIDs;
}  // namespace gaeb::internal

// The class functions of the device: phases 80 to 89, the file masks "*.X80" to "*.X89".
class TGAEBXMLDeviceClass : public TCustomGAEBdeviceClass {
 public:
  using TCustomGAEBdeviceClass::TCustomGAEBdeviceClass;
  [[nodiscard]] std::unique_ptr<TProjectDevice> Create(TProject* owner) const override;
  [[nodiscard]] bool Supports(TProjDevKind kind) const override;
  [[nodiscard]] bool SupportsGAEB(TGAEBKind kind) const override;
  [[nodiscard]] QString Extension(TGAEBKind kind) const override;
  [[nodiscard]] QString Filter(TGAEBKind kind) const override;
  [[nodiscard]] QString LVReadFilter() const override;
  [[nodiscard]] QString Title() const override { return QStringLiteral("GAEB XML"); }
  [[nodiscard]] bool SupportsGraphics() const override { return true; }
  [[nodiscard]] bool SupportsTextFormatting() const override { return true; }
  [[nodiscard]] bool NeedsPLZ() const override { return true; }
  [[nodiscard]] uint16_t LaunchYear() const override { return 2002; }
  [[nodiscard]] QString VersionEnum() const override;
  [[nodiscard]] QString VersionDefault() const override;
  // pkByte for "WriteOffset", pkBool for the seven yes/no options, else the parent's answer.
  [[nodiscard]] TPropertyKind PropKind(const QString& name) const override;
  // True when the stream, from its current position (which it keeps), starts like an XML document.
  [[nodiscard]] bool SupportsStream(Stream& stream) const override;
};

class TXD84Helper;

class TGAEBXMLDevice : public TCustomGAEBdevice {
 public:
  // Nesting of sections, texts and other walked elements beyond which a file is refused.
  static constexpr int kMaxDepth = 200;
  // The largest file read. A tender of 50,000 positions with long texts has about 200 MB; one of
  // 256 MB takes about 1 GB to open, and a file of that size that asks for all its bounds allow
  // (XmlDocument::NodeBudget, MaxBQItems, MaxBidEntries) under 2 GB.
  static constexpr int64_t kMaxFileBytes = int64_t{256} << 20;
  // The bytes a bid gives for each entry beyond its first 50,000 (MaxBidEntries). The densest bid
  // this device writes has 37 bytes an entry: positions without quantity and price, each a line
  // `<Item ID="abc" RNoPart="01"/>` indented by 7 in its section (IDs have three characters from
  // the 3,400th item on; fewer positions a section, and deeper sections, add bytes); a position with
  // quantity, unit price and total takes 124. 16 reads such an element without indent and ID (19
  // bytes) too, and refuses "<Item/>" lines (8).
  static constexpr int64_t kFileBytesPerBidEntry = 16;
  static constexpr int kMaxTextDepth = 200;  // the nesting a text is converted to

  explicit TGAEBXMLDevice(TProject* owner, const TGAEBXMLDeviceClass& cls = ClassType());
  ~TGAEBXMLDevice() override;
  static const TGAEBXMLDeviceClass& ClassType();

  // ---- Version and options ----
  [[nodiscard]] TGAEBXMLVersion Version() const { return FVersion; }
  void SetVersion(TGAEBXMLVersion value) { FVersion = value; }
  [[nodiscard]] QString GetVersionStr() override;
  void SetVersionStr(const QString& value) override;
  [[nodiscard]] QVariant GetPropVal(const QString& name) override;
  void SetPropVal(const QString& name, const QVariant& value) override;

  uint8_t WriteOffset = 1;
  bool WriteLossLessGraphics = false;
  bool RemRightIdent = true;
  bool RemLeftIdent = true;
  bool WriteCGtoQuSplitt = false;
  bool UseP_Tags = true;
  bool WriteTableTabs = true;
  bool UseGUID = false;
  bool AcceptInvalidUPSplitt = false;

  // ---- File ----
  // Another file or stream than before forgets the document kept by ReadHeader.
  [[nodiscard]] QString GetFileName() override { return FFileName; }
  void SetFileName(const QString& value) override;
  void SetStream(Stream* value) override;

  // ---- Reading ----
  // The phase of the file; gkUnknown (with one critical error) for a file that is no readable GAEB
  // DA XML document, decided from the first 64 KB when they hold no "<". The file form sets FileName
  // and forgets a stream. The parsed document is kept for the next read of this device (ReadBQ, a bid
  // read-back, another ReadHeader): that read parses again only when the bytes from the source's
  // position on differ from the ones parsed. Bytes the file's encoding does not allow, or an encoding
  // name the reader does not know, give one non-critical error; the file is read all the same.
  TGAEBKind ReadHeader(const QString& file_name) override;
  TGAEBKind ReadHeader(Stream& stream) override;
  // The tender as a new BQ root of the project; nullptr when the file lacks GAEB, GAEBInfo, Award,
  // BoQ or BoQInfo, or its phase is unknown or the bid (errors stay in Errors()).
  TBQItem* ReadBQ() override;
  using TProjectDevice::ReadBQ;
  void ReadItem(TBQItem& item, bool begin) override;
  void Clear() override;
  // The ID a document gives `item` (`ref`: the own text of the BQ root or a section written as a
  // remark): its device ID, unless that is no XML name or an item before it in its BQ carries the
  // same; then one derived from it that no item carries (gaeb/internal/XmlDocumentIDs.h). The bid's
  // writer and its read-back find the same IDs.
  [[nodiscard]] QString GetItemDevID(TBQItem& item, bool ref) override;
  // The writer's check of an item beside the base check: accepting or rejecting base/alternative or
  // provisional items is refused (critical) in phases 80 to 83 and 85, which cannot carry it; from
  // phase 86 on, files of 2.0 (or of no known version) cannot carry an accepted provisional item
  // with total unless AdjustProvis.
  void CheckItem(TBQItem& item) override;
  // From version 3.1 on the project's number and caption and the BQ's number are cut to the lengths
  // of the schema; the BQ's caption of a tender always (CutReported, WriteBoQInfo).
  [[nodiscard]] int BidNameLength(TBidName which) const override;

  // The unit of picture sizes in texts: points, or with KeepWrongCompatible the units other
  // programs use: rounded points for 3.1, 3.2 and versions above 3.3, pixels for the others.
  [[nodiscard]] TGAEBImageUnit PictureUnit() const;

  // The time factor applied to unit times read (from "LblTime").
  [[nodiscard]] double TimeFactor() const { return FTimeFkt; }

  // The change orders ("COInfo") of "AwardInfo", one record per element in file order: number
  // (0 when it is none), phase, status and initiator (their unknown member for another text), the
  // reasons as plain text, the referenced BQ and the date (empty when it does not parse). An empty
  // list without "AwardInfo". Every header read parses them (COInfos); the project takes none.
  void ReadCOInfos(std::vector<TCOInfo>& infos);
  // The change orders of the last header read.
  [[nodiscard]] const std::vector<TCOInfo>& COInfos() const { return FCOInfos; }

  // ---- Reading a bid back (RUZU.Proj.BQ.Dev.GAEB.XML.readbid.cpp) ----
  // A bid (phase 84) is read back into the open BQ by ReadBQ(bq) on a device whose phase is gkD84
  // (SetDPKind, or as ReadHeader of the bid left it) and whose file name or stream is set. Items are
  // matched to the file's elements by number (remarks by ID); the values go into the bid data of a
  // new bidder when DevCalcKind is dckBidder, else into the calculation data of CalcKind. A file of
  // another phase raises an Exception "Die Datei "<name>" ist keine DP84 Datei!" before anything of
  // the BQ changes (the device stays set to read a bid). Unmatched and repeatedly matched numbers
  // end up in ReadErrors(); duplicate numbers of the file, values that are no number (not taken)
  // and values with more places than the tender takes (an amount rounded once to its places) in
  // Errors().
  // The read-item step of a bid: called by ReadItem in phase 84.
  void ReadBidItem(TBQItem& item, bool begin);
  // The bidder complements and the note of `item` from a "Description" element; whether a note was
  // found in one of its comments.
  bool ReadBidDescription(TBQItem& item, XmlNode description);
  // The parts of a long-text element, each body as RTF.
  [[nodiscard]] TTextParts ReadBidTextParts(XmlNode element);
  // The note carried by the comments of a "Description" as RTF: the first comment that parses as a
  // fragment "_VELDMAR" holding "Notiz". Empty when none does; comments over kMaxBidNoteBytes are
  // not parsed.
  [[nodiscard]] QByteArray ReadBidNote(XmlNode description);
  static constexpr int64_t kMaxBidNoteBytes = int64_t{1024} * 1024;
  // The index of the bid being read back; nullptr outside a read-back.
  [[nodiscard]] const TXD84Helper* BidIndex() const { return F84List.get(); }

  // ---- Element helpers ----
  // The item's number: the nearest enclosing section's number, ".", the trimmed "RNoPart", "." and,
  // for items that take an index, the trimmed "RNoIndex".
  void ReadItemNo(TBQItem& item, XmlNode element);
  // "RNoPart" (always) and "RNoIndex" (when the item's number has that part) from the item's number.
  void WriteItemNo(TBQItem& item, XmlNode element);
  // The item registered under that ID (the first one read), or nullptr.
  [[nodiscard]] TBQItem* FindItemByID(const QString& id) const;
  // Registers the item; a second item with the same ID does not replace the first.
  void AddItemID(const QString& id, TBQItem* item);
  // "WICNo" of the item (nothing in phase 84 or without a number; up to 3.0 nothing for STLB-Bau
  // and other catalogue parameter sets of type 1 to 3 unless ForceTLKnrWrite). Up to 3.1 a number
  // over 40 characters is cut and reported as an item error with the comment "Wurde gekürzt!".
  void WriteWICNo(TBQItem& item, XmlNode element);
  // The discount below the element: "DiscountPcnt" as percentage; for the BQ and sections without
  // one "DiscountAmt" as amount, else "TotalLSUM" as lump sum. Stored in the bidder's bid data in
  // bidder mode, else in the item's view of the calculation kind; false when none was found.
  bool ReadDiscount(TBQItem& item, XmlNode element, bool post);
  // The texts of the "BidComm" children (two characters at least), one paragraph each, as the
  // item's note (the bidder's in bidder mode); nothing when none is left.
  void ReadBidComm(TBQItem& item, XmlNode element);
  // The header address of that kind from an "OWN"/"CTR"-like element: award and DP numbers, state,
  // account number, sector and bidder number, additional texts, and the "Address" child with its
  // banks. Only values of elements that exist and are not empty are taken.
  void ReadAddressData(XmlNode element, TAddressKind kind);
  // The "Address" child of the element with the values of `address`, cut to their lengths; with
  // `required` the element and "Name1"/"PCode" are written even when empty.
  void WriteAddress(XmlNode element, TProjAddress& address, bool required);
  // "Ctlg" declarations of the project's cost-group systems to be written (3.0 on, not in phase 84)
  // into `lv_info`, each registered under its "CtlgID" as the device's cost-group map.
  void WriteCtlgs(XmlNode lv_info);
  // A markup item waits for the position of that ID.
  void AddMarkupRequest(const QString& id, TBQItem* markup);
  // Settles the requests waiting for that position: the first quantity line of the markup item
  // whose variable name equals the ID names the position by its item ID, with its number as caption.
  void ResolveMarkupRequests(TBQItem& item, const QString& id);

  // ---- Writing ----
  // A document of any phase 80 to 89 in the device's version (3.3a for an unknown or newer one),
  // above all the bid. The begin visit of the BQ root verifies the BQ and builds the whole document;
  // the end visit lays it out and saves it into the stream set on the device or, through a temporary
  // file renamed only on success, into FileName, unless an error is critical or WriteTest is set.
  // Other visits do nothing. Raises the verification's EAbort/EReportErrors, an Exception for an
  // unknown phase, and the saving errors; a failed run never leaves a partial file.
  void WriteItem(TBQItem& item, bool begin) override;
  [[nodiscard]] bool GetIsRemarkBTEPossible() override;
  [[nodiscard]] bool GetNeedsGUID() override;
  // The namespace of the document in the device's version and phase (the version written).
  [[nodiscard]] QString DocNameSpace() const { return ::GetNameSpace(FVersion, DPKind()); }
  // The bid note of a description: an XML fragment "_VELDMAR" holding "Notiz" with the note as
  // formatted text, in which a hyphen after a hyphen is written "&#45;", so the comment carrying it
  // never holds "--". Empty when the note has no text.
  [[nodiscard]] QString BidNoteComment(const QString& note);

  // The parts of a text into the text element `node`: plain parts as "Text" ("TextOutlTxt" in an
  // outline from 2.1 on) in tender phases only; complements as "TextComplement" (in the bid only the
  // bidder's, without caption and tail), numbered by their own number, or by their place in the text
  // for building-data texts (`dbd`). A numeric complement whose body reads as its number also gets
  // "ComplBodyDec"/"ComplBodyInt". Returns the number of pictures written inside complements.
  int WriteTextParts(TBQItem& item, const TTextParts& parts, XmlNode node, bool outline, bool dbd);

  QString XMLencoding;  // encoding of the declaration; empty writes "UTF-8"
  bool WriteShortTextFormated = false;

 private:
  bool LoadHeader();
  // FParser with the document of the source's bytes from its position on, which is left at the end:
  // the kept document when the bytes are those it was parsed from, else a new parse. Bytes that do
  // not parse but begin like DA XML raise EGAEBFileDamaged with the line and column of the fault; so
  // does a document with more nodes than its size allows (XmlDocument::NodeBudget) and a GAEB
  // document with more body elements than MaxBQItems of its size (a bid, phase 84: MaxBidEntries),
  // with the line and element where the bound was passed. A source whose first kXmlStartBytes hold
  // no "<" is refused without reading the rest; a source of more than kMaxFileBytes that begins like
  // DA XML is refused as too large.
  XmlParseResult LoadDocument(Stream& source);
  static constexpr qsizetype kDamagedHeadBytes = 4096;  // looked at to tell damaged DA XML
  // A file whose start of this many bytes holds no "<" is refused from its start.
  static constexpr qsizetype kXmlStartBytes = 65536;
  // Moves a document parsed from a source into FKept, then clears the document.
  void KeepDocument();
  void DetectVersion(XmlNode gaeb_info);
  void ReadTOZ(XmlNode lv_info);
  void ReadBoQBody(XmlNode element, TBQItem* section, int depth);
  // What the text conversion leaves out of an item's texts is reported as an error of the item: text
  // nested deeper than it goes; a short text beyond kMaxShortTextChars is cut. A long text (and an
  // additional text) showing more than kMaxPlainTextChars is converted cut there, with the error
  // reported by the reader of the texts.
  // `ahead`: the long text as a worker converted it, which measured both texts already.
  void ReportTextLimits(TBQItem& item, XmlNode long_node, XmlNode short_node,
                        const gaeb::internal::ConvertedText* ahead);
  [[nodiscard]] bool IsItemApplicable(XmlNode element) const;
  void ReadCreated(TBQItem& item, XmlNode element);
  void ReadItemIDs(TBQItem& item, XmlNode element);
  void ReadItemData(TBQItem& item);
  void ReadBoQCtgy(TBQItem& item);
  void ReadPosition(TBQItem& item);
  void ReadRemark(TBQItem& item);
  void ReadSubDescr(TBQItem& item);
  void ReadPerfDescr(TBQItem& item);
  void ReadItemTexts(TBQItem& item, XmlNode description);
  // The pictures of the references a text conversion handed out ("ID:", "URL:" or base64 data),
  // appended to the item's long text one by one; references that lead to no picture are skipped.
  void ReadPictureRefs(const QStringList& refs, TBQItem& item);
  void ReadReference(TBQItem& item, XmlNode element);
  // The reference of `item` (read from `element`) to the item of that ID: set now when that item has
  // been read; kept for ResolveReadLater when its element follows in the file; an ID no element of
  // the file carries is a critical error naming it.
  void SetReference(TBQItem& item, XmlNode element, const QString& id, bool perform_descr);
  // Sets the reference of `item` to `target` (nullptr: none) and reports one that does not hold,
  // naming the target's number, else `id`.
  void LinkReference(TBQItem& item, TBQItem* target, const QString& id, bool perform_descr);
  // Whether a position reference from `element` to the "Item" `target` that follows it will hold
  // (the model takes a position of the same section that repeats none itself).
  [[nodiscard]] bool WillBeRefPosition(XmlNode target, XmlNode element) const;
  // Whether the position's reference, set later, is expected to hold: its texts are read as those of
  // a position with a reference.
  [[nodiscard]] bool ExpectsRefPosition(TBQItem& item) const;
  // The first element of the document carrying that ID attribute; null when none does.
  [[nodiscard]] XmlNode FileElementOfID(const QString& id);
  // After the body: the references whose targets followed them, and the listed positions of markup
  // items still waiting for their ID.
  void ResolveReadLater();
  void ReadItemFlags(TBQItem& item, XmlNode element);
  void ReadCONo(TBQItem& item, XmlNode element);
  void ReadQuantity(TBQItem& item, XmlNode element);
  void ReadAddTexts(TBQItem& root, XmlNode element, TItemKind kind);
  void ReadMarkupItem(TBQItem& item);
  void ReadCatalogues();
  void ReadCostGroupRefs(XmlNode element, TBQItem& item);
  bool ReadCostGroupRef(XmlNode assign, TBQItem& item, TCGSplittType kind, const QString& group, double share);
  void ReadPriceKinds(TBQItem& item, XmlNode element);
  [[nodiscard]] TGAEBXMLText& GAEBText();
  [[nodiscard]] QString NodePlain(XmlNode element);
  void ClearDocument();

  // Reading a bid back.
  void BuildBidIndex();
  // Reports the pending index (statistics and messages) and frees it; nothing without one.
  void FinishBidIndex();
  void IndexBidBody(XmlNode element, QStringList& path, int depth);
  void ReadBidValues(TBQItem& item, XmlNode entry);
  // The free quantity of a bid's "Qty" into the item; false when the element is empty or holds no
  // number (which is named).
  bool ReadBidQuantity(TBQItem& item, XmlNode entry);
  // The number of a bid's value; a text that is none is named, critically, as a value not taken.
  std::optional<double> ReadBidNumber(TBQItem& item, const QString& text, const QString& name);
  // Notes the figures a bid's "Totals" (of a section, or of the BQ's "BoQInfo") state for `item`.
  void NoteBidTotals(TBQItem& item, XmlNode totals);
  std::unique_ptr<TXD84Helper> F84List;  // while a bid is read back
  TBQBidder* FBidBidder = nullptr;       // the bidder the read-back made; not owned

  struct MarkupRequest {
    QString ID;
    TBQItem* Markup = nullptr;  // not owned
  };

  QString FFileName;
  TGAEBXMLVersion FVersion = gxv33a;
  QString FVersionStr;  // kept for gxvAbove
  std::unique_ptr<XmlDocument> FParser;
  gaeb::internal::ParsedXmlSource FParsed;  // of FParser
  // The document ReadHeader parsed, taken up again by the next LoadHeader when the bytes match.
  gaeb::internal::KeptXmlDocument FKept;
  XmlNode FAct, FRoot, FGAEBInfoNode, FProjInfo, FMain, FMainInfo, FLV, FLVInfo;
  QString FTimeEh;
  double FTimeFkt = 1;
  QHash<QString, TBQItem*> FIDs;  // not owned
  std::vector<MarkupRequest> FMarkupRequests;
  // A reference whose target follows it in the file; the item is not owned.
  struct ReadLater {
    TBQItem* Item = nullptr;
    QString ID;
    bool PerformDescr = false;
    bool ExpectsPosition = false;  // see ExpectsRefPosition
  };
  std::vector<ReadLater> FReadLater;
  std::optional<QHash<QString, XmlNode>> FFileIDs;  // by FileElementOfID, while the document lives
  std::vector<TCOInfo> FCOInfos;
  gaeb::internal::CostGroupCompleter FCGGroups;  // groups added to the systems during a read
  std::unique_ptr<TGAEBXMLText> FGAEBtext;
  TBQItem* FLastItem = nullptr;                       // the last item created by the body walk
  gaeb::internal::TextsAhead* FTextsAhead = nullptr;  // long texts converted ahead during the body walk
  bool FTooDeep = false;

  // ---- Writer (RUZU.Proj.BQ.Dev.GAEB.XML.write.cpp, .body.cpp, .textwrite.cpp) ----
  void WriteDocument(TBQItem& root);
  void WriteHead(TBQItem& root);
  void WriteBoQInfo(TBQItem& root);
  void SaveDocument();
  void ReportWriteEnd();
  // The value cut to `max_length` (0: not cut); a cut value adds one non-critical error naming the
  // element.
  QString CutReported(const QString& value, int max_length, QStringView element, TBQItem* item = nullptr);
  // CutReported for a value the file keeps on one line (an address line, a number of the owner or the
  // bidder; the schema's normalized strings): line breaks, tabs, DEL and the characters no file may
  // carry become blanks first (foundation::FixLineText), and the value so written is noted in the
  // thread's log of fixed texts, as the GAEB 2000 and GAEB 90 writers note theirs.
  QString LineCutReported(const QString& value, int max_length, QStringView element);
  // `text`, a decimal of the file for the value `name` of `item`, as it stands; one with more digits
  // than the schema's `max_digits` (counted as the schema counts them, without leading and trailing
  // zeros) adds a critical error on the item, so that the file is not saved.
  QString FitDigits(TBQItem& item, const QString& text, int max_digits, const QString& name);
  void WriteBody(TBQItem& parent, XmlNode body);
  void WriteBoQCtgy(TBQItem& item);
  void WritePosition(TBQItem& item);
  void WriteSubDescr(TBQItem& item);
  void WriteMarkupItem(TBQItem& item);
  void WriteRemark(TBQItem& item);
  void WritePreRemark(TBQItem& item);
  void WriteClosingRemark(TBQItem& item);
  void WriteAddText(TBQItem& item, XmlNode parent, XmlNode after);
  void WritePerfDescr(TBQItem& item);
  void WriteTotals(TBQItem& item, XmlNode node);
  void WritePriceKinds(TBQItem& item, XmlNode node);
  void WriteReference(TBQItem& item, XmlNode node);
  void WriteCostGroupRefs(TBQItem& item, XmlNode node);
  void WriteItemFlags(TBQItem& item, XmlNode node);
  void WriteCOInfo(int no);
  void WriteIDAttr(TBQItem& item, XmlNode node, bool remark);
  void WriteItemGUID(TBQItem& item, XmlNode node);
  void WriteGUIDAttrText(const QString& guid, XmlNode node);
  void WriteBidComm(TBQItem& item, XmlNode node);
  [[nodiscard]] bool HasBidderEntries(TBQItem& item);
  XmlNode WriteDescription(TBQItem& item, XmlNode parent, bool keep);
  bool WriteParamsDescription(TBQItem& item, XmlNode description);
  int WriteFormattedText(XmlNode node, const QString& text, TGAEBWriteOpts options);
  int WriteFormattedTextA(XmlNode node, const QByteArray& text, TGAEBWriteOpts options);
  // Formatted text restricted to paragraphs, divisions, spans and line breaks (complement bodies and
  // bidder comments): lists and tables become their paragraphs, pictures are left out.
  int WriteFlatText(XmlNode node, const QString& text, TGAEBWriteOpts options);
  void WriteLabelText(XmlNode node, const QString& text);
  void WritePictures(TBQItem& item, XmlNode node, QStringView name);
  [[nodiscard]] bool IsTenderPhase() const { return DPKind() != gkD84; }
  // Bidder mode of the running write, fixed when it starts (the header's bidder ID is text).
  [[nodiscard]] bool WriteBidderMode() const { return FWriteBidder != 0; }
  // The bidder's bid data of the item in bidder mode (the last one is kept at hand), else nullptr;
  // the calculation view of the device's calculation kind outside bidder mode, else nullptr.
  [[nodiscard]] TBQBiddData* WriteBid(TBQItem& item);
  [[nodiscard]] TBQCalcData* WriteCalc(TBQItem& item);
  // A new element of the written document below `parent`, which lies in the document's namespace
  // (the root declares it once).
  XmlNode El(XmlNode parent, QStringView name);
  XmlNode El(XmlNode parent, QStringView name, const QString& text);
  [[nodiscard]] bool VersionAtLeast(TGAEBXMLVersion version) const;

  // The IDs of the items of the BQ being written or read back, made on first use; dropped with the
  // document.
  [[nodiscard]] const gaeb::internal::XmlDocumentIDs& DocumentIDs(TBQItem& item);
  std::unique_ptr<gaeb::internal::XmlDocumentIDs> FDocIDs;

  TBQItem* FWriteRoot = nullptr;  // the BQ root of the running write
  int64_t FWriteBidder = 0;       // the bidder of the running write, 0 outside bidder mode
  std::unique_ptr<gaeb::internal::ItemParamsAhead> FParamsAhead;  // a bid's item sets made ahead of the walk
  TBQItem* FBidItem = nullptr;                                    // the item whose bid data FBid is
  TBQBiddData* FBid = nullptr;
};
