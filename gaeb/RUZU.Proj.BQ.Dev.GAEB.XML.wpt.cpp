/*
 * Converts formatted text between the XML of GAEB files and the program's rich document, and from
 * there to RTF or plain text. Reader walks the XML and builds paragraphs, table rows and the
 * positions of complements; Writer walks a document and creates the elements for it. The methods
 * of TGAEBXMLwpt make a document with the text object's default font, run one of the two over it
 * and hand on the result. Both walkers keep a stack of open elements that decides where the next
 * text goes, so text has to arrive in document order. Positions of complements are measured from
 * the lines read so far, which ties them to the order in which caption, body and tail are
 * appended.
 */
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB.XML.wpt.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <optional>

#include "foundation/Stream.h"
#include "foundation/Utils.GrphFct.h"
#include "gaeb/internal/XmlElements.h"
#include "text/Utils.RTF.Hlp.h"
#include "text/Utils.Text.Access.FmtEditor.h"
#include "text/Utils.Text.Access.h"
#include "text/Utils.XHTMLhlp.h"

using namespace Qt::StringLiterals;

namespace {

using gaeb::internal::AttributeInt;
using gaeb::internal::ChildNamed;
using gaeb::internal::SameName;

// The text area of an A4 page with 2 cm margins, in twips: the size that percent sizes of pictures
// refer to.
constexpr int32_t kPageWidthTwips = 9638;    // 17 cm
constexpr int32_t kPageHeightTwips = 14513;  // 25.6 cm
// The step per list level, in twips. An item at level 2 gets a left indent of 720 and a first line
// pulled back by 360.
constexpr int32_t kListIndent = 360;
// The width that a column of a tab table counts with when its cell states none.
constexpr int32_t kDefaultColumnWidth = 720;
// Elements nested deeper than this are not read: hostile files nest without end.
constexpr int kMaxDepth = 200;
// Lengths from outside are kept within a metre and a half.
constexpr int32_t kMaxTwips = 85000;

// Symmetric, because margins and first-line indents can be negative.
int32_t ClampTwips(int32_t twips) { return std::clamp(twips, -kMaxTwips, kMaxTwips); }

// ekRoot is no element: Innermost() gives it when nothing is open. As it never lies on the
// writer's stack, CloseTo({ekRoot}) closes whatever is open.
enum TElementKind : uint8_t { ekRoot, ekPar, ekDiv, ekTable, ekRow, ekTableHeader, ekCell, ekUl, ekOl, ekLi };

// Needs the kind of a real element. ekRoot runs into the assertion and, where assertions are off,
// gives an empty name.
const char16_t* ElementName(TElementKind kind) {
  switch (kind) {
    case ekPar:
      return u"p";
    case ekDiv:
      return u"div";
    case ekTable:
      return u"table";
    case ekRow:
      return u"tr";
    case ekTableHeader:
      return u"th";
    case ekCell:
      return u"td";
    case ekUl:
      return u"ul";
    case ekOl:
      return u"ol";
    case ekLi:
      return u"li";
    case ekRoot:
      break;
  }
  assert(false && "an element kind without a name");
  return u"";
}

// Skips text and other nodes that are not elements; a null node means there is no element child.
XmlNode FirstElement(XmlNode node) {
  for (XmlNode c = node.FirstChild(); c; c = c.NextSibling())
    if (c.Type() == XmlNodeType::kElement) return c;
  return {};
}

// ---- Numbering of list paragraphs ----------------------------------------------------------------

// The list element of a numbering kind: bullets make "ul", numbers "ol".
TElementKind ListElement(ListStyle style) { return IsBulletStyle(style) ? ekUl : ekOl; }

// `kind` counts only for a style without a case of its own, which then takes the plain word of its
// list: decimal in ol, disc in ul.
QString ListStyleWord(ListStyle style, TElementKind kind) {
  switch (style) {
    case ListStyle::kDecimal:
      return u"decimal"_s;
    case ListStyle::kUpperRoman:
      return u"upper-roman"_s;
    case ListStyle::kLowerRoman:
      return u"lower-roman"_s;
    case ListStyle::kUpperAlpha:
      return u"upper-alpha"_s;
    case ListStyle::kLowerAlpha:
      return u"lower-alpha"_s;
    case ListStyle::kCircle:
      return u"circle"_s;
    case ListStyle::kBullet:
      return u"disc"_s;
    default:
      return kind == ekOl ? u"decimal"_s : u"disc"_s;
  }
}

// The numbering kinds of the "list-style" words, by their place in the list of words the files use.
ListStyle ListStyleOfWord(int position, TElementKind list) {
  // The positions are indexes into kWords in Reader::OpenBlock, so both must change together:
  // upper-roman is word 4 there, square is words 11 and 12. Position 0 also stands for a missing
  // or unknown word, which is why the list element decides in that case.
  switch (position) {
    case 1:
    case 2:
      return ListStyle::kBullet;
    case 4:
      return ListStyle::kUpperRoman;
    case 5:
      return ListStyle::kLowerRoman;
    case 6:
      return ListStyle::kUpperAlpha;
    case 7:
      return ListStyle::kLowerAlpha;
    case 11:
    case 12:
      return ListStyle::kSquare;
    case 0:
      return list == ekUl ? ListStyle::kBullet : ListStyle::kDecimal;
    default:
      return ListStyle::kDecimal;
  }
}

// 21 half points give "10.5" and 20 give "10".
QString PointsText(int half_points) {
  return half_points % 2 == 0 ? QString::number(half_points / 2) : QString::number(half_points / 2) + u".5"_s;
}

// ---- Writer ----------------------------------------------------------------------------------

class Writer {
 public:
  // Keeps references to the text object and the document, so both must outlive the writer. The
  // options are a bit set, and each flag is tested by its mask.
  Writer(TGAEBXMLText& text, const RichDocument& doc, XmlNode target, TGAEBWriteOpts options)
      : text_(text), doc_(doc), target_(target) {
    simple_ = (options & GAEBWriteOpt(gwoTrySimple)) != 0;
    force_first_lf_ = (options & GAEBWriteOpt(gwoForceFirstLF)) != 0;
    no_last_lf_ = (options & GAEBWriteOpt(gwoSuppressLastLF)) != 0;
    write_table_tabs_ = (options & GAEBWriteOpt(gwoWriteTableTabs)) != 0;
    write_tabs_ = (options & GAEBWriteOpt(gwoWriteTabs)) != 0;
    use_p_tags_ = text.UseP_Tags;
  }

  // Returns the number of pictures written. Simple output, plain spans and breaks under the
  // target, holds only for a document without table rows, numbering and pictures. That has to be
  // settled before the first element is written, because WriteParagraph and SpanStyle branch on
  // it.
  int Write() {
    if (simple_) {
      for (const Paragraph& p : doc_.paragraphs) {
        if (p.row >= 0 || !p.format.numbering.isEmpty() || HasPicture(p)) {
          simple_ = false;
          break;
        }
      }
    }
    // A break is put in front only when the text does not begin with one already. front() needs a
    // document with at least one paragraph.
    if (simple_ && force_first_lf_) {
      const Paragraph& first = doc_.paragraphs.front();
      const QString plain = first.PlainText();
      if (!plain.startsWith(QChar(kSoftLineBreak))) text_.CreateChild(target_, u"br");
    }
    for (size_t i = 0; i < doc_.paragraphs.size(); ++i) WriteParagraph(i);
    // With no kinds to stop at, this writes the text still buffered and empties the stack.
    CloseTo({});
    return images_;
  }

 private:
  // An element that can still take children. The stack of these is the path from the target to the
  // place where the next span goes.
  struct Open {
    XmlNode node;
    TElementKind kind;
    int row = -1;  // the document row of a table row
  };

  // Applies the same test as WritePicture: a picture without bytes writes nothing, so it must
  // neither switch off simple output nor change how a cell is built.
  static bool HasPicture(const Paragraph& p) {
    return std::any_of(p.inlines.begin(), p.inlines.end(), [](const Inline& in) {
      return in.kind == InlineKind::kPicture && in.picture != nullptr && !in.picture->Graphic().bytes.isEmpty();
    });
  }

  XmlNode Parent() const { return stack_.empty() ? target_ : stack_.back().node; }
  TElementKind Innermost() const { return stack_.empty() ? ekRoot : stack_.back().kind; }

  // The buffered text belongs to the element open until now. Without the flush before the push,
  // its span would land inside the new element.
  XmlNode OpenElement(TElementKind kind, const QString& style = QString(), int row = -1) {
    FlushText();
    XmlNode node = text_.CreateChild(Parent(), QStringView(ElementName(kind)));
    if (!style.isEmpty()) node.SetAttribute("style", style);
    stack_.push_back({node, kind, row});
    return node;
  }

  // Pops open elements until the innermost is of one of `kinds` (ekRoot: none open).
  void CloseTo(std::initializer_list<TElementKind> kinds) {
    // Flushed before popping, since the span is created under the innermost element. Closing
    // itself writes nothing, as the nodes are in the tree already. With an li innermost,
    // CloseTo({ekUl, ekOl}) pops the li and stops at its list; when none of the kinds is open, the
    // stack ends up empty.
    FlushText();
    while (!stack_.empty()) {
      if (std::find(kinds.begin(), kinds.end(), stack_.back().kind) != kinds.end()) return;
      stack_.pop_back();
    }
  }
  // Closes exactly one element, where CloseTo would leave a matching one open. EndParagraph uses
  // it to end an item and keep the list for the next item.
  void CloseTop() {
    FlushText();
    if (!stack_.empty()) stack_.pop_back();
  }

  // ---- Styles ----

  static QString Join(const QStringList& pairs) { return pairs.join(u';'); }

  // Border sides in whole pixels, the thinnest line one pixel wide, and the colour of the last side
  // drawn (black when none says one).
  static void AddBorders(const ParaBorders& borders, QStringList& s) {
    // The solid style holds for all four sides, so each side needs a width below, and one that is
    // not drawn gets 0.
    s << u"border-style:solid"_s;
    TColor color = 0;
    const std::pair<const char16_t*, const BorderSide*> sides[] = {{u"border-left:", &borders.left},
                                                                   {u"border-top:", &borders.top},
                                                                   {u"border-right:", &borders.right},
                                                                   {u"border-bottom:", &borders.bottom}};
    for (const auto& [name, side] : sides) {
      int pixels = 0;
      if (side->on) {
        // Since 0 stands for a side that is not drawn, a hairline must not round down to it. 15
        // twips are one pixel at 96 dpi.
        pixels = side->width <= 14 ? 1 : TwipsToPixels(side->width, false);
        color = side->color == clNone ? 0 : side->color;
      }
      s << QString::fromUtf16(name) + QString::number(pixels);
    }
    s << u"border-color:"_s + ColorToCSS(color);
  }

