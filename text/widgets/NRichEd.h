// The program's own rich edit control on the QTextEdit engine: streaming of text and RTF into the
// whole text or the selection, lines, words, protection, soft hyphens, printing, and the extended
// character and paragraph attributes with read and write batches. Positions count one per
// paragraph break, as the windowless engine does. GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QWidget>

#include "text/RTFContainer.h"
#include "text/RichDocument.h"
#include "text/Utils.RTF.Hlp.h"

class QFont;
class QPrinter;
class Stream;
class TEncoding;
class QTextBlock;
class QTextBlockFormat;
class QTextCharFormat;
class QVBoxLayout;

namespace text::widgets {
class QtRichEditor;
}

enum TUseRichEdit : uint8_t { ureRTF23, ureRTF4 };
enum TSubscriptStyle : uint8_t { sstNone, sstSubscript, sstSuperscript };
enum TAnimationType : uint8_t { aniNone, aniLasVegas, aniBlink, aniSparkle, aniBlackAnts, aniRedAnts, aniShimmer };
enum TNNumbering : uint8_t {
  nsNone,
  nsBullet,
  nsArabicNumbers,
  nsLoCaseLetter,
  nsUpCaseLetter,
  nsLoCaseRoman,
  nsUpCaseRoman
};
enum TNNumberingStyle : uint8_t { nsRightParenthesis, nsParenthesis, nsPeriod, nsEnclosed, nsSimple };
enum TParaTableStyle : uint8_t { tsNone, tsTableRow, tsTableCellEnd, tsTableCell };
enum TAttributeType : uint8_t { atSelected, atDefaultText };
enum TNConsistentAttribute : uint8_t {
  caBold,
  caColor,
  caFace,
  caItalic,
  caSize,
  caStrikeOut,
  caUnderline,
  caProtected,
  caOffset,
  caHidden,
  caLink,
  caBackColor,
  caDisabled,
  caWeight,
  caSubscript,
  caRevAuthor
};
using TNConsistentAttributes = uint16_t;  // set of TNConsistentAttribute bits
enum TFontPitch : uint8_t { fpDefault, fpVariable, fpFixed };
enum TLineSpacingRule : uint8_t { lsSingle, lsOneAndHalf, lsDouble, lsSpecifiedOrMore, lsSpecified, lsMultiple };

// The platform's colours the attributes know by name.
constexpr TColor clWindow = 0x80000005;
constexpr TColor clWindowText = 0x80000008;
constexpr TColor clDefault = 0x20000000;

class TCustomNRichEdit;

// Character attributes of the selection or the defaults. A read batch answers every getter from one
// format taken at BeginRead; a write batch collects the setters and applies them at PostWrite.
class TNTextAttributes {
 public:
  TNTextAttributes(TCustomNRichEdit& owner, TAttributeType type) : FRichEdit(owner), FType(type) {}
  TNTextAttributes(const TNTextAttributes&) = delete;
  TNTextAttributes& operator=(const TNTextAttributes&) = delete;

  void BeginRead();
  void EndRead();
  void BeginWrite();
  void PostWrite();
  void CancelWrite();
  [[nodiscard]] bool ReadCached() const { return FReadCache.has_value(); }
  [[nodiscard]] bool WriteCached() const { return FWriteCache.has_value(); }
  // Copies every attribute of `source` (its read batch when open) into this object's write batch
  // when open, else at once.
  void Assign(TNTextAttributes& source);
  // The same copy the other way: into `target`'s write batch when open, else at once.
  void AssignTo(TNTextAttributes& target) { target.Assign(*this); }
  // Takes a font's name, styles, size and pitch and the colour given with it.
  void Assign(const QFont& font, TColor color = clWindowText);

