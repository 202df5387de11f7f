// The rich-text document model behind the default editor engine: paragraphs of formatted runs,
// pictures, bookmarks and kept RTF groups, with table rows; RTF reading (on the RTF parse tree)
// and writing, plain text in and out, and the editing operations the engine needs.
//
// Text positions: 0-based UTF-16 positions over the paragraphs in order, in which the break
// between two paragraphs counts one position (the last paragraph has none). A soft line break is
// the character U+000B inside its paragraph; a tab is '\t'. Pictures, bookmarks and kept RTF groups
// (fields, shapes, unknown destinations) sit between characters and take no position. In an
// unwrapped editor a line is a paragraph. Table cells are paragraphs too.
//
// A document is a value: copy it freely. Not synchronised; one thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QString>

#include "text/RTFContainer.h"
#include "text/Utils.WPT.OBJ.ImageEx.h"

constexpr char16_t kSoftLineBreak = 0x000B;

// The kinds of underline a run keeps (with `underline` set; utNone there stands for the single line).
enum TUnderlineType : uint8_t { utNone, utSolid, utWord, utDouble, utDotted, utWave };

// Character effects beyond the font styles, bits of CharFormat::effects. Written to RTF as "\caps",
// "\scaps", "\v", "\outl", "\shad", "\embo" and "\impr"; disabled and link are kept, not written
// (RTF knows no such switch; a link is a field of its own).
enum CharEffect : uint16_t {
  ceAllCaps = 1,
  ceSmallCaps = 2,
  ceHidden = 4,
  ceOutline = 8,
  ceShadow = 16,
  ceEmboss = 32,
  ceImprint = 64,
  ceDisabled = 128,
  ceLink = 256,
};

struct CharFormat {
  QString font_name;         // empty: the document's default font
  int size_half_points = 0;  // 0: the document's default size
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strike_out = false;
  bool protect = false;
  int8_t vertical = 0;    // 1 superscript, -1 subscript
  TColor color = clNone;  // RGB with red in the low byte, clNone: automatic
  TColor back_color = clNone;
  uint8_t underline_type = utNone;  // TUnderlineType of the underline
  uint16_t effects = 0;             // CharEffect bits
  int32_t spacing = 0;              // extra room between characters in twips ("\expndtw")
  int32_t kerning = 0;              // font size in half points from which pairs are kerned, 0: never
  int32_t offset = 0;               // twips above (positive) or below the baseline ("\up", "\dn")
  [[nodiscard]] bool Has(CharEffect e) const { return (effects & e) != 0; }
  void Set(CharEffect e, bool on) { effects = static_cast<uint16_t>(on ? effects | e : effects & ~e); }
  bool operator==(const CharFormat&) const = default;
};

// One side of a paragraph border. A side that is off draws nothing, whatever its width says.
struct BorderSide {
  bool on = false;
  int32_t width = 0;      // twips; 0 on a side that is on: the thinnest line
  TColor color = clNone;  // RGB with red in the low byte, clNone: automatic
  bool operator==(const BorderSide&) const = default;
};

struct ParaBorders {
  BorderSide left, top, right, bottom;
  [[nodiscard]] bool Any() const { return left.on || top.on || right.on || bottom.on; }
  bool operator==(const ParaBorders&) const = default;
};

struct ParaFormat {
  TParaAlignment alignment = paLeftJustify;
  int32_t indent_first = 0;  // twips
  int32_t indent_left = 0;
  int32_t indent_right = 0;
  int32_t space_before = 0;
  int32_t space_after = 0;
  int32_t line_spacing = 0;    // \sl as read, 0: single
  bool line_multiple = false;  // "\slmult1": line_spacing in 240ths of a single line
  TTabs tabs;
  // The "{\*\pn ...}" group as read, without its "\pnf": the font of the number or bullet is
  // `numbering_font` (empty: the paragraph's font), written with the font's number in the table
  // the writer makes.
  QByteArray numbering;
  QString numbering_font;
  ParaBorders borders;
  uint8_t heading = 0;  // a heading's level, 1 to 9 ("\outlinelevel" 0 to 8); 0: no heading
  bool operator==(const ParaFormat&) const = default;
};