  // Builds the style attribute for one element from the paragraph it stands for. Margins go to p
  // and div, first-line indent and line height to p alone, list-style to lists, width and vertical
  // alignment to cells. An li gets no indents here; the reader derives them from the list level.
  QString ParaStyle(const Paragraph& p, TElementKind kind, bool no_margins, bool no_borders = false) const {
    const ParaFormat& f = p.format;
    QStringList s;
    if ((kind == ekPar || kind == ekDiv) && !no_margins) {
      if (f.indent_left != 0) s << u"margin-left:"_s + TwipsToPtStr(f.indent_left, false);
      if (f.indent_right != 0) s << u"margin-right:"_s + TwipsToPtStr(f.indent_right, false);
      if (f.space_before != 0) s << u"margin-top:"_s + TwipsToPtStr(f.space_before, false);
      if (f.space_after != 0) s << u"margin-bottom:"_s + TwipsToPtStr(f.space_after, false);
    }
    if (kind == ekPar && !no_margins) {
      if (f.indent_first != 0) s << u"text-indent:"_s + TwipsToPtStr(f.indent_first, false);
      // The sign of the spacing is dropped, as CSS allows no negative line height.
      if (f.line_spacing != 0) s << u"line-height:"_s + TwipsToPtStr(std::abs(f.line_spacing), false);
    }
    switch (f.alignment) {
      case paCenter:
        s << u"text-align:center"_s;
        break;
      case paRightJustify:
        s << u"text-align:right"_s;
        break;
      // CSS has one word for justified text, so these variants all become the same and read back
      // as paJustify.
      case paJustify:
      case paFullInterword:
      case paFullInterLetter:
      case paFullScaled:
      case paFullGlyphs:
        s << u"text-align:justify"_s;
        break;
      default:
        break;
    }
    if (kind == ekCell || kind == ekTableHeader) {
      // Looks up the cell by cell_index_, so BeginCell has to advance the index before it asks for
      // the style.
      switch (CurrentCell(p).vertical_align) {
        case CellVerticalAlign::kTop:
          s << u"vertical-align:top"_s;
          break;
        case CellVerticalAlign::kCenter:
          s << u"vertical-align:middle"_s;
          break;
        case CellVerticalAlign::kBottom:
          s << u"vertical-align:bottom"_s;
          break;
        case CellVerticalAlign::kDefault:
          break;
      }
    }
    if (kind == ekUl || kind == ekOl) s << u"list-style:"_s + ListStyleWord(ListStyleOf(f.numbering), kind);
    // `no_borders` is set for paragraphs inside a cell that has drawn the border already; without
    // it the line would appear twice.
    const bool bordered = kind == ekPar || kind == ekDiv || kind == ekTable || kind == ekTableHeader || kind == ekCell;
    if (bordered && !no_borders && f.borders.Any()) AddBorders(f.borders, s);
    if (kind == ekCell || kind == ekTableHeader) {
      const int width = CellWidth(p);
      if (width > 0) s << u"width:"_s + TwipsToPtStr(width, false);
    }
    // Each stop is written as its position followed by the words for alignment and leader, for
    // example a position and then "right dotted". ApplyParaStyle splits at blanks and gives a word
    // to the last position before it, so the position must come first. A left stop without leader
    // is the position alone.
    if (write_tabs_ && (kind == ekPar || kind == ekDiv) && !f.tabs.empty()) {
      QStringList stops;
      for (const TTab& tab : f.tabs) {
        QString stop = TwipsToPtStr(tab.Twips, false);
        switch (tab.Align) {
          case tbaRight:
            stop += u" right"_s;
            break;
          case tbaCenter:
            stop += u" center"_s;
            break;
          case tbaDecimal:
            stop += u" decimal"_s;
            break;
          case tbaWordBar:
            stop += u" bar"_s;
            break;
          case tbaLeft:
            break;
        }
        switch (tab.Leader) {
          case tblDotted:
            stop += u" dotted"_s;
            break;
          case tblDashed:
            stop += u" dashed"_s;
            break;
          // These three leaders share one word, which the reader turns into tblUnderlined.
          case tblUnderlined:
          case tblThick:
          case tblDouble:
            stop += u" lined"_s;
            break;
          case tblNone:
            break;
        }
        stops << stop;
      }
      s << u"tab-stops:"_s + stops.join(u' ');
    }
    return Join(s);
  }

  // The format of the cell the paragraph lies in.
  CellFormat CurrentCell(const Paragraph& p) const {
    // Gives a default format outside a table, for a row the document does not define, and before
    // the first cell of a row has been counted.
    if (p.row < 0 || p.row >= static_cast<int>(doc_.rows.size()) || cell_index_ < 0) return {};
    return doc_.rows[static_cast<size_t>(p.row)].Cell(static_cast<size_t>(cell_index_));
  }

  // The largest cell padding of the table that starts with paragraph `i`, in pixels.
  int TablePadding(size_t i) const {
    // The element has one cellpadding for the whole table, hence the maximum over its rows. The
    // walk stops at the first paragraph outside a table.
    int32_t padding = 0;
    int last_row = -1;
    for (; i < doc_.paragraphs.size() && doc_.paragraphs[i].row >= 0; ++i) {
      const int row = doc_.paragraphs[i].row;
      // Several paragraphs share a row; its cells are looked at once per run of them. Rows without
      // a definition add nothing.
      if (row == last_row || row >= static_cast<int>(doc_.rows.size())) continue;
      last_row = row;
      for (const CellFormat& cell : doc_.rows[static_cast<size_t>(row)].cells)
        padding = std::max(padding, cell.MaxPadding());
    }
    return TwipsToPixels(padding, false);
  }

  // The width of the cell the paragraph lies in, from its row's cell edges; 0 when unknown.
  int CellWidth(const Paragraph& p) const {
    // Edges are right borders counted from the left of the row. With edges 2000 and 5000 the first
    // cell is 2000 wide and the second 3000. Edges that run backwards give 0, which ParaStyle
    // takes as no width.
    if (p.row < 0 || p.row >= static_cast<int>(doc_.rows.size())) return 0;
    const std::vector<int32_t>& edges = doc_.rows[static_cast<size_t>(p.row)].cell_right;
    if (cell_index_ < 0 || cell_index_ >= static_cast<int>(edges.size())) return 0;
    const int32_t left = cell_index_ == 0 ? 0 : edges[static_cast<size_t>(cell_index_ - 1)];
    return std::max(0, edges[static_cast<size_t>(cell_index_)] - left);
  }

  QString SpanStyle(const CharFormat& f) const {
    QStringList s;
    QString name = f.font_name;
    int size = f.size_half_points;
    // Simple output spells out the document's default font and size in its spans. Otherwise a run
    // without a font or size of its own leaves them out.
    if (simple_) {
      if (name.isEmpty()) name = doc_.default_font;
      if (size == 0) size = doc_.default_size;
    }
    if (!name.isEmpty()) s << u"font-family:"_s + name;
    if (size != 0) s << u"font-size:"_s + PointsText(size) + u"pt"_s;
    if (f.italic) s << u"font-style:italic"_s;
    if (f.bold) s << u"font-weight:bold"_s;
    if (f.underline || f.strike_out) {
      QStringList deco;
      if (f.underline) deco << u"underline"_s;
      if (f.strike_out) deco << u"line-through"_s;
      s << u"text-decoration:"_s + deco.join(u' ');
    }
    // Black text and white background are taken as the normal look and are not written, just like
    // colours that are not set.
    if (f.color != clNone && f.color != 0) s << u"color:"_s + ColorToCSS(f.color);
    if (f.back_color != clNone && f.back_color != 0xFFFFFF) s << u"background:"_s + ColorToCSS(f.back_color);
    // Only the direction of the shift is written, not its amount; the reader gives back 1 or -1.
    if (f.vertical > 0) s << u"vertical-align:super"_s;
    if (f.vertical < 0) s << u"vertical-align:sub"_s;
    return Join(s);
  }

  // ---- Text ----

  void FlushText(const QString& extra_style = QString()) {
    // Turns the buffer into one span under the innermost element, with the style of the format set
    // last. It has to run before anything that changes the innermost element or the format.
    // Repeated calls do no harm, since an empty buffer writes nothing.
    if (buffer_.isEmpty()) return;
    XmlNode span = text_.CreateChild(Parent(), u"span");
    span.SetText(buffer_);
    QString style = span_style_;
    if (!extra_style.isEmpty()) style = style.isEmpty() ? extra_style : style + u';' + extra_style;
    if (!style.isEmpty()) span.SetAttribute("style", style);
    buffer_.clear();
  }

  void SetFormat(const CharFormat& format) {
    // Neighbouring runs of equal format stay in the buffer together and become one span.
    if (have_format_ && format == format_) return;
    // The flush still needs the old span_style_, so it comes before the new style is set.
    FlushText();
    format_ = format;
    have_format_ = true;
    span_style_ = SpanStyle(format);
  }

  // ---- Paragraphs ----

  void WriteParagraph(size_t i) {
    // One paragraph goes through three steps: BeginParagraph opens its elements, its characters
    // pass through WriteChar into the buffer, and EndParagraph closes what must not stay open.
    // Simple output skips the first and the last step.
    const Paragraph& p = doc_.paragraphs[i];
    const bool last = i + 1 == doc_.paragraphs.size();
    in_tab_table_ = false;
    if (!simple_) BeginParagraph(i);
    for (const Inline& in : p.inlines) {
      if (in.kind == InlineKind::kPicture) {
        WritePicture(in);
        continue;
      }
      if (in.kind != InlineKind::kText) continue;
      SetFormat(in.format);
      for (const QChar c : in.text) WriteChar(c);
    }
    // In simple output no element is open, so the spans go straight under the target and a br ends
    // each paragraph. gwoSuppressLastLF leaves out the br after the last one.
    if (simple_) {
      FlushText();
      if (!(last && no_last_lf_)) text_.CreateChild(target_, u"br");
      return;
    }
    EndParagraph(i);
  }

  void BeginParagraph(size_t i) {
    const Paragraph& p = doc_.paragraphs[i];
    // Makes the first run of the paragraph set its style afresh.
    have_format_ = false;
    if (p.row >= 0) {
      BeginCell(i);
      return;
    }
    // Leaving a table: everything closes.
    if (std::any_of(stack_.begin(), stack_.end(), [](const Open& o) { return o.kind == ekTable; })) CloseTo({});
    if (!p.format.numbering.isEmpty()) {
      // An item continues the open list only when the paragraph just before it lies outside a
      // table and has the same numbering. Any other item closes everything and starts a new list
      // directly under the target, so lists are not nested on writing.
      const bool joins = (Innermost() == ekLi || Innermost() == ekUl || Innermost() == ekOl) && i > 0 &&
                         doc_.paragraphs[i - 1].row < 0 &&
                         doc_.paragraphs[i - 1].format.numbering == p.format.numbering;
      if (!joins) {
        CloseTo({ekRoot});
        const TElementKind list = ListElement(ListStyleOf(p.format.numbering));
        if (p.page_break_before && stack_.empty()) text_.CreateChild(target_, u"page");
        OpenElement(list, ParaStyle(p, list, true));
      } else {
        CloseTo({ekUl, ekOl});
      }
      // An li receives little more than its alignment; its numbering is expressed by the list
      // around it.
      OpenElement(ekLi, ParaStyle(p, ekLi, false));
      return;
    }
    CloseTo({ekRoot});
    // A page break is an empty element of its own under the target, placed before the block that
    // starts the page.
    if (p.page_break_before && stack_.empty()) text_.CreateChild(target_, u"page");
    // Without tab stops in the output, a paragraph holding a tab becomes a table marked org="TAB".
    // Reader::OpenBlock knows the mark and turns such a table back into one paragraph with tabs.
    // Rows and cells are not opened here but by EnsureCell, as the characters arrive.
    if (write_table_tabs_ && !write_tabs_ && p.PlainText().contains(u'\t')) {
      in_tab_table_ = true;
      XmlNode table = OpenElement(ekTable, ParaStyle(p, ekTable, false));
      table.SetAttribute("cellpadding", u"0"_s);
      table.SetAttribute("org", u"TAB"_s);
      tab_rows_.clear();
      return;
    }
    // An empty paragraph is written as p even where the text object prefers div.
    const TElementKind kind = use_p_tags_ || p.IsEmpty() ? ekPar : ekDiv;
    OpenElement(kind, ParaStyle(p, kind, false));
  }