  bool Bold();
  void SetBold(bool v);
  bool Italic();
  void SetItalic(bool v);
  bool Underlined();
  void SetUnderlined(bool v);
  bool StrikeOut();
  void SetStrikeOut(bool v);
  bool Protected();
  void SetProtected(bool v);
  TColor Color();  // clWindowText for the automatic colour
  void SetColor(TColor v);
  TColor BackColor();  // clWindow for the automatic background
  void SetBackColor(TColor v);
  QString Name();
  void SetName(const QString& v);  // at most 31 characters are kept
  int Size();                      // points
  void SetSize(int v);
  TSubscriptStyle SubscriptStyle();
  void SetSubscriptStyle(TSubscriptStyle v);
  TAnimationType Animation();
  void SetAnimation(TAnimationType v);
  uint8_t RevAuthorIndex();
  void SetRevAuthorIndex(uint8_t v);
  // Font weight, 400 normal and 700 bold; a weight from 600 on counts as bold.
  int Weight();
  void SetWeight(int v);
  int Spacing();  // character spacing in twips
  void SetSpacing(int v);
  int Kerning();  // font size in half points from which characters are kerned, 0: never
  void SetKerning(int v);
  int Offset();  // vertical offset from the baseline in twips
  void SetOffset(int v);
  uint8_t Charset();  // the character set byte, kept for the run
  void SetCharset(uint8_t v);
  TFontPitch Pitch();
  void SetPitch(TFontPitch v);
  // Pixels at the screen's resolution: Size * ScreenLogPixels / 72; written back through Size.
  int Height();
  void SetHeight(int v);
  TFontStyles Style();  // bold, italic, underline and strike-out together
  void SetStyle(TFontStyles v);
  // Effects written to RTF ("\caps", "\scaps", "\v", "\outl", "\shad", "\embo", "\impr");
  // Disabled and Link are kept with the run only.
  bool AllCaps() { return Effect(ceAllCaps); }
  void SetAllCaps(bool v) { SetEffect(ceAllCaps, v); }
  bool SmallCaps() { return Effect(ceSmallCaps); }
  void SetSmallCaps(bool v) { SetEffect(ceSmallCaps, v); }
  bool Hidden() { return Effect(ceHidden); }
  void SetHidden(bool v) { SetEffect(ceHidden, v); }
  bool Outline() { return Effect(ceOutline); }
  void SetOutline(bool v) { SetEffect(ceOutline, v); }
  bool Shadow() { return Effect(ceShadow); }
  void SetShadow(bool v) { SetEffect(ceShadow, v); }
  bool Emboss() { return Effect(ceEmboss); }
  void SetEmboss(bool v) { SetEffect(ceEmboss, v); }
  bool Imprint() { return Effect(ceImprint); }
  void SetImprint(bool v) { SetEffect(ceImprint, v); }
  bool Disabled() { return Effect(ceDisabled); }
  void SetDisabled(bool v) { SetEffect(ceDisabled, v); }
  bool Link() { return Effect(ceLink); }
  void SetLink(bool v) { SetEffect(ceLink, v); }
  // utNone unless the text is underlined; writing a kind underlines, utNone takes the underline away.
  TUnderlineType UnderlineType();
  void SetUnderlineType(TUnderlineType v);
  // The attributes that are the same over the whole selection (all of them for a caret); empty for
  // the default attributes.
  TNConsistentAttributes ConsistentAttributes();

 private:
  // A character format with the values Qt has no field for.
  struct Record {
    CharFormat format;
    uint8_t animation = 0;
    uint8_t rev_author = 0;
    int weight = 400;
    uint8_t charset = 0;
    uint8_t pitch = fpDefault;
    TNConsistentAttributes consistent = 0;
  };
  bool Effect(CharEffect e);
  void SetEffect(CharEffect e, bool on);
  [[nodiscard]] static Record RecordOf(const QTextCharFormat& format);
  [[nodiscard]] Record Current() const;
  [[nodiscard]] Record Read() const { return FReadCache ? *FReadCache : Current(); }
  void Write(std::function<void(Record&)> change);
  void Apply(const std::function<void(Record&)>& change);

  TCustomNRichEdit& FRichEdit;
  const TAttributeType FType;
  Record FDefault;  // the default attributes Qt has no place for (atDefaultText only)
  std::optional<Record> FReadCache;
  std::optional<std::vector<std::function<void(Record&)>>> FWriteCache;
};

// Paragraph attributes of the selected paragraphs, with the same batches.
class TNParaAttributes {
 public:
  explicit TNParaAttributes(TCustomNRichEdit& owner) : FRichEdit(owner) {}
  TNParaAttributes(const TNParaAttributes&) = delete;
  TNParaAttributes& operator=(const TNParaAttributes&) = delete;

  void BeginRead();
  void EndRead();
  void BeginWrite();
  void PostWrite();
  void CancelWrite();
  [[nodiscard]] bool ReadCached() const { return FReadCache.has_value(); }
  [[nodiscard]] bool WriteCached() const { return FWriteCache.has_value(); }
  // Copies the whole paragraph format of `source` (its read batch when open), tab stops included,
  // into this object's write batch when open, else at once.
  void Assign(TNParaAttributes& source);
  void AssignTo(TNParaAttributes& target) { target.Assign(*this); }