// The kind of a list paragraph's numbering, as its numbering group says.
enum class ListStyle : uint8_t {
  kNone,  // no numbering group
  kBullet,
  kCircle,
  kSquare,
  kDecimal,
  kUpperRoman,
  kLowerRoman,
  kUpperAlpha,
  kLowerAlpha,
};
[[nodiscard]] bool IsBulletStyle(ListStyle style);
// The kind of a numbering group ("{\*\pn ...}"); a group of no known kind counts as decimal.
[[nodiscard]] ListStyle ListStyleOf(const QByteArray& numbering);
// A numbering group of the kind at the nesting level (1 the outermost), indented by `indent`
// twips; bullets draw `bullet` (cp1252) in the font `bullet_font` of the font table (-1: none named).
// Empty for kNone. ListStyleOf gives the kind back, except that a bullet of the circle's or the
// square's character reads as that kind.
[[nodiscard]] QByteArray MakeNumberingGroup(ListStyle style, int level, int32_t indent, char bullet = '\xB7',
                                            int bullet_font = -1);

// The parts of a numbering group that editors read and set; the rest of a group (size, colour and
// styles of the number) stays as it came.
struct NumberingParts {
  ListStyle style = ListStyle::kNone;  // kNone: no group
  bool continues = false;              // "\pnlvlcont": no number of its own, the list goes on
  int32_t start = -1;                  // "\pnstart", -1: not given (numbers start at 1)
  int32_t indent = -1;                 // "\pnindent" in twips, -1: not given
  QString before;                      // "\pntxtb": a bullet's character, or the text before a number
  QString after;                       // "\pntxta": the text after a number
  bool operator==(const NumberingParts&) const = default;
};
[[nodiscard]] NumberingParts ReadNumberingParts(const QByteArray& numbering);
// `numbering` with the parts set to `parts`: a new group when it is empty, no group for kNone. A
// bullet without a character of its own gets the character of its kind.
[[nodiscard]] QByteArray WithNumberingParts(const QByteArray& numbering, const NumberingParts& parts);

enum class InlineKind : uint8_t { kText, kPicture, kRaw, kBookmarkStart, kBookmarkEnd };

struct Inline {
  InlineKind kind = InlineKind::kText;
  QString text;  // characters of a text run; the name of a bookmark
  CharFormat format;
  QByteArray raw;                            // a kept RTF group, braces included
  std::shared_ptr<const TWPOImage> picture;  // never changed once shared
  bool operator==(const Inline& other) const;
};

enum class CellVerticalAlign : uint8_t { kDefault, kTop, kCenter, kBottom };

// What the model holds of one cell of a row definition.
struct CellFormat {
  // Padding of each side in twips; -1: not set (the row's default applies).
  int32_t padding_left = -1;
  int32_t padding_top = -1;
  int32_t padding_right = -1;
  int32_t padding_bottom = -1;
  CellVerticalAlign vertical_align = CellVerticalAlign::kDefault;
  // The largest padding set on a side, 0 when none is.
  [[nodiscard]] int32_t MaxPadding() const;
  bool operator==(const CellFormat&) const = default;
};

// The row definition of one table row: its RTF controls as read ("\trowd..." up to the cells'
// "\cellx") less those the members below hold, and the right edge of each cell in twips. Writing
// puts the members' controls back: "\trhdr" after "\trowd", a cell's own before its "\cellx".
struct RowDefinition {
  QByteArray rtf;
  std::vector<int32_t> cell_right;
  std::vector<CellFormat> cells;  // the cells in order; those past its end have the default format
  bool header = false;            // a header row, repeated on every page ("\trhdr")
  [[nodiscard]] CellFormat Cell(size_t index) const { return index < cells.size() ? cells[index] : CellFormat(); }
  bool operator==(const RowDefinition&) const = default;
};

// How a paragraph takes part in a table: not at all, inside a cell, ending a cell after which its
// row goes on, or ending its row's last cell.
enum class TablePart : uint8_t { kNone, kCell, kCellEnd, kRowEnd };

struct Paragraph {
  ParaFormat format;
  std::vector<Inline> inlines;
  bool page_break_before = false;
  bool section_break_before = false;
  bool column_break_before = false;
  int row = -1;            // index into RichDocument::rows for table cells, -1 outside tables
  bool ends_cell = false;  // the paragraph ends its cell
  [[nodiscard]] int Length() const;
  [[nodiscard]] QString PlainText() const;
  [[nodiscard]] bool IsEmpty() const;  // no characters and no objects
  bool operator==(const Paragraph&) const = default;
};