  void BeginCell(size_t i) {
    // Rows and cells are not stored as a tree; they follow from the paragraphs. Another row number
    // than the paragraph before means a new row, and a paragraph before it with ends_cell means a
    // new cell.
    const Paragraph& p = doc_.paragraphs[i];
    const bool new_row = i == 0 || doc_.paragraphs[i - 1].row != p.row;
    const bool new_cell = new_row || doc_.paragraphs[i - 1].ends_cell;
    if (new_row) {
      const bool in_table = std::any_of(stack_.begin(), stack_.end(), [](const Open& o) { return o.kind == ekTable; });
      // The first row after other text opens a table. Later rows find it still open, because
      // EndParagraph closes no further than the table.
      if (!in_table || (i > 0 && doc_.paragraphs[i - 1].row < 0)) {
        CloseTo({ekRoot});
        XmlNode table = OpenElement(ekTable);
        // The padding is worked out by looking ahead over the whole table, since the attribute
        // belongs to the table element.
        table.SetAttribute("cellpadding", QString::number(TablePadding(i)));
      } else {
        CloseTo({ekTable});
      }
      OpenElement(ekRow, QString(), p.row);
      // The first cell of the row raises this to 0 before its style is built.
      cell_index_ = -1;
    }
    // A cell of one paragraph without pictures holds its text directly; others hold paragraphs.
    size_t end = i;
    while (end < doc_.paragraphs.size() && doc_.paragraphs[end].row == p.row && !doc_.paragraphs[end].ends_cell) ++end;
    if (new_cell) {
      CloseTo({ekRow});
      // Must come before ParaStyle, which takes the width and the vertical alignment of the cell
      // from this index.
      ++cell_index_;
      const bool header = text_.UseTableHeader && p.row < static_cast<int>(doc_.rows.size()) &&
                          doc_.rows[static_cast<size_t>(p.row)].header;
      const TElementKind cell = header ? ekTableHeader : ekCell;
      // The cell takes alignment and borders from its first paragraph, but not the margins.
      OpenElement(cell, ParaStyle(p, cell, true));
      // `end` is the paragraph that closes the cell, so it equals `i` when the cell has just this
      // one. The answer is stored because the cell's later paragraphs come through here without
      // passing this branch.
      cell_is_direct_ = end == i && !HasPicture(p);
    }
    if (!cell_is_direct_) {
      // The cell carries the border; its paragraphs are written without.
      CloseTo({ekCell, ekTableHeader});
      // A paragraph with a picture becomes a p, which WritePicture reports to WriteGraphic.
      const TElementKind kind = use_p_tags_ || p.IsEmpty() || HasPicture(p) ? ekPar : ekDiv;
      OpenElement(kind, ParaStyle(p, kind, false, true));
    }
  }

  void EndParagraph(size_t i) {
    const Paragraph& p = doc_.paragraphs[i];
    FlushText();
    // Widths are set last, when the paragraph's rows and cells exist.
    if (in_tab_table_) {
      SetTabTableWidths(p);
      CloseTo({ekRoot});
      in_tab_table_ = false;
      return;
    }
    if (p.row >= 0) {
      // Closes only as far as the next paragraph allows: to the cell if more paragraphs follow in
      // it, to the row after the cell's last paragraph, to the table after the row's last. The
      // table itself is closed by the next paragraph outside a table or at the end of Write.
      if (!cell_is_direct_) CloseTo({ekCell, ekTableHeader});
      if (p.ends_cell) CloseTo({ekRow});
      const bool row_ends = i + 1 == doc_.paragraphs.size() || doc_.paragraphs[i + 1].row != p.row;
      if (row_ends) CloseTo({ekTable});
      return;
    }
    // The list stays open so that BeginParagraph can add the next item to it.
    if (Innermost() == ekLi) {
      CloseTop();
      return;
    }
    CloseTo({ekRoot});
  }

  void WriteChar(QChar c) {
    if (in_tab_table_) {
      // The first EnsureCell makes a tab at the start of a line leave an empty cell behind, the
      // second makes a tab at the end open one. "a", tab, "b" gives two cells; a tab and then "b"
      // gives an empty cell and one with "b".
      if (c == u'\t') {
        EnsureCell();
        CloseTo({ekRow});
        EnsureCell();
        return;
      }
      // EnsureCell gives an empty line its row too. The next row opens only with the next
      // character, so a break at the end of the paragraph adds no row.
      if (c == QChar(kSoftLineBreak)) {
        EnsureCell();
        CloseTo({ekTable});
        return;
      }
      EnsureCell();
      buffer_ += c;
      return;
    }
    if (c == u'\t') {
      // A tab is written as a span of its own that holds one blank and the tab count. The flush
      // before it keeps that style away from the text in front. Reader::ReadSpan reads the count
      // and drops the blank.
      if (write_tabs_) {
        FlushText();
        buffer_ = u" "_s;
        FlushText(u"mso-tab-count:1;"_s);
        return;
      }
      // Reached for tabs in table cells and list items too when tab stops are not written; the tab
      // then stays an ordinary character of the text.
      buffer_ += c;
      return;
    }
    if (c == QChar(kSoftLineBreak)) {
      FlushText();
      text_.CreateChild(Parent(), u"br");
      return;
    }
    buffer_ += c;
  }

  // In a tab table: a row and a cell open.
  void EnsureCell() {
    // After a tab the row is still open and needs just a cell; after a line break or at the start
    // the row is missing as well. New rows are noted for SetTabTableWidths.
    if (Innermost() == ekCell) return;
    if (Innermost() == ekTable) {
      OpenElement(ekRow);
      tab_rows_.push_back(Parent());
    }
    OpenElement(ekCell);
  }

  // Turns tab stops into column widths, the reverse of the sum at the end of ReadTabTable. Column
  // 0 is the text before the first tab, and every stop adds the column that begins with its tab.
  // Stops that are neither left nor right, such as decimal ones, count as centred.
  void SetTabTableWidths(const Paragraph& p) {
    struct Column {
      int32_t position;
      int kind;  // 0 left, 1 right, 2 centre
      std::optional<int32_t> width;
    };
    TTabs tabs = p.format.tabs;
    // A width is the distance from the sum of the columns before it, so the stops must be in
    // ascending order. The sort works on a copy and leaves the document alone.
    std::sort(tabs.begin(), tabs.end(), [](const TTab& a, const TTab& b) { return a.Twips < b.Twips; });
    std::vector<Column> columns{{0, 0, std::nullopt}};
    for (const TTab& tab : tabs)
      columns.push_back({tab.Twips, tab.Align == tbaLeft ? 0 : tab.Align == tbaRight ? 1 : 2, std::nullopt});
    int32_t sum = 0;
    for (size_t c = 0; c < columns.size(); ++c) {
      Column& col = columns[c];
      int32_t width = 0;
      // A right column ends at its stop and a centred one has its stop in the middle. A left
      // column reaches to the next left stop, but leaves half of the way to a right column and a
      // third to a centred one. A left stop at 2000 and a right one at 6000 give widths 2000, 2000
      // and 2000. A single centred stop at 3000 gives 2000 and 2000, with the middle of the second
      // column at 3000.
      if (col.kind == 1) {
        width = col.position - sum;
      } else if (col.kind == 2) {
        width = 2 * (col.position - sum);
      } else if (c + 1 < columns.size()) {
        const Column& next = columns[c + 1];
        const int32_t span = next.position - sum;
        width = next.kind == 0 ? span : next.kind == 1 ? span / 2 : span * 2 / 3;
      } else {
        continue;  // the last left column has no width
      }
      // Stops that coincide give a column of width 0, never a negative one.
      col.width = std::max(0, width);
      sum += *col.width;
    }
    static const char16_t* const kAlign[] = {u"left", u"right", u"center"};
    for (XmlNode row : tab_rows_) {
      size_t index = 0;
      for (XmlNode cell = row.FirstChild(); cell; cell = cell.NextSibling()) {
        if (cell.Type() != XmlNodeType::kElement) continue;
        QString style;
        if (index < columns.size()) {
          style = u"text-align:"_s + QString::fromUtf16(kAlign[columns[index].kind]) + u';';
          if (columns[index].width) style += u"width:"_s + TwipsToPtStr(*columns[index].width, false) + u';';
        } else {
          // A line with more tabs than the paragraph has stops gets cells beyond the columns; they
          // are left-aligned without a width.
          style = u"text-align:left;"_s;
        }
        cell.SetAttribute("style", style);
        ++index;
      }
    }
    tab_rows_.clear();
  }

  void WritePicture(const Inline& in) {
    if (!in.picture || in.picture->Graphic().bytes.isEmpty()) return;
    // Keeps the text in front of the picture in front of it in the XML as well.
    FlushText();
    if (in_tab_table_) {
      EnsureCell();
    } else {
      // Finds the innermost element that can hold a picture; with none open the picture goes under
      // the target.
      CloseTo({ekRoot, ekPar, ekDiv, ekCell, ekTableHeader, ekLi});
    }
    std::unique_ptr<TGraphic> graphic = GraphicOf(*in.picture);
    // A picture that cannot be loaded or written is passed over and not counted.
    if (!graphic) return;
    XmlNode written = text_.WriteGraphic(Parent(), graphic.get(), Innermost() == ekPar);
    if (written.IsNull()) return;
    // Only the width is set here. When a picture has no height, ReadPicture works it out from the
    // proportions of the image.
    const int32_t width = in.picture->WidthTwips;
    if (width > 0) {
      switch (text_.ImageUnit) {
        case giuPoints:
          written.SetAttribute("width", TwipsToPtStr(width, false));
          break;
        case giuRoundedPoints:
          written.SetAttribute("width", TwipsToPtStr(width, true));
          break;
        case giuPixel:
          // A plain number without unit, which ReadPicture takes as pixels.
          written.SetAttribute("width", QString::number(TwipsToPixels(width, false)));
          break;
      }
    }
    ++images_;
  }

  static std::unique_ptr<TGraphic> GraphicOf(const TWPOImage& image);

  TGAEBXMLText& text_;
  const RichDocument& doc_;
  XmlNode target_;
  // From the outermost to the innermost open element.
  std::vector<Open> stack_;
  // Text not yet in the XML; all of it has the style in span_style_.
  QString buffer_;
  QString span_style_;
  // Holds a value only while have_format_ is set.
  CharFormat format_;
  bool have_format_ = false;
  bool simple_ = false;
  bool force_first_lf_ = false;
  bool no_last_lf_ = false;
  bool write_table_tabs_ = false;
  bool write_tabs_ = false;
  bool use_p_tags_ = false;
  bool in_tab_table_ = false;
  // The rows of the current tab table, kept until their cells get widths.
  std::vector<XmlNode> tab_rows_;
  int cell_index_ = -1;
  // True when the open cell holds its text itself, without a paragraph element inside.
  bool cell_is_direct_ = false;
  int images_ = 0;
};

std::unique_ptr<TGraphic> Writer::GraphicOf(const TWPOImage& image) {
  MemoryStream stream(image.Graphic().bytes);
  return LoadGraphicFromStream(stream, false);
}

// ---- Reader ----------------------------------------------------------------------------------

bool IsBlank(QChar c) { return c == u' ' || c.unicode() < 0x20; }

// Font-size keywords of the texts: this reader's own table.
std::optional<double> FontSizeKeyword(const QString& value, int default_points) {
  // "smaller" and "larger" go by the default size, not by the text around them: with 10 points
  // they give 7 and 13. A value that is no keyword gives nothing, so the caller can try it as a
  // length.
  const QString v = value.trimmed().toLower();
  static const std::pair<const char16_t*, double> kSizes[] = {{u"xx-small", 3}, {u"x-small", 4.5}, {u"small", 6.5},
                                                              {u"medium", 10},  {u"large", 15},    {u"x-large", 22},
                                                              {u"xx-large", 34}};
  for (const auto& [name, points] : kSizes)
    if (v == QStringView(name)) return points;
  if (v == u"smaller") return std::trunc(default_points * 0.75);
  if (v == u"larger") return std::round(default_points * 1.25);
  return std::nullopt;
}

using gaeb::wpt::StyleCache;
using gaeb::wpt::StyledRun;

// Style runs kept per processor at most; a file with more distinct styles starts the cache anew.
constexpr qsizetype kMaxCachedStyles = 4096;

// Builds the document while it walks the XML. Blocks such as paragraphs, cells and items go onto a
// stack, and Current() decides from that stack which paragraph receives the next text. Text
// outside a block goes to the paragraph noted in continued_. ContinueLast and StartNew let callers
// choose between going on and beginning anew.
class Reader {
 public:
  Reader(TGAEBXMLText& text, RichDocument& doc, StyleCache& styles) : text_(text), doc_(doc), styles_(styles) {
    // Paragraphs and rows from an earlier use are dropped; the document's default font and size
    // stay.
    doc_.paragraphs.clear();
    doc_.rows.clear();
    // The document counts in half points and the reader in points: a default_size of 24 gives 12.
    default_points_ = text.DefFontSize > 0 ? text.DefFontSize : doc.default_size / 2;
  }