  TParaAlignment Alignment();
  // On a right-to-left control left and right are swapped.
  void SetAlignment(TParaAlignment v);
  int32_t FirstIndent();  // twips
  void SetFirstIndent(int32_t v);
  int32_t LeftIndent();
  void SetLeftIndent(int32_t v);
  int32_t RightIndent();
  void SetRightIndent(int32_t v);
  int32_t SpaceBefore();
  void SetSpaceBefore(int32_t v);
  int32_t SpaceAfter();
  void SetSpaceAfter(int32_t v);
  // The numbering is the paragraph's numbering group in RTF ("{\*\pn ...}"), shown as a list by
  // the editor. A new bullet is the character 183 of the font "Symbol".
  TNNumbering Numbering();
  void SetNumbering(TNNumbering v);
  // The texts around a number: "1)", "(1)", "1.", the number alone (nsEnclosed), or no number of
  // its own while the list goes on (nsSimple, "\pnlvlcont"). A bullet has none; the value is
  // kept for a number that may follow.
  TNNumberingStyle NumberingStyle();
  void SetNumberingStyle(TNNumberingStyle v);
  // Room between the number and the text in twips ("\pnindent"; 0 when the group gives none) and
  // the first number ("\pnstart"; 1 when the group gives none). Set on a paragraph without
  // numbering they are kept for a numbering set later.
  int NumberingTab();
  void SetNumberingTab(int v);
  int NumberingStart();
  void SetNumberingStart(int v);
  // The paragraph's place in a table: outside, inside a cell, ending a cell after which its row
  // goes on, or ending its row ("\intbl", "\cell", "\row"). Writing puts the paragraphs into a
  // table, moves their cell's or row's end, or takes them out (see RichDocument::SetTablePart);
  // the change is no step the user can undo.
  TParaTableStyle TableStyle();
  void SetTableStyle(TParaTableStyle v);
  int TabCount();
  void SetTabCount(int v);
  // Tab stop positions 0..31; other indexes read 0 and are ignored.
  int32_t Tab(int index);
  void SetTab(int index, int32_t twips);
  TTabs Tabs();
  void SetTabs(const TTabs& v);
  TTab GetTabStyle(int index);
  void SetTabStyle(int index, const TTab& v);
  // Line spacing in twips for lsSpecifiedOrMore and lsSpecified, in twentieths of a line for
  // lsMultiple; the other rules ignore it. One value with its rule: reading either reads both.
  int32_t LineSpacing();
  void SetLineSpacing(int32_t v);
  TLineSpacingRule LineSpacingRule();
  void SetLineSpacingRule(TLineSpacingRule v);
  // The paragraph's heading style in the rich edit's numbers, -2 for heading 1 to -10 for heading
  // 9 ("\outlinelevel" 0 to 8); 0 for a paragraph of no heading, which any other value writes.
  int HeadingStyle();
  void SetHeadingStyle(int v);

 private:
  // The paragraph's format with the values read from it: the numbering from its group, the table
  // style from the table it is in, the heading from its level.
  struct Record {
    ParaFormat format;
    uint8_t numbering = nsNone;
    uint8_t numbering_style = nsRightParenthesis;
    int numbering_tab = 0;
    int numbering_start = 1;
    uint8_t table_style = tsNone;
    uint8_t line_rule = lsSingle;
    int32_t line_value = 0;
    int heading = 0;
  };
  [[nodiscard]] static Record RecordOf(const QTextBlock& block);
  // The same, with the block's paragraph (its format and breaks) into `paragraph`.
  [[nodiscard]] static Record RecordOf(const QTextBlock& block, Paragraph& paragraph);
  // The block format of `record`, changed from `before`, for a block whose paragraph is `paragraph`.
  [[nodiscard]] static QTextBlockFormat FormatOf(const Record& record, const Record& before, Paragraph paragraph);
  [[nodiscard]] Record Current() const;
  [[nodiscard]] Record Read() const { return FReadCache ? *FReadCache : Current(); }
  void Write(std::function<void(Record&)> change);
  void Apply(const std::function<void(Record&)>& change);