class RichDocument {
 public:
  RichDocument();

  // Reads RTF (the whole document is replaced). Text that is no RTF is loaded as plain text.
  void LoadRTF(const QByteArray& rtf);
  [[nodiscard]] QByteArray SaveRTF() const;
  // The RTF of a range, as a complete document.
  [[nodiscard]] QByteArray SaveRTF(int from, int to) const;
  // Plain text: CR LF, a lone CR and a lone LF each end a paragraph; a form feed starts a new page.
  void LoadText(const QString& text);
  // Paragraphs joined by CR LF; soft line breaks as CR LF too.
  [[nodiscard]] QString Text() const;

  [[nodiscard]] int Length() const;  // number of positions
  [[nodiscard]] bool IsEmpty() const;
  // Paragraph index and offset of a position; false beyond the end.
  bool Locate(int pos, int& paragraph, int& offset) const;
  [[nodiscard]] int ParagraphStart(int paragraph) const;
  // Characters of [from, to): CR between paragraphs, an en dash as hyphen-minus.
  [[nodiscard]] QString TextRange(int from, int to) const;

  // Replaces [from, to) by plain text in the format found at `from`; returns the end position.
  int ReplaceText(int from, int to, const QString& text);
  // Replaces [from, to) by another document's content; returns the end position.
  int ReplaceWithDocument(int from, int to, const RichDocument& other);
  void DeleteRange(int from, int to);

  [[nodiscard]] CharFormat CharFormatAt(int pos) const;
  void ApplyCharFormat(int from, int to, const std::function<void(CharFormat&)>& change);
  // Paragraph indexes touched by [from, to] (at least the one holding `from`).
  void ParagraphRange(int from, int to, int& first, int& last) const;

  // Removes trailing blanks and trailing empty paragraphs (stops at one that starts a page).
  bool TrimRight();
  // Table rows become paragraphs with tab-separated cells; empty paragraphs that only carried a
  // page, section or column break disappear; all formatting is dropped. True when anything changed.
  bool Flatten();

  [[nodiscard]] TablePart TablePartOf(int paragraph) const;
  // Puts a paragraph into a table, moves its cell's or row's end, or takes it out. A paragraph that
  // joins a table goes into the cell of the paragraph before it while that cell goes on, else into
  // a new row of one cell (as wide as the row above, or 16 cm). The paragraphs of its row after a
  // new row end, or after a paragraph taken out, form a row of their own. A cell's end that is the
  // last of its row ends the row. A row given more cells than its definition has edges gets edges
  // added. Nothing for a paragraph that does not exist.
  void SetTablePart(int paragraph, TablePart part);

  [[nodiscard]] int PictureCount() const;
  void AppendPicture(std::shared_ptr<const TWPOImage> picture);

  bool operator==(const RichDocument&) const = default;

  std::vector<Paragraph> paragraphs;  // never empty
  std::vector<RowDefinition> rows;
  QString default_font = QStringLiteral("Arial");
  int default_size = 20;  // half points

 private:
  void SplitAt(int pos, int& paragraph, size_t& inline_index);
  // Splits the inlines at both ends of [from, to) (clamped to the text): the range then covers
  // inlines [i1, ...) of paragraph p1 up to, not including, inline i2 of paragraph p2. False, and
  // nothing split, when the range is empty.
  bool SplitRange(int from, int to, int& p1, size_t& i1, int& p2, size_t& i2);
  void Normalize();
};

// One line as the default engine lays text out: it never wraps, so a line is a paragraph or a
// piece of one ended by a soft line break. The break ends its line and is no part of it; a
// paragraph that ends with one has an empty last line.
struct TextLine {
  int32_t start = 0;      // position of the first character
  int32_t length = 0;     // characters, without the soft break
  int32_t paragraph = 0;  // index into the document's paragraphs
  int32_t offset = 0;     // of the first character in its paragraph
};
// The lines of the document in order: the editor's lines and the lines that complement positions
// count. Empty only for a document without paragraphs.
[[nodiscard]] std::vector<TextLine> DocumentLines(const RichDocument& document);

// Plain-text reading rules of the editor: UTF-16 code units, CR, LF, CR LF and form feeds.
// `big_endian` reads big-endian code units; an odd last byte is ignored.
void LoadUnicodeText(RichDocument& document, const QByteArray& utf16, bool big_endian);