  // In this mode the body of a complement stands between single quotes, and single quotes
  // elsewhere become double ones, so that they cannot be taken for these marks.
  bool is_stl = false;
  bool ignore_empty_complements = false;
  // While set, Cleaned turns single quotes into double ones.
  bool correct_stl = false;
  // The next text continues the document's last paragraph.
  bool merge_last = false;
  // The complements in the order in which they were read.
  std::vector<TKNrPart> knrs;

  // Reads the children of `source` as formatted text.
  void Read(XmlNode source) {
    ReadChildren(source);
    Finish();
  }

  // The same, with complements collected.
  void ReadTC(XmlNode source) {
    knrs.clear();
    correct_stl = false;
    bool any = false;
    bool after_complement = false;
    for (XmlNode c = source.FirstChild(); c; c = c.NextSibling()) {
      if (c.Type() != XmlNodeType::kElement) continue;
      if (SameName(c, u"Text") || SameName(c, u"TextOutlTxt")) {
        const size_t before = doc_.paragraphs.size();
        ReadChildren(c);
        any = true;
        // A text after a complement that made a new paragraph stands on a new line already, so the
        // break it begins with would add an empty one. When the text went on in the last
        // paragraph, that break is the line change itself and stays.
        if (after_complement && !is_stl && doc_.paragraphs.size() > before) {
          Paragraph& p = doc_.paragraphs[before];
          if (!p.inlines.empty() && p.inlines.front().kind == InlineKind::kText &&
              p.inlines.front().text.startsWith(QChar(kSoftLineBreak)))
            p.inlines.front().text.remove(0, 1);
        }
        after_complement = false;
      } else if (SameName(c, u"TextComplement")) {
        if (ReadComplement(c, true)) {
          any = true;
          after_complement = true;
        }
      }
    }
    // With neither a text nor a complement read, the element itself is taken as the holder of the
    // formatted text.
    if (!any) ReadChildren(source);
    Finish();
  }

  // Appends the children of an element as formatted text (used for the parts of a text).
  void ReadPart(XmlNode element) { ReadChildren(element); }
  void CloseAll() {
    while (!blocks_.empty()) CloseBlock();
  }
  void Finish() {
    CloseAll();
    // A page break with no paragraph after it would be lost, so an empty paragraph carries it.
    if (new_page_) {
      Paragraph p;
      p.page_break_before = true;
      doc_.paragraphs.push_back(p);
      new_page_ = false;
    }
  }
  // The paragraph the next text goes to; made when there is none.
  Paragraph& Current() {
    // The innermost block decides if it has a paragraph; lists, tables and rows have none.
    // Otherwise the text goes to the continued paragraph, and a new one is made when there is
    // none. The reference holds only until the next paragraph is added, as the vector may move.
    if (!blocks_.empty() && blocks_.back().paragraph >= 0) return doc_.paragraphs[size_t(blocks_.back().paragraph)];
    if (merge_last && !doc_.paragraphs.empty()) return doc_.paragraphs.back();
    if (continued_ < 0) {
      continued_ = NewParagraph();
    }
    return doc_.paragraphs[size_t(continued_)];
  }
  void AppendText(const QString& text, const CharFormat& format) {
    // Empty text must not create a paragraph, which Current() would do.
    if (text.isEmpty()) return;
    Paragraph& p = Current();
    // Text of the same format joins the last run. no_merge_ prevents that once, so that a
    // complement's body starts with a run of its own.
    if (!no_merge_ && !p.inlines.empty() && p.inlines.back().kind == InlineKind::kText &&
        p.inlines.back().format == format) {
      p.inlines.back().text += text;
      return;
    }
    Inline in;
    in.text = text;
    in.format = format;
    p.inlines.push_back(std::move(in));
    no_merge_ = false;
  }
  // The text of the last paragraph continues with the next text read.
  void ContinueLast() {
    // Blocks are closed first, because an open block with a paragraph would take the text before
    // continued_ is looked at. In an empty document -1 makes the next text create a paragraph.
    CloseAll();
    continued_ = doc_.paragraphs.empty() ? -1 : static_cast<int>(doc_.paragraphs.size()) - 1;
  }
  // The next text starts a paragraph of its own.
  void StartNew() {
    CloseAll();
    continued_ = -1;
    merge_last = false;
  }

 private:
  // Refers to its paragraph by index, since the vector of paragraphs grows while the block is
  // open.
  struct Block {
    TElementKind kind;
    int paragraph = -1;  // -1: no paragraph of its own (lists, tables, rows)
    QString style;       // the merged style the block passes on
    bool tab_table = false;
    int32_t cell_padding = -1;  // a table's padding of every cell side, twips; -1: none given
  };

  int NewParagraph() {
    Paragraph p;
    // A page break met earlier waits for the first paragraph outside a table.
    if (new_page_ && InTopLevel()) {
      p.page_break_before = true;
      new_page_ = false;
    }
    if (row_ >= 0) p.row = row_;
    doc_.paragraphs.push_back(std::move(p));
    // Loose text after a block must not go back to the paragraph it was in before. For loose "a",
    // a p with "b" and loose "c" this gives three paragraphs.
    continued_ = -1;
    merge_last = false;
    return static_cast<int>(doc_.paragraphs.size()) - 1;
  }
  // Only tables count here: a paragraph inside a list is still at top level and can carry a page
  // break.
  bool InTopLevel() const {
    return std::none_of(blocks_.begin(), blocks_.end(), [](const Block& b) { return b.kind == ekTable; });
  }
  QString EnclosingStyle() const { return blocks_.empty() ? QString() : blocks_.back().style; }
  // The cell padding of the innermost table, -1 when it gives none.
  int32_t TablePadding() const {
    // Stops at the innermost table even when that gives no padding; an outer table does not pass
    // its own on.
    for (auto it = blocks_.rbegin(); it != blocks_.rend(); ++it)
      if (it->kind == ekTable) return it->cell_padding;
    return -1;
  }

  static std::optional<TElementKind> BlockKind(const XmlNode& node) {
    static const std::pair<const char16_t*, TElementKind> kKinds[] = {
        {u"p", ekPar},   {u"div", ekDiv}, {u"table", ekTable}, {u"tr", ekRow}, {u"th", ekTableHeader},
        {u"td", ekCell}, {u"ul", ekUl},   {u"ol", ekOl},       {u"li", ekLi}};
    for (const auto& [name, kind] : kKinds)
      if (SameName(node, name)) return kind;
    return std::nullopt;
  }

  void ReadChildren(XmlNode element) {
    // What lies deeper is left out without a message. Leave lowers the counter on every way out,
    // exceptions included.
    if (depth_ >= kMaxDepth) return;
    ++depth_;
    struct Leave {
      int& depth;
      ~Leave() { --depth; }
    } leave{depth_};
    for (XmlNode c = element.FirstChild(); c; c = c.NextSibling()) {
      switch (c.Type()) {
        case XmlNodeType::kText:
        case XmlNodeType::kCData:
          ReadTextNode(c.Text());
          break;
        case XmlNodeType::kElement:
          ReadElement(c);
          break;
        default:
          break;
      }
    }
  }

  void ReadElement(XmlNode c) {
    // CloseBlock follows in both cases, so each path through OpenBlock must leave exactly one
    // block on the stack.
    if (const std::optional<TElementKind> kind = BlockKind(c)) {
      if (OpenBlock(c, *kind)) ReadChildren(c);
      CloseBlock();
      return;
    }
    // The break takes the format of the text before it and so joins that run.
    if (SameName(c, u"br")) {
      AppendText(QString(QChar(kSoftLineBreak)), LastFormat());
    } else if (SameName(c, u"page")) {
      // Only noted here; the next paragraph outside a table, or Finish, takes it over.
      new_page_ = true;
    } else if (SameName(c, u"span")) {
      ReadSpan(c);
    } else if (SameName(c, u"Image") || SameName(c, u"img")) {
      ReadPicture(c);
    } else if (SameName(c, u"TextComplement")) {
      // A complement inside running text, as opposed to one found directly by ReadTC. Elements
      // with none of these names are skipped together with their content.
      ReadComplement(c, false);
    }
  }

  QString Cleaned(const QString& raw) const {
    // Most texts hold no line break and no quote to correct: they stay as they are.
    const bool changes = std::any_of(
        raw.begin(), raw.end(), [this](QChar c) { return c == u'\r' || c == u'\n' || (correct_stl && c == u'\''); });
    if (!changes) return raw;
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
      const QChar c = raw[i];
      // A line break in the source becomes one blank unless a blank stands beside it or nothing
      // comes before it. In "a", CR, LF, "b" the CR sees the LF as a blank and disappears, and the
      // LF then adds the blank: "a b".
      if (c == u'\r' || c == u'\n') {
        const bool blank_before = !out.isEmpty() && IsBlank(out.back());
        const bool blank_after = i + 1 < raw.size() && IsBlank(raw[i + 1]);
        if (!blank_before && !blank_after && !out.isEmpty()) out += u' ';
        continue;
      }
      out += correct_stl && c == u'\'' ? QChar(u'"') : c;
    }
    return out;
  }

  void ReadTextNode(const QString& raw) {
    // White space between elements is layout of the XML, not text, unless the text object reads
    // mixed content.
    if (!text_.Mixed && std::all_of(raw.begin(), raw.end(), IsBlank)) return;
    AppendText(Cleaned(raw), ParagraphFormat());
  }

  // The character format of the current paragraph's own style.
  CharFormat ParagraphFormat() { return StyledFormat(EnclosingStyle(), QString()).format; }

  // The format of the styles `enclosing` and then `own` on the plain format, with the tab count
  // `own` asks for; kept by style for the texts still to come, as the same styles recur throughout.
  const StyledRun& StyledFormat(const QString& enclosing, const QString& own) {
    // The cache belongs to the processor and outlives this reader. Its formats depend on the
    // default size through the size keywords, so another default makes them useless.
    if (styles_.default_points != default_points_ || styles_.runs.size() > kMaxCachedStyles) {
      styles_.runs.clear();
      styles_.default_points = default_points_;
    }
    // The null character cannot occur in XML, so it keeps the two styles apart: "a" with "b" has
    // another key than "ab" alone.
    const QString key = own.isEmpty() ? enclosing : enclosing + QChar(0) + own;
    auto it = styles_.runs.find(key);
    if (it == styles_.runs.end()) {
      StyledRun run;
      // Order matters: the span's own style is laid over the enclosing one.
      ApplyCharStyle(run.format, enclosing);
      ApplyCharStyle(run.format, own);
      bool ok = false;
      // Read from the span's own style alone; a count on an enclosing block would otherwise turn
      // each text in it into tabs.
      const int count = TStyles(own).Style(u"mso-tab-count"_s).trimmed().toInt(&ok);
      run.tab_count = ok ? count : 0;
      it = styles_.runs.insert(key, run);
    }
    // The reference points into the cache, which the next call may clear, so callers copy what
    // they need.
    return *it;
  }
  CharFormat LastFormat() {
    // Pictures are passed over in the search. Current() may create the paragraph here, so a break
    // at the very start gets one.
    Paragraph& p = Current();
    for (auto it = p.inlines.rbegin(); it != p.inlines.rend(); ++it)
      if (it->kind == InlineKind::kText) return it->format;
    return ParagraphFormat();
  }