  TCustomNRichEdit& FRichEdit;
  std::optional<Record> FReadCache;
  std::optional<std::vector<std::function<void(Record&)>>> FWriteCache;
};

// The lines of the control: paragraphs and soft-broken lines of the layout. A final empty line
// is not counted; no line is ever cut.
class TRichEditStrings {
 public:
  explicit TRichEditStrings(TCustomNRichEdit& owner) : FRichEdit(owner) {}
  int Count();
  QString Get(int index);  // EListError for a missing line
  void Put(int index, const QString& text);
  void Insert(int index, const QString& text);
  void Delete(int index);
  int Add(const QString& text);
  void Clear();
  void SetText(const QString& text);  // the control's NText
  // Adds the lines with the engine's selection-change event switched off.
  void AddStrings(const QStringList& lines);
  void Assign(const QStringList& lines);  // the lines in place of the control's text
  // While updating (calls nest) the control is not redrawn; at the end it is.
  void BeginUpdate();
  void EndUpdate();
  // The whole text from the stream's position: the encoding of its byte-order mark, else
  // `encoding` (the ANSI code page when none), RTF when it starts as RTF.
  void LoadFromStream(Stream& stream, const TEncoding* encoding = nullptr);
  // The RTF of the text in `encoding` (the ANSI code page when none) after its byte-order mark.
  // Nothing is written for an empty result.
  void SaveToStream(Stream& stream, const TEncoding* encoding = nullptr);

 private:
  TCustomNRichEdit& FRichEdit;
  int FUpdateCount = 0;
};

class TCustomNRichEdit : public QWidget {
 public:
  explicit TCustomNRichEdit(QWidget* parent = nullptr);
  ~TCustomNRichEdit() override;

  // 3 for ureRTF23, 4 for ureRTF4 (the program default is ureRTF23).
  [[nodiscard]] uint8_t Version() const { return FCreateNew == ureRTF4 ? 4 : 3; }
  [[nodiscard]] bool NewRichEd() const { return true; }
  // Logical pixels per inch of the screen the control is on (96 when the screen tells none).
  [[nodiscard]] int ScreenLogPixels() const;
  static void SetDefaultUseRichEdit(TUseRichEdit use);

  [[nodiscard]] text::widgets::QtRichEditor& Engine();
  [[nodiscard]] TRichEditStrings& Lines() { return FRichEditStrings; }
  void SetLines(const QStringList& lines) { FRichEditStrings.Assign(lines); }
  [[nodiscard]] TNTextAttributes& NSelAttributes() { return FNSelAttributes; }
  [[nodiscard]] TNTextAttributes& NDefAttributes() { return FNDefAttributes; }
  [[nodiscard]] TNParaAttributes& NParagraph() { return FNParagraph; }

  bool AllowOLE();
  void SetAllowOLE(bool v);
  bool AllowProtection();
  void SetAllowProtection(bool v);
  bool AllowSoftBreak();
  void SetAllowSoftBreak(bool v);
  bool WordWrap();
  void SetWordWrap(bool v);
  bool ReadOnly();
  void SetReadOnly(bool v);

  QByteArray RTF();
  // Bytes that are no RTF load as plain text.
  void SetRTF(const QByteArray& rtf);
  QByteArray SelRTF();
  void SetSelRTF(const QByteArray& rtf);
  QString NText();
  void SetNText(const QString& text);
  // Streams bytes in: into the selection or the whole text, RTF when detected. Nothing to read
  // clears the text or the selection. A failed load leaves the text unchanged.
  void StreamIn(const QByteArray& bytes, bool selection);
  // The same with an encoding: with `detect_encoding`, or without an encoding, a byte-order mark
  // at the start is skipped and decides the encoding (the ANSI code page when there is none); with
  // `detect_rtf` text that starts as RTF is read as RTF, else as plain text.
  void StreamIn(const QByteArray& bytes, bool selection, const TEncoding* encoding, bool detect_encoding,
                bool detect_rtf);

  int SelStart();
  void SetSelStart(int v);
  int SelLength();
  void SetSelLength(int v);
  QString SelText();
  void SetSelText(const QString& v);
  void SetSelPosLen(int pos, int len);
  // The characters of [from, to) as the text holds them (an en dash stays one, unlike the engine's
  // range), a CR for each paragraph break and a VT for a soft line break. A `to` of -1 or past the
  // end reads to the end of the text; empty when `from` is negative or not below `to`.
  QString GetTextRange(int from, int to);