  // Changes only what the style names, which lets several styles be applied one after another.
  void ApplyCharStyle(CharFormat& f, const QString& style_text) const {
    if (style_text.isEmpty()) return;
    const TStyles styles(style_text);
    // The first family of the list counts, without its quotes: "Arial", sans-serif gives Arial.
    if (const QString family = styles.Style(u"font-family"_s); !family.isEmpty())
      f.font_name = family.section(u',', 0, 0).trimmed().remove(u'"').remove(u'\'');
    if (const QString size = styles.Style(u"font-size"_s); !size.isEmpty()) {
      // Keywords come in points and lengths in twips, ten to a half point: "small" gives 13 half
      // points, 12pt is 240 twips and gives 24. Sizes given as a length stay between 1 and 1638
      // points.
      if (const std::optional<double> keyword = FontSizeKeyword(size, default_points_)) {
        f.size_half_points = static_cast<int>(std::lround(*keyword * 2));
      } else if (const std::optional<int32_t> twips = TryCSSLengthToTwips(size, true)) {
        f.size_half_points = std::clamp(static_cast<int>(std::lround(*twips / 10.0)), 2, 3276);
      }
    }
    const QString weight = styles.Style(u"font-weight"_s).toLower();
    // Numeric weights are bold from 600 on. A word such as "normal" converts to 0 and switches
    // bold off.
    if (!weight.isEmpty()) f.bold = weight == u"bold" || weight == u"bolder" || weight.toInt() >= 600;
    const QString italic = styles.Style(u"font-style"_s).toLower();
    if (!italic.isEmpty()) f.italic = italic == u"italic" || italic == u"oblique";
    const QString deco = styles.Style(u"text-decoration"_s).toLower();
    // The property sets both flags, so "none" removes a line taken over from the enclosing style.
    if (!deco.isEmpty()) {
      f.underline = deco.contains(u"underline");
      f.strike_out = deco.contains(u"line-through");
    }
    // A colour that cannot be read leaves the one set so far.
    if (const QString color = styles.Style(u"color"_s); !color.isEmpty())
      if (const std::optional<TColor> c = CSSToColor(color, f.color)) f.color = *c;
    QString back = styles.Style(u"background-color"_s);
    if (back.isEmpty()) back = styles.Style(u"background"_s);
    if (!back.isEmpty())
      if (const std::optional<TColor> c = CSSToColor(back.trimmed(), f.back_color)) f.back_color = *c;
    const QString valign = styles.Style(u"vertical-align"_s).toLower();
    if (valign == u"super") f.vertical = 1;
    if (valign == u"sub") f.vertical = -1;
  }

  static void ApplyParaStyle(ParaFormat& f, const QString& style_text) {
    if (style_text.isEmpty()) return;
    const TStyles styles(style_text);
    // A property that is missing or cannot be read leaves the field as it was.
    const auto length = [&](const char16_t* name, int32_t& to, bool vertical) {
      const QString v = styles.Style(QString::fromUtf16(name));
      if (v.isEmpty()) return;
      if (const std::optional<int32_t> t = TryCSSLengthToTwips(v, vertical)) to = ClampTwips(*t);
    };
    length(u"margin-left", f.indent_left, false);
    length(u"margin-right", f.indent_right, false);
    length(u"margin-top", f.space_before, true);
    length(u"margin-bottom", f.space_after, true);
    length(u"text-indent", f.indent_first, false);
    const QString align = styles.Style(u"text-align"_s).toLower();
    if (align == u"center") f.alignment = paCenter;
    if (align == u"right") f.alignment = paRightJustify;
    if (align == u"justify") f.alignment = paJustify;
    if (align == u"left") f.alignment = paLeftJustify;
    ApplyBorders(f.borders, styles);
    if (const QString stops = styles.Style(u"tab-stops"_s); !stops.isEmpty()) {
      // A named list of stops replaces the one from before; it does not add to it.
      f.tabs.clear();
      for (const QString& word : stops.split(u' ', Qt::SkipEmptyParts)) {
        const QString w = word.toLower();
        // A length opens a left stop without leader, and the words after it change that stop until
        // the next length. Words before the first length have nothing to change and are dropped.
        // At most 64 stops are kept.
        if (const std::optional<int32_t> t = TryCSSLengthToTwips(w, false)) {
          if (f.tabs.size() >= 64) break;
          f.tabs.push_back(TTab{std::clamp(*t, 0, kMaxTwips), tbaLeft, tblNone});
        } else if (!f.tabs.empty()) {
          TTab& tab = f.tabs.back();
          if (w == u"center") tab.Align = tbaCenter;
          if (w == u"right") tab.Align = tbaRight;
          if (w == u"decimal") tab.Align = tbaDecimal;
          if (w == u"bar") tab.Align = tbaWordBar;
          if (w == u"dotted") tab.Leader = tblDotted;
          if (w == u"dashed") tab.Leader = tblDashed;
          if (w == u"lined") tab.Leader = tblUnderlined;
        }
      }
    }
  }

  // The borders a style names; a style that names none leaves them.
  static void ApplyBorders(ParaBorders& borders, const TStyles& styles) {
    bool named = false;
    for (int i = 0; i < styles.Count() && !named; ++i) named = CSSPropertyGroupIs(styles.NameRef(i), u"border");
    if (!named) return;
    const TXBorders css = styles.Borders();
    const std::pair<const TXBorder*, BorderSide*> sides[] = {{&css.Left, &borders.left},
                                                             {&css.Top, &borders.top},
                                                             {&css.Right, &borders.right},
                                                             {&css.Bottom, &borders.bottom}};
    for (const auto& [from, to] : sides) {
      // A side the style does not give keeps its value. One that is given but not visible is
      // reset, so a style can switch a border off.
      if (!from->IsValid) continue;
      *to = BorderSide();
      if (!XBorderIsVisible(*from)) continue;
      to->on = true;
      // The keywords as CSS draws them: 1, 3 and 5 pixels.
      static const int32_t kKeywordTwips[] = {0, 15, 45, 75};
      // Kind is an index into the table except for bwkValue, where Width holds the measure; that
      // case has to be tested first.
      to->width = std::clamp(from->Kind == bwkValue ? from->Width : kKeywordTwips[from->Kind], 0, kMaxTwips);
      // Black is the automatic colour of a line, as it is of text.
      to->color = from->Color == 0 ? clNone : from->Color;
    }
  }

  // Opens a block; false when the block read its children itself.
  bool OpenBlock(XmlNode node, TElementKind kind) {
    // Each case puts exactly one block on the stack for CloseBlock to take off. The merged style
    // is the enclosing one followed by the element's own, and it is what the text inside is
    // formatted with.
    const QString own = node.Attribute("style");
    QString merged = EnclosingStyle();
    if (!own.isEmpty()) merged = merged.isEmpty() ? own : merged + u';' + own;
    Block block{kind, -1, merged, false};
    switch (kind) {
      case ekUl:
      case ekOl: {
        // Only the first word counts: "square inside" is read as "square".
        const QString word = TStyles(own).Style(u"list-style"_s).section(u' ', 0, 0).toLower();
        static const char16_t* const kWords[] = {u"none",        u"circle",
                                                 u"disc",        u"decimal",
                                                 u"upper-roman", u"lower-roman",
                                                 u"upper-alpha", u"lower-alpha",
                                                 u"decimal",     u"decimal",
                                                 u"decimal",     u"square",
                                                 u"square",      u"decimal-leading-zero"};
        // Stays 0 for a missing or unknown word. The search stops at the first match, so "decimal"
        // gives 3 although the word comes up again later.
        int style_kind = 0;
        for (int i = 0; i < 14; ++i)
          if (word == QStringView(kWords[i])) {
            style_kind = i;
            break;
          }
        // One entry per open list; their number is the level of the items inside.
        numbering_.push_back(ListStyleOfWord(style_kind, kind));
        // Only the font and colour properties of the list's own style reach its items.
        const TStyles own_styles(own);
        QStringList kept;
        for (int i = 0; i < own_styles.Count(); ++i) {
          const QString& name = own_styles.NameRef(i);
          if (CSSPropertyGroupIs(name, u"font") || name == u"line-height" || name == u"text-align" ||
              CSSPropertyGroupIs(name, u"text") || name == u"background-color" || name == u"color")
            kept << name + u':' + own_styles.ValueRef(i);
        }
        // Starts from the enclosing style and not from `merged`, which already holds the list's
        // complete own style.
        block.style = EnclosingStyle();
        if (!kept.isEmpty())
          block.style = block.style.isEmpty() ? kept.join(u';') : block.style + u';' + kept.join(u';');
        blocks_.push_back(block);
        return true;
      }
      case ekTable:
        // ReadTabTable reads the whole content and takes off its own block. The block pushed after
        // it is there for CloseBlock, and false keeps the rows from being read a second time.
        if (node.Attribute("org").trimmed().compare(u"TAB", Qt::CaseInsensitive) == 0) {
          ReadTabTable(node, merged);
          blocks_.push_back(block);
          return false;
        }
        if (const std::optional<int32_t> padding = TryCSSLengthToTwips(node.Attribute("cellpadding"), false))
          block.cell_padding = std::clamp(*padding, 0, kMaxTwips);
        blocks_.push_back(block);
        return true;
      case ekRow:
        // From here until the row closes, new paragraphs carry this row number. Widths and formats
        // are collected cell by cell, and CloseBlock makes the row definition from them.
        doc_.rows.push_back(RowDefinition());
        row_ = static_cast<int>(doc_.rows.size()) - 1;
        row_widths_.clear();
        row_cells_.clear();
        row_padding_ = TablePadding();
        blocks_.push_back(block);
        return true;
      case ekCell:
      case ekTableHeader: {
        const TStyles cell_style(own);
        const std::optional<int32_t> width = TryCSSLengthToTwips(cell_style.Style(u"width"_s), false);
        // Each cell adds one entry here and one to row_cells_; 0 marks a width that CloseBlock has
        // to fill in.
        row_widths_.push_back(width && *width > 0 ? std::min(*width, kMaxTwips) : 0);
        CellFormat cell;
        if (row_padding_ >= 0)
          cell.padding_left = cell.padding_top = cell.padding_right = cell.padding_bottom = row_padding_;
        // Taken from the merged style, so an alignment given on the row or the table reaches the
        // cell.
        const QString valign = TStyles(merged).Style(u"vertical-align"_s).trimmed().toLower();
        if (valign == u"top") cell.vertical_align = CellVerticalAlign::kTop;
        if (valign == u"middle") cell.vertical_align = CellVerticalAlign::kCenter;
        if (valign == u"bottom") cell.vertical_align = CellVerticalAlign::kBottom;
        row_cells_.push_back(cell);
        // A single th makes the whole row a header row.
        if (kind == ekTableHeader && row_ >= 0) doc_.rows[size_t(row_)].header = true;
        // Made right away, so an empty cell has a paragraph as well. The flag below lets the first
        // p or div inside use it.
        block.paragraph = NewParagraph();
        ApplyParaStyle(doc_.paragraphs[size_t(block.paragraph)].format, merged);
        block_fresh_ = true;
        blocks_.push_back(block);
        return true;
      }
      case ekLi: {
        block.paragraph = NewParagraph();
        Paragraph& p = doc_.paragraphs[size_t(block.paragraph)];
        ApplyParaStyle(p.format, merged);
        // An item outside a list has level 0; it gets a bullet and the indent of level 1.
        const int level = static_cast<int>(numbering_.size());
        const ListStyle style = numbering_.empty() ? ListStyle::kBullet : numbering_.back();
        p.format.numbering = MakeNumberingGroup(style, level, kListIndent);
        // Set after the style was applied, so the level decides and margins from the style have no
        // effect on these two.
        p.format.indent_left = std::max(1, level) * kListIndent;
        p.format.indent_first = -kListIndent;
        block_fresh_ = true;
        blocks_.push_back(block);
        return true;
      }
      case ekPar:
      case ekDiv:
      default: {
        // The first p or div in a cell or item takes over the paragraph made for it. Otherwise a
        // td holding one p would come out as an empty paragraph followed by the text.
        const bool reuse =
            block_fresh_ && !blocks_.empty() &&
            (blocks_.back().kind == ekCell || blocks_.back().kind == ekTableHeader || blocks_.back().kind == ekLi);
        block.paragraph = reuse ? blocks_.back().paragraph : NewParagraph();
        ApplyParaStyle(doc_.paragraphs[size_t(block.paragraph)].format, merged);
        // A second p in the same cell gets a paragraph of its own.
        block_fresh_ = false;
        blocks_.push_back(block);
        return true;
      }
    }
  }

  void CloseBlock() {
    if (blocks_.empty()) return;
    // Copied, since pop_back destroys the entry.
    const Block block = blocks_.back();
    blocks_.pop_back();
    block_fresh_ = false;
    switch (block.kind) {
      case ekUl:
      case ekOl:
        if (!numbering_.empty()) numbering_.pop_back();
        break;
      case ekCell:
      case ekTableHeader:
        // The cell's last paragraph ends it.
        for (auto it = doc_.paragraphs.rbegin(); it != doc_.paragraphs.rend(); ++it)
          if (it->row == row_) {
            it->ends_cell = true;
            break;
          }
        break;
      case ekRow: {
        if (row_ >= 0) {
          RowDefinition& def = doc_.rows[size_t(row_)];
          int64_t right = 0;
          // A cell without a width gets an equal share of the page width by the number of cells.
          // Widths 3000, 0 and 0 give a share of 3212 and the edges 3000, 6212 and 9424.
          const int32_t fallback =
              row_widths_.empty() ? 0
                                  : std::max<int32_t>(1, kPageWidthTwips / static_cast<int32_t>(row_widths_.size()));
          // The same edges in RTF: \trowd opens a row definition and each \cellx gives the right
          // border of a cell. Both forms must agree.
          def.rtf = "\\trowd\\trgaph108";
          for (const int32_t w : row_widths_) {
            // Added up in 64 bits and capped, so that even a very long row fits the 32-bit edge.
            right = std::min<int64_t>(right + (w > 0 ? w : fallback), 1'000'000'000);
            def.cell_right.push_back(static_cast<int32_t>(right));
            def.rtf += "\\cellx" + QByteArray::number(right);
          }
          // Trailing cells with the default format are dropped from the list of formats; the
          // number of cells follows from cell_right.
          def.cells = row_cells_;
          while (!def.cells.empty() && def.cells.back() == CellFormat()) def.cells.pop_back();
          if (def.cell_right.empty()) {
            // A row without cells holds nothing: forget it.
            doc_.rows.pop_back();
          }
        }
        // Paragraphs read after the row belong to no table row.
        row_ = -1;
        break;
      }
      default:
        break;
    }
  }

  void ReadSpan(XmlNode span) {
    const QString own = span.Attribute("style");
    CharFormat format;
    int count = 0;
    if (!own.isEmpty() || !EnclosingStyle().isEmpty()) {
      const StyledRun& run = StyledFormat(EnclosingStyle(), own);
      format = run.format;
      count = run.tab_count;
    } else {
      // A span without style is text of the enclosing block, as in HTML; the format of the text
      // before it would make the plain text after a bold word bold as well.
      format = ParagraphFormat();
    }
    // The span stands for tabs, at most 64, and its own text is dropped. This is the counterpart
    // of what WriteChar produces for a tab.
    if (count > 0) {
      AppendText(QString(std::min(count, 64), u'\t'), format);
      return;
    }
    QString text;
    for (XmlNode c = span.FirstChild(); c; c = c.NextSibling())
      if (c.Type() == XmlNodeType::kText || c.Type() == XmlNodeType::kCData) text += c.Text();
    // Blanks in a span are meant as text, unlike those between elements. Only a span that is empty
    // or holds nothing but line ends and similar characters is dropped.
    if (!text_.Mixed && std::all_of(text.begin(), text.end(), IsBlank) && !text.contains(u' ')) return;
    AppendText(Cleaned(text), format);
  }

  // Reads the table as a single paragraph: cells are separated by tabs, rows by soft line breaks,
  // and the column widths become tab stops.
  void ReadTabTable(XmlNode table, const QString& style) {
    struct Column {
      int kind = 0;  // 0 left, 1 right, 2 centre
      int32_t width = kDefaultColumnWidth;
    };
    std::vector<Column> columns;
    // The block on the stack makes Current() return this paragraph, so the text of all cells goes
    // into it.
    Block block{ekPar, NewParagraph(), style, true};
    blocks_.push_back(block);
    ApplyParaStyle(doc_.paragraphs[size_t(block.paragraph)].format, style);
    bool first_row = true;
    // Stops are set when a column gives a width or an alignment; without either the paragraph keeps
    // the default stops. The last column needs neither: its stop lies where the columns before it end.
    bool columns_given = false;
    for (XmlNode tr = table.FirstChild(); tr; tr = tr.NextSibling()) {
      if (tr.Type() != XmlNodeType::kElement || !SameName(tr, u"tr")) continue;
      if (!first_row) AppendText(QString(QChar(kSoftLineBreak)), LastFormat());
      size_t index = 0;
      for (XmlNode td = tr.FirstChild(); td; td = td.NextSibling()) {
        if (td.Type() != XmlNodeType::kElement || !(SameName(td, u"td") || SameName(td, u"th"))) continue;
        if (index > 0) AppendText(u"\t"_s, LastFormat());
        // A column takes its alignment and width from the first cell met at that place. Later rows
        // change nothing in it and can only add columns.
        if (index >= columns.size()) {
          const TStyles cell_style(td.Attribute("style"));
          Column col;
          QString align = cell_style.Style(u"text-align"_s).toLower();
          // The align attribute goes before the style.
          if (td.HasAttribute("align")) align = td.Attribute("align").trimmed().toLower();
          col.kind = align == u"right" ? 1 : (align == u"center" || align == u"justify") ? 2 : 0;
          const std::optional<int32_t> width = TryCSSLengthToTwips(cell_style.Style(u"width"_s), false);
          col.width = width && *width > 0 ? std::min(*width, kMaxTwips) : kDefaultColumnWidth;
          columns_given = columns_given || (width && *width > 0) || col.kind != 0;
          columns.push_back(col);
        }
        // The cell's content joins the one paragraph.
        const QString outer = blocks_.back().style;
        // The cell's style is added to the block only while the cell is read and is taken off
        // again after it.
        blocks_.back().style = td.Attribute("style").isEmpty() ? outer : outer + u';' + td.Attribute("style");
        ReadCellContent(td);
        blocks_.back().style = outer;
        ++index;
      }
      first_row = false;
    }
    if (columns_given) {
      TTabs tabs;
      int32_t sum = 0;
      for (size_t c = 0; c < columns.size() && tabs.size() < 64; ++c) {
        // Column 0 needs no stop, as no tab leads to it. A left column has its stop at its start,
        // a right one at its end, a centred one in the middle. Widths of 2000 each for left, left
        // and right give a left stop at 2000 and a right one at 6000, the values SetTabTableWidths
        // starts from in its own example.
        if (c > 0) {
          int32_t at = sum;
          if (columns[c].kind == 1) at += columns[c].width;
          if (columns[c].kind == 2) at += columns[c].width / 2;
          tabs.push_back(TTab{at,
                              columns[c].kind == 1   ? tbaRight
                              : columns[c].kind == 2 ? tbaCenter
                                                     : tbaLeft,
                              tblNone});
        }
        sum = std::min(sum + columns[c].width, kMaxTwips * 8);
      }
      doc_.paragraphs[size_t(block.paragraph)].format.tabs = tabs;
    }
    blocks_.pop_back();
  }

  // Inside a tab-table cell, paragraphs and divisions add their style and nothing else.
  void ReadCellContent(XmlNode cell) {
    // Shares the depth counter with ReadChildren, since the two call each other through
    // ReadElement.
    if (depth_ >= kMaxDepth) return;
    ++depth_;
    struct Leave {
      int& depth;
      ~Leave() { --depth; }
    } leave{depth_};
    for (XmlNode c = cell.FirstChild(); c; c = c.NextSibling()) {
      if (c.Type() == XmlNodeType::kText || c.Type() == XmlNodeType::kCData) {
        ReadTextNode(c.Text());
      } else if (c.Type() == XmlNodeType::kElement) {
        // Opened as blocks, these would start paragraphs of their own and tear the line apart.
        if (SameName(c, u"p") || SameName(c, u"div")) {
          const QString outer = blocks_.back().style;
          const QString own = c.Attribute("style");
          if (!own.isEmpty()) blocks_.back().style = outer.isEmpty() ? own : outer + u';' + own;
          ReadCellContent(c);
          blocks_.back().style = outer;
        } else {
          ReadElement(c);
        }
      }
    }
  }

  void ReadPicture(XmlNode element) {
    std::unique_ptr<TGraphic> graphic = text_.ReadGraphic(element);
    // A picture that cannot be read or is empty leaves no trace in the document.
    if (!graphic || graphic->Empty()) return;
    RtfGraphic rtf_graphic = RtfGraphic::FromBytes(graphic->Data());
    if (rtf_graphic.Empty()) return;
    auto image = std::make_shared<TWPOImage>(rtf_graphic);
    // The size of the image at screen resolution, used when the XML gives none and for the
    // proportions.
    const int32_t natural_w = PixelsToTwips(false, graphic->Width());
    const int32_t natural_h = PixelsToTwips(true, graphic->Height());
    const TStyles style(element.Attribute("style"));
    // Looks at the attribute first and then at the style property. A percent value refers to the
    // page, a bare number is in pixels, the rest is read as a CSS length: a width of "50%" gives
    // 4819 twips. 0 means that no usable size was given.
    const auto size = [&](const char* attribute, const char16_t* property, int32_t page, bool vertical) {
      QString v = element.Attribute(attribute).trimmed();
      if (v.isEmpty()) v = style.Style(QString::fromUtf16(property)).trimmed();
      if (v.isEmpty()) return int32_t{0};
      if (v.endsWith(u'%')) {
        bool ok = false;
        const double percent = v.chopped(1).toDouble(&ok);
        return ok && percent > 0 ? static_cast<int32_t>(std::lround(page * std::min(percent, 1000.0) / 100.0))
                                 : int32_t{0};
      }
      bool plain = false;
      const double pixels = v.toDouble(&plain);
      if (plain) return pixels > 0 ? PixelsToTwips(vertical, std::min(pixels, 50000.0)) : int32_t{0};
      const std::optional<int32_t> t = TryCSSLengthToTwips(v, vertical);
      return t && *t > 0 ? std::min(*t, kMaxTwips) : int32_t{0};
    };
    int32_t w = size("width", u"width", kPageWidthTwips, false);
    int32_t h = size("height", u"height", kPageHeightTwips, true);
    // Without any size the natural one is used. With one side given, the other follows the
    // proportions: an image of 200 by 100 pixels with a width of 3000 twips gets a height of 1500.
    if (w == 0 && h == 0) {
      w = natural_w;
      h = natural_h;
    } else if (h == 0 && natural_w > 0) {
      h = static_cast<int32_t>(std::min<double>(std::lround(double(w) * natural_h / natural_w), kMaxTwips));
    } else if (w == 0 && natural_h > 0) {
      w = static_cast<int32_t>(std::min<double>(std::lround(double(h) * natural_w / natural_h), kMaxTwips));
    }
    image->WidthTwips = w;
    image->HeightTwips = h;
    Inline in;
    in.kind = InlineKind::kPicture;
    in.picture = std::move(image);
    Current().inlines.push_back(std::move(in));
  }

 public:
  // Reads a complement; false when it was skipped.
  bool ReadComplement(XmlNode c, bool top_level);

  int default_points_ = 12;

 private:
  TGAEBXMLText& text_;
  RichDocument& doc_;
  StyleCache& styles_;
  // From the outermost to the innermost open block.
  std::vector<Block> blocks_;
  std::vector<ListStyle> numbering_;
  std::vector<int32_t> row_widths_;
  std::vector<CellFormat> row_cells_;  // of the row being read
  int32_t row_padding_ = -1;           // the padding its table gives every cell side, -1: none
  // Index into doc_.rows, -1 outside a row.
  int row_ = -1;
  // The paragraph that takes text outside of blocks; -1 when the next such text starts a new one.
  int continued_ = -1;
  bool new_page_ = false;
  // Set while a cell or item has just been opened and its paragraph can still be taken over by a p
  // or div.
  bool block_fresh_ = false;
  bool no_merge_ = false;  // the next text starts a run of its own
  int depth_ = 0;
};

// Whether an element's content begins with a line break: its first element, empty spans skipped, is
// "br".
bool BeginsWithBreak(XmlNode element) {
  for (XmlNode c = element.FirstChild(); c; c = c.NextSibling()) {
    // Visible text before the first element means there is no break at the start; blank text is
    // passed over.
    if (c.Type() == XmlNodeType::kText && !c.Text().trimmed().isEmpty()) return false;
    if (c.Type() != XmlNodeType::kElement) continue;
    if (SameName(c, u"span") && c.Text().isEmpty()) continue;
    return SameName(c, u"br");
  }
  return false;
}

bool IsTextElement(XmlNode node) { return SameName(node, u"Text") || SameName(node, u"TextOutlTxt"); }

XmlNode NextElement(XmlNode node) {
  for (XmlNode c = node.NextSibling(); c; c = c.NextSibling())
    if (c.Type() == XmlNodeType::kElement) return c;
  return {};
}

// A following element that begins with a line break: a text whose first element is "br", or a
// complement one of whose parts begins so.
bool NextBeginsWithBreak(XmlNode next) {
  if (next.IsNull()) return false;
  if (IsTextElement(next)) {
    const XmlNode first = FirstElement(next);
    return !first.IsNull() && SameName(first, u"br");
  }
  if (SameName(next, u"TextComplement")) {
    for (XmlNode c = next.FirstChild(); c; c = c.NextSibling())
      if (c.Type() == XmlNodeType::kElement && BeginsWithBreak(c)) return true;
  }
  return false;
}

// A div counts only if its own content begins with such an element, hence the recursion.
bool BeginsWithBlock(XmlNode element) {
  const XmlNode first = FirstElement(element);
  if (first.IsNull()) return false;
  if (SameName(first, u"p") || SameName(first, u"br") || SameName(first, u"table")) return true;
  return SameName(first, u"div") && BeginsWithBlock(first);
}

// A null element gives false, so callers can pass the result of ChildNamed directly.
bool HasElementChild(XmlNode element) { return !element.IsNull() && !FirstElement(element).IsNull(); }

// Reads caption, body and tail in the order they have in the XML and records their lines and
// columns along the way. Each position is taken from the document as it stands at that moment, so
// measuring and reading must not change places.
bool Reader::ReadComplement(XmlNode c, bool top_level) {
  const XmlNode caption = ChildNamed(c, u"ComplCaption");
  const XmlNode body = ChildNamed(c, u"ComplBody");
  const XmlNode tail = ChildNamed(c, u"ComplTail");
  const bool typed = !ChildNamed(c, u"ComplBodyDec").IsNull() || !ChildNamed(c, u"ComplBodyInt").IsNull();
  // Only a complement with a typed body is left out, and only if caption, body and tail hold no
  // element. Nothing has been changed in the document up to here.
  if (ignore_empty_complements && typed && !HasElementChild(body) && !HasElementChild(caption) &&
      !HasElementChild(tail))
    return false;

  if (!is_stl) {
    XmlNode previous;
    for (XmlNode n = c.PreviousSibling(); n; n = n.PreviousSibling())
      if (n.Type() == XmlNodeType::kElement && (IsTextElement(n) || SameName(n, u"TextComplement"))) {
        previous = n;
        break;
      }
    // A text made of a single br before the complement is just a line change, and the complement
    // starts its own line anyway. The paragraph that came from it is removed, or an empty line
    // would remain.
    if (!previous.IsNull() && IsTextElement(previous)) {
      const XmlNode only = FirstElement(previous);
      const bool only_br = !only.IsNull() && SameName(only, u"br") && NextElement(only).IsNull();
      if (only_br && !doc_.paragraphs.empty()) {
        const QString last = doc_.paragraphs.back().PlainText();
        if ((last.isEmpty() || last == QString(QChar(kSoftLineBreak))) && doc_.paragraphs.back().row < 0) {
          // Blocks refer to paragraphs by index, so they are closed before the last paragraph
          // goes.
          CloseAll();
          doc_.paragraphs.pop_back();
          continued_ = -1;
          merge_last = false;
        }
      }
    }
  }
  // The texts before the first complement were read without the correction, so their quotes are
  // replaced afterwards, once. From then on Cleaned does it.
  if (is_stl && !correct_stl) {
    for (Paragraph& p : doc_.paragraphs)
      for (Inline& in : p.inlines)
        if (in.kind == InlineKind::kText) in.text.replace(u'\'', u'"');
    correct_stl = true;
  }

  const bool in_table =
      std::any_of(blocks_.begin(), blocks_.end(), [](const Block& b) { return b.kind == ekTable || b.kind == ekRow; });
  // The complement begins a new line, except in an empty document or when the text, outside a
  // table, ends with a line feed and so offers an empty line already.
  const bool new_line = doc_.paragraphs.empty() ? false : !(!in_table && gaeb::wpt::EndsWithLineFeed(doc_));
  if (new_line) {
    CloseAll();
    continued_ = -1;
    merge_last = false;
  } else if (!doc_.paragraphs.empty()) {
    ContinueLast();
  }

  TKNrPart knr;
  knr.KNr = AttributeInt(c, "MarkLbl");
  knr.Bidder = c.Attribute("Kind").trimmed().compare(u"Bidder", Qt::CaseInsensitive) == 0;
  knr.ArtChrIdent = AttributeInt(c, "ArtChrIdent");
  knr.GUID = c.Attribute("GUID");
  // The mark label serves as the ID when there is no ArtChrIdent.
  knr.Pos.ID = knr.ArtChrIdent != 0 ? knr.ArtChrIdent : knr.KNr;
  knr.Pos.IDX = -1;
  knr.Pos.KNr = QString::number(knr.KNr);
  knr.Pos.Bidder = knr.Bidder;
  knr.Pos.Complement = true;
  knr.Pos.LineBeginSpeech = gaeb::wpt::LineCount(doc_) + (new_line || doc_.paragraphs.empty() ? 1 : 0);

  const XmlNode next = NextElement(c);
  const bool next_breaks = NextBeginsWithBreak(next);
  // A complement on a new line gets its line even without a caption.
  const size_t paragraphs_before = doc_.paragraphs.size();
  if (caption.IsNull() && new_line) continued_ = NewParagraph();
  for (XmlNode part = c.FirstChild(); part; part = part.NextSibling()) {
    if (part.Type() != XmlNodeType::kElement) continue;
    if (SameName(part, u"ComplCaption")) {
      // Count and length are remembered to find out whether the caption added anything. An empty
      // one must still give the complement its line.
      const size_t count = doc_.paragraphs.size();
      const int length = count == 0 ? 0 : doc_.paragraphs.back().Length();
      ReadChildren(part);
      const bool read_nothing =
          doc_.paragraphs.size() == count && (count == 0 || doc_.paragraphs.back().Length() == length);
      if (read_nothing && new_line && doc_.paragraphs.size() == paragraphs_before) continued_ = NewParagraph();
    } else if (SameName(part, u"ComplBody")) {
      knr.Pos.LineBeginCompl = std::max(knr.Pos.LineBeginSpeech, gaeb::wpt::LineCount(doc_));
      // Columns count from 1: behind a caption "abc" the body starts at column 4. Measured before
      // the body is read.
      knr.Pos.ColBeginCompl = gaeb::wpt::LastLineLength(doc_) + 1;
      ContinueLast();
      if (doc_.paragraphs.empty()) continued_ = NewParagraph();
      const bool was_correcting = correct_stl;
      // The body is read with its single quotes as they are, since the marks around it are looked
      // for afterwards.
      correct_stl = false;
      // The body's characters start after these.
      const size_t mark_paragraph = doc_.paragraphs.size() - 1;
      const size_t mark_inline = doc_.paragraphs.back().inlines.size();
      no_merge_ = true;
      ReadChildren(part);
      no_merge_ = false;
      if (is_stl) {
        // Pointers into the paragraphs: no run or paragraph may be added while they are in use.
        std::vector<Inline*> runs;
        for (size_t pi = mark_paragraph; pi < doc_.paragraphs.size(); ++pi) {
          std::vector<Inline>& inlines = doc_.paragraphs[pi].inlines;
          for (size_t ii = pi == mark_paragraph ? mark_inline : 0; ii < inlines.size(); ++ii)
            if (inlines[ii].kind == InlineKind::kText && !inlines[ii].text.isEmpty()) runs.push_back(&inlines[ii]);
        }
        qsizetype total = 0;
        for (const Inline* run : runs) total += run->text.size();
        qsizetype index = 0;
        for (Inline* run : runs)
          for (QChar& ch : run->text) {
            // A single quote inside the body becomes a double one, while one at the first or last
            // place is kept as a mark. A body of 'a'b' has its middle quote replaced and keeps the
            // outer two.
            if (ch == u'\'' && index != 0 && index != total - 1) ch = u'"';
            ++index;
          }
        if (runs.empty()) {
          // An empty body still shows its pair of quotes.
          AppendText(u"''"_s, LastFormat());
        } else {
          if (!runs.front()->text.startsWith(u'\'')) {
            runs.front()->text.prepend(u'\'');
          } else {
            --knr.Pos.ColBeginCompl;
          }
          ++knr.Pos.ColBeginCompl;
          if (!runs.back()->text.endsWith(u'\'')) runs.back()->text.append(u'\'');
        }
        correct_stl = true;
      } else {
        correct_stl = was_correcting;
      }
      knr.Pos.LineEndCompl = gaeb::wpt::LineCount(doc_);
      // Holds unless a tail with content moves the end further down.
      knr.Pos.LineEndPost = knr.Pos.LineEndCompl;
    } else if (SameName(part, u"ComplTail")) {
      CloseAll();
      // A tail without elements and with blank text alone adds no line.
      if (HasElementChild(part) || !part.Text().trimmed().isEmpty()) {
        // The tail goes on in the last paragraph when a line feed separates it from the body
        // anyway. In standard texts, and with an ArtChrIdent, it follows on the body's line, and
        // its column is noted: after 10 characters it begins at 11. In other cases it starts a
        // paragraph.
        if (gaeb::wpt::EndsWithLineFeed(doc_) || BeginsWithBreak(part)) {
          ContinueLast();
        } else if (is_stl || knr.ArtChrIdent >= 1) {
          ContinueLast();
          const int length = gaeb::wpt::LastLineLength(doc_);
          if (length > 0) knr.Pos.ColBeginPost = length + 1;
        } else {
          continued_ = -1;
          merge_last = false;
        }
        ReadChildren(part);
        knr.Pos.LineEndPost = gaeb::wpt::LineCount(doc_);
      }
    } else if (SameName(part, u"ComplBodyDec")) {
      knr.Pos.DataType = ctFloat;
    } else if (SameName(part, u"ComplBodyInt")) {
      knr.Pos.DataType = ctInteger;
    }
  }
  // The end column matters only where more text follows on the same line. That is the case inside
  // running text when the next element begins neither with a break nor with a block.
  if (!next.IsNull() && !top_level && (IsTextElement(next) || SameName(next, u"TextComplement")) && !next_breaks &&
      !BeginsWithBlock(next)) {
    const int length = gaeb::wpt::LastLineLength(doc_);
    if (length > 0) knr.Pos.ColEndPost = length;
  }
  knrs.push_back(std::move(knr));
  // The break that follows ends the line by itself. A new paragraph in front of it would leave an
  // empty line.
  if (next_breaks) {
    ContinueLast();
  } else {
    CloseAll();
    continued_ = -1;
    merge_last = false;
  }
  return true;
}

}  // namespace