  void AddLine(const QString& s);
  void Clear();
  // The word at `pos` or, when no word character stands there, the next word after it: false when
  // none follows, when `pos` is negative or past the end. Word characters are letters, digits and
  // "_"; a soft hyphen inside a word belongs to it, but neither the character at `pos` nor the
  // word's first character is taken for a word character because it is a soft hyphen. `end` is
  // exclusive.
  bool WordAt(int pos, QString& word, int& start, int& end);
  QString WordAt(int pos);  // the word, or an empty text
  // Selects the word that WordAt finds at the end of the selection, or at the caret when nothing is
  // selected; false, with the selection unchanged, when there is none.
  bool SelectNextWord();
  void TrimRight();
  bool CanPaste();
  void Print(const QString& caption, QPrinter* printer = nullptr);
  bool FormatToPrinterTwips(int32_t width_twips, QPrinter* printer = nullptr);
  // The same with the width in screen pixels (at the screen's horizontal resolution).
  bool FormatToPrinter(int width_pixels, QPrinter* printer = nullptr);

  // Points are in this control's pixels. CharAtPos: the position of the character under the point;
  // PosAtChar: the top left of the character at a position ((0, 0) for none); CaretAtPos: the
  // column (X) and line (Y) of the character under the point.
  int CharAtPos(const QPoint& point);
  int CharAtPos(int x, int y) { return CharAtPos(QPoint(x, y)); }
  QPoint PosAtChar(int pos);
  TPoint CaretAtPos(const QPoint& point);
  // Caret moves over the lines of the layout. A negative line is the caret's line; false when the
  // line does not exist.
  bool BeginOfLine(int line);
  bool EndOfLine(int line);
  bool SelectLine(int line);
  // To the end of the last line that Lines counts (0 when it counts none): before the break of a
  // final empty line.
  void EndOfText();
  void EndOfCtrl();  // behind the last character
  // Removes what follows the end of the last line Lines counts: the final empty line, one per call.
  void ClearEnd();
  // The selection's plain text into `buffer`: at most size - 1 characters and a terminating 0;
  // answers the count copied.
  int GetSelTextBuf(QChar* buffer, int size);
  // A picture or another object sits at the position.
  bool IsObject(int pos);
  // An address shown as a link lies under the point.
  bool IsURLAt(int x, int y);
  // A single-line control takes no line breaks: Return and Enter are not typed.
  bool MultiLine() const { return FMultiLine; }
  void SetMultiLine(bool v);
  // The formatting rectangle: the part of the control the text is laid out in.
  QRect EditRect();

  // "text/rtf", "application/rtf" or "text/richtext" on the clipboard.
  static bool ClipBoardHasRTF();
  // A hidden control with OLE allowed, word wrap off, loaded with `rtf`; the caller owns it.
  static std::unique_ptr<TCustomNRichEdit> CreateEditor(const QByteArray& rtf);

  // Addresses in the text are shown as links and fire the URL events. An exception of a handler is
  // shown as a command's is (RunGuardedCommand) and the mouse action goes on.
  bool AutoURLDetect();
  void SetAutoURLDetect(bool v);
  using TURLMouseClickEvent =
      std::function<void(const QString& url, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)>;
  using TURLMouseMoveEvent = std::function<void(const QString& url, Qt::KeyboardModifiers shift, int x, int y)>;
  TURLMouseClickEvent OnURLDblClick;
  TURLMouseClickEvent OnURLMouseDown;
  TURLMouseClickEvent OnURLMouseUp;
  TURLMouseMoveEvent OnURLMouseMove;
  // Asked while the mouse rests on an address (`where` is the character under it); true when the
  // handler set the cursor itself, else the pointing hand is shown.
  std::function<bool(const QString& url, int where, int x, int y)> OnURLSetCursor;

 private:
  friend class TNTextAttributes;
  friend class TNParaAttributes;
  friend class TRichEditStrings;

  TUseRichEdit FCreateNew;
  bool FMultiLine = true;
  std::unique_ptr<TRTFContainer> FContainer;
  TNTextAttributes FNSelAttributes;
  TNTextAttributes FNDefAttributes;
  TNParaAttributes FNParagraph;
  TRichEditStrings FRichEditStrings;
  QVBoxLayout* FLayout;  // child of this
};

using TNRichEdit = TCustomNRichEdit;