// ---- Lines --------------------------------------------------------------------------------------

namespace gaeb::wpt {

// Lines are those of DocumentLines, soft breaks and columns included, so line numbers and columns
// rest on the same division. Every call goes over the whole document.
int LineCount(const RichDocument& document) { return static_cast<int>(DocumentLines(document).size()); }

int LastLineLength(const RichDocument& document) {
  const std::vector<TextLine> lines = DocumentLines(document);
  return lines.empty() ? 0 : lines.back().length;
}

// Only a soft line break at the end counts; the end of a paragraph alone does not.
bool EndsWithLineFeed(const RichDocument& document) {
  return !document.paragraphs.empty() && document.paragraphs.back().PlainText().endsWith(QChar(kSoftLineBreak));
}

}  // namespace gaeb::wpt

// ---- Processor ----------------------------------------------------------------------------------

namespace {

std::unique_ptr<TGAEBXMLproc> CreateWpt(TGAEBXMLText* parent) { return std::make_unique<TGAEBXMLwpt>(parent); }

// Gives the steps that follow at least one paragraph, even when nothing was read.
void EnsureParagraph(RichDocument& doc) {
  if (doc.paragraphs.empty()) doc.paragraphs.emplace_back();
}

// Whether the editor's RemoveContinuousIndents would change the document: a side goes when all
// paragraphs share a non-zero indent there or all are indented. The editor takes its lines' indents
// from their paragraphs, so the paragraphs answer alike.
bool HasIndentsToRemove(const RichDocument& doc, bool left, bool right) {
  if (doc.paragraphs.empty()) return false;
  const ParaFormat& first = doc.paragraphs.front().format;
  int32_t min_left = first.indent_left, min_right = first.indent_right;
  int32_t common_left = first.indent_left, common_right = first.indent_right;
  for (const Paragraph& p : doc.paragraphs) {
    min_left = std::min(min_left, p.format.indent_left);
    min_right = std::min(min_right, p.format.indent_right);
    if (p.format.indent_left != common_left) common_left = 0;
    if (p.format.indent_right != common_right) common_right = 0;
  }
  // The common value drops to 0 at the first paragraph that differs and stays there. Indents of
  // 360 and 720 count because the minimum is above 0, -200 twice because it is shared, 0 and 720
  // do not.
  return (left && (common_left != 0 || min_left > 0)) || (right && (common_right != 0 || min_right > 0));
}

// The document as RTF, without the indents all its lines share when the text object asks for that,
// as the editor removes them. Only a document with such indents goes through the editor; for the
// others its round trip gives the RTF written here (a test holds both ways against each other), once
// a document ending in a table has the empty paragraph the editor adds after it.
QByteArray ResultRTF(RichDocument& doc, const TGAEBXMLText& text) {
  const bool left = text.RemLeftIdent;
  const bool right = text.RemRightIdent;
  // Changes the caller's document, and has to come before SaveRTF so that the paragraph is in the
  // result.
  if ((left || right) && !doc.paragraphs.empty() && doc.paragraphs.back().row >= 0) doc.paragraphs.emplace_back();
  QByteArray rtf = doc.SaveRTF();
  if (HasIndentsToRemove(doc, left, right)) {
    TFmtEdit editor;
    editor.ED().SetNativeText(rtf);
    editor.ED().RemoveContinuousIndents(left, right);
    rtf = editor.ED().NativeText();
  }
  return rtf;
}

// The document's plain text with every line break as CR LF and one trailing line break removed.
QString PlainResult(const RichDocument& doc) {
  QString text = doc.Text();
  if (text.endsWith(u"\r\n"_s)) text.chop(2);
  return text;
}

}  // namespace

// One description for the whole program, made on the first call: name, accessor test and factory.
// The accessor test needs no processor object.
const TGAEBXMLprocClass& TGAEBXMLwpt::Class() {
  static const TGAEBXMLprocClass kClass{"TGAEBXMLwpt", &TGAEBXMLwpt::SupportsAccessor, &CreateWpt};
  return kClass;
}

bool TGAEBXMLwpt::SupportsAccessor(TTextAccessor& accessor) { return accessor.ClassName() == u"TTextAccessorWPT"_s; }

RichDocument TGAEBXMLwpt::NewDocument() const {
  RichDocument doc;
  if (!Parent()->DefFontName.isEmpty()) doc.default_font = Parent()->DefFontName;
  // Points become half points: 11 gives 22. Without a default the document keeps its own.
  if (Parent()->DefFontSize > 0) doc.default_size = Parent()->DefFontSize * 2;
  return doc;
}

void TGAEBXMLwpt::GetRTFText(XmlNode source, std::vector<TImage>* pictures, QByteArray& rtf) {
  // The list comes back empty; pictures are read into the document itself.
  if (pictures) pictures->clear();
  RichDocument doc = NewDocument();
  // FStyles is handed to every reader of this processor, so styles met in one text need not be
  // worked out again for the next.
  Reader reader(*Parent(), doc, FStyles);
  reader.Read(source);
  EnsureParagraph(doc);
  // An empty document gives no bytes instead of an RTF frame without text.
  rtf = doc.IsEmpty() ? QByteArray() : doc.SaveRTF();
}

void TGAEBXMLwpt::GetText(XmlNode element, std::vector<TKNrPart>& complements, QString& text,
                          bool ignore_empty_complements, bool standard_text, bool as_rtf) {
  RichDocument doc = NewDocument();
  Reader reader(*Parent(), doc, FStyles);
  reader.is_stl = standard_text;
  reader.ignore_empty_complements = ignore_empty_complements;
  reader.ReadTC(element);
  // Taken over before the test for an empty document, so the complements reach the caller even
  // without any text.
  complements = std::move(reader.knrs);
  EnsureParagraph(doc);
  if (doc.IsEmpty()) {
    text.clear();
    return;
  }
  // RTF is a sequence of bytes, and Latin-1 maps each byte to one character.
  text = as_rtf ? QString::fromLatin1(ResultRTF(doc, *Parent())) : PlainResult(doc);
}

void TGAEBXMLwpt::GetText(const std::vector<TNTextPart>& parts, std::vector<TKNrPart>& complements, QString& text,
                          bool standard_text, bool as_rtf) {
  // Does for parts handed in one by one what ReadTC and ReadComplement do for an XML tree. The
  // same rule holds: each position is measured before the text behind it is appended.
  complements.clear();
  RichDocument doc = NewDocument();
  Reader reader(*Parent(), doc, FStyles);
  reader.is_stl = standard_text;
  const bool any_complement =
      std::any_of(parts.begin(), parts.end(), [](const TNTextPart& part) { return part.Complement; });
  for (const TNTextPart& part : parts) {
    if (!part.Complement) {
      reader.CloseAll();
      // In a text with complements, a part after a line feed fills the empty line that it left,
      // instead of starting another.
      if (any_complement && gaeb::wpt::EndsWithLineFeed(doc)) reader.ContinueLast();
      if (!part.Body.IsNull()) reader.ReadPart(part.Body);
      continue;
    }
    reader.CloseAll();
    TKNrPart knr;
    knr.KNr = part.KNr;
    knr.Bidder = part.Bidder;
    knr.ArtChrIdent = part.ArtChrIdent;
    knr.GUID = part.GUID;
    knr.Pos.ID = part.ArtChrIdent != 0 ? part.ArtChrIdent : part.KNr;
    knr.Pos.IDX = -1;
    knr.Pos.KNr = QString::number(part.KNr);
    knr.Pos.Bidder = part.Bidder;
    knr.Pos.Complement = true;
    knr.Pos.DataType = part.DataType;
    knr.Pos.LineBeginSpeech = gaeb::wpt::LineCount(doc) + 1;
    const size_t before = doc.paragraphs.size();
    const int before_length = before == 0 ? 0 : doc.paragraphs.back().Length();
    // The complement starts on a line of its own, the empty last one when the text ends with a line feed.
    if (gaeb::wpt::EndsWithLineFeed(doc))
      reader.ContinueLast();
    else
      reader.StartNew();
    if (!part.Caption.IsNull()) reader.ReadPart(part.Caption);
    reader.CloseAll();
    // A caption that is missing or added nothing must still give the complement its line.
    if (doc.paragraphs.size() == before && (before == 0 || doc.paragraphs.back().Length() == before_length))
      doc.paragraphs.emplace_back();
    // Lets the quote and the body stand on the caption's line.
    reader.ContinueLast();
    // The opening quote is added before the column is taken, so the column is that of the first
    // character after it: caption "ab" and the quote make 3, and the body begins at 4.
    if (standard_text) reader.AppendText(u"'"_s, CharFormat());
    knr.Pos.LineBeginCompl = std::max(knr.Pos.LineBeginSpeech, gaeb::wpt::LineCount(doc));
    knr.Pos.ColBeginCompl = gaeb::wpt::LastLineLength(doc) + 1;
    // Quotes inside the body become double while the marks stay single, as AppendText does not
    // pass through Cleaned.
    reader.correct_stl = standard_text;
    if (!part.Body.IsNull()) reader.ReadPart(part.Body);
    reader.correct_stl = false;
    reader.CloseAll();
    // Puts the closing quote at the end of the body instead of into a paragraph of its own.
    reader.ContinueLast();
    if (standard_text) reader.AppendText(u"'"_s, CharFormat());
    knr.Pos.LineEndCompl = gaeb::wpt::LineCount(doc);
    knr.Pos.LineEndPost = knr.Pos.LineEndCompl;
    if (!part.Tail.IsNull() && (HasElementChild(part.Tail) || !part.Tail.Text().trimmed().isEmpty())) {
      int column = 0;
      const XmlNode first = FirstElement(part.Tail);
      // After a line feed, or with a break of its own, the tail just continues. In a standard text
      // it follows on the body's line and its column is kept; otherwise it gets a new paragraph.
      if (gaeb::wpt::EndsWithLineFeed(doc) || (!first.IsNull() && SameName(first, u"br"))) {
        reader.ContinueLast();
      } else if (standard_text) {
        reader.ContinueLast();
        column = gaeb::wpt::LastLineLength(doc) + 1;
      } else {
        reader.CloseAll();
        doc.paragraphs.emplace_back();
        reader.ContinueLast();
      }
      reader.ReadPart(part.Tail);
      // Closes the tail's blocks before its last line is counted.
      reader.CloseAll();
      knr.Pos.LineEndPost = gaeb::wpt::LineCount(doc);
      if (column > 0) knr.Pos.ColBeginPost = column;
    }
    complements.push_back(std::move(knr));
  }
  // Adds the paragraph for a page break still waiting, so it must come before the document is
  // tested and saved.
  reader.Finish();
  EnsureParagraph(doc);
  if (doc.IsEmpty()) {
    text.clear();
    return;
  }
  if (as_rtf) {
    QByteArray rtf = ResultRTF(doc, *Parent());
    RemoveLastRTFPar(rtf);
    text = QString::fromLatin1(rtf);
  } else {
    text = PlainResult(doc);
  }
}

void TGAEBXMLwpt::WriteRTFText(XmlNode target, const QByteArray& rtf, TGAEBWriteOpts options) {
  RichDocument doc = NewDocument();
  doc.LoadRTF(rtf);
  // The final paragraph mark of RTF ends the last paragraph; it opens no empty one, not even an
  // empty list item when the numbering was never switched off.
  if (doc.paragraphs.size() > 1) {
    const Paragraph& last = doc.paragraphs.back();
    // An empty last paragraph stays if it is a table cell or carries a page break, and also if it
    // is the only one.
    if (last.IsEmpty() && last.row < 0 && !last.page_break_before) doc.paragraphs.pop_back();
  }
  // An empty document writes no element at all and resets the count.
  FImageCount = doc.IsEmpty() ? 0 : WriteDocument(doc, target, options);
}

// Returns the number of pictures written. The document is read only; elements are added under the
// target.
int TGAEBXMLwpt::WriteDocument(const RichDocument& document, XmlNode target, TGAEBWriteOpts options) {
  Writer writer(*Parent(), document, target, options);
  return writer.Write();
}
