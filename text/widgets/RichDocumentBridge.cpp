#include "text/widgets/RichDocumentBridge.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <optional>

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextList>
#include <QTextObjectInterface>
#include <QTextTable>
#include <QUrl>

Q_DECLARE_METATYPE(CharFormat)
Q_DECLARE_METATYPE(ParaFormat)
Q_DECLARE_METATYPE(std::shared_ptr<const TWPOImage>)
Q_DECLARE_METATYPE(std::vector<RowDefinition>)

using namespace Qt::StringLiterals;

namespace text::widgets {
namespace {

// Format properties of ours. The model's own formats ride along whole, so fields Qt cannot show
// (protection, numbering groups, tab leaders, exact twips) come back as they were; fields that Qt
// shows and the user may change are read from Qt.
enum Property : int {
  kModelChar = QTextFormat::UserProperty + 1,  // CharFormat of the run
  kModelPara,                                  // ParaFormat of the paragraph
  kPicture,                                    // std::shared_ptr<const TWPOImage>
  kObjectName,                                 // bookmark name
  kObjectRaw,                                  // kept RTF group
  kFiller,                                     // block in front of a table at the start
  kSectionBreak,
  kColumnBreak,
  kRowIndex,     // cell: index of its row definition
  kRows,         // root frame: std::vector<RowDefinition>
  kDefaultFont,  // root frame: the model's default font name
  kDefaultSize,  // root frame: the model's default size in half points
  // Run values that the attribute objects change on Qt formats (the kept model format of a run is
  // not touched by a merge); present, they hold over the kept values.
  kRunEffects,
  kRunUnderlineType,
  kRunSpacing,
  kRunKerning,
  kRunOffset,
  // A table paragraph that is the last of its cell in Qt but does not end the cell: its cell goes
  // on in the paragraphs the model's next row brings (a row cut short, or a cell made so).
  kCellGoesOn,
  kListKey,  // list: the numbering group and font its paragraphs share
};

enum ObjectType : int {
  kBookmarkStartObject = QTextFormat::UserObject + 1,
  kBookmarkEndObject,
  kRawObject,
};

// Pixels of the document layout per twip: the layout works at 96 pixels per inch.
constexpr double kTwipsPerPixel = 15.0;
double ToPixels(int32_t twips) { return twips / kTwipsPerPixel; }
int32_t ToTwips(double pixels) { return static_cast<int32_t>(std::lround(pixels * kTwipsPerPixel)); }
bool SamePixels(double a, double b) { return std::abs(a - b) < 0.01; }

QColor ToQColor(TColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
TColor FromQColor(const QColor& c) {
  return static_cast<TColor>(c.red()) | (static_cast<TColor>(c.green()) << 8) | (static_cast<TColor>(c.blue()) << 16);
}

// Draws nothing and takes no room: bookmarks and kept RTF groups.
class ZeroSizeObject final : public QObject, public QTextObjectInterface {
  Q_OBJECT
  Q_INTERFACES(QTextObjectInterface)
 public:
  explicit ZeroSizeObject(QObject* parent) : QObject(parent) {}
  QSizeF intrinsicSize(QTextDocument*, int, const QTextFormat&) override { return {0, 0}; }
  void drawObject(QPainter*, const QRectF&, QTextDocument*, int, const QTextFormat&) override {}
};

Qt::Alignment ToQtAlignment(TParaAlignment a) {
  switch (a) {
    case paLeftJustify:
      return Qt::AlignLeft;
    case paRightJustify:
      return Qt::AlignRight;
    case paCenter:
      return Qt::AlignHCenter;
    default:
      return Qt::AlignJustify;
  }
}

TParaAlignment FromQtAlignment(Qt::Alignment a) {
  if (a & Qt::AlignRight) return paRightJustify;
  if (a & Qt::AlignHCenter) return paCenter;
  if (a & Qt::AlignJustify) return paJustify;
  return paLeftJustify;
}

QTextOption::TabType ToQtTab(TTabAlignment a) {
  switch (a) {
    case tbaCenter:
      return QTextOption::CenterTab;
    case tbaRight:
      return QTextOption::RightTab;
    case tbaDecimal:
      return QTextOption::DelimiterTab;
    default:
      return QTextOption::LeftTab;
  }
}

TTabAlignment FromQtTab(QTextOption::TabType t) {
  switch (t) {
    case QTextOption::CenterTab:
      return tbaCenter;
    case QTextOption::RightTab:
      return tbaRight;
    case QTextOption::DelimiterTab:
      return tbaDecimal;
    default:
      return tbaLeft;
  }
}

// A numbered or bulleted paragraph is an item of a Qt list, so that Qt draws its number or bullet;
// a paragraph whose group gives it no number of its own ("\\pnlvlcont") is in none. The parts of
// the group of a paragraph that shows a number, none for one that shows none.
std::optional<NumberingParts> ShownNumbering(const ParaFormat& pf) {
  if (pf.numbering.isEmpty()) return std::nullopt;
  NumberingParts parts = ReadNumberingParts(pf.numbering);
  if (parts.continues) return std::nullopt;
  return parts;
}

bool ShowsNumber(const ParaFormat& pf) { return ShownNumbering(pf).has_value(); }

// The indents a paragraph is shown with, in twips from the left margin. Qt draws a list item's
// number or bullet in front of its first line, a blank before the text; RTF puts the number at the
// first-line indent and the text at the left indent. A numbered paragraph with a hanging first line
// shows its text at the left indent and its number in the hang. One without a hang (lists from
// XHTML carry no indents) shows its text by the group's "\\pnindent" further in, 360 twips when the
// group gives none, so that the number stands where its first line would start and is not cut off.
struct ShownIndents {
  int32_t left = 0;
  int32_t first = 0;
};

constexpr int32_t kDefaultNumberHang = 360;

ShownIndents ShownIndentsOf(const ParaFormat& pf) {
  const std::optional<NumberingParts> parts = ShownNumbering(pf);
  if (!parts) return {pf.indent_left, pf.indent_first};
  if (pf.indent_first < 0) return {pf.indent_left, 0};
  const int32_t hang = parts->indent;
  return {pf.indent_left + pf.indent_first + (hang > 0 ? hang : kDefaultNumberHang), 0};
}

// Where a paragraph's first line starts as shown, in twips from the left margin.
int32_t FirstLineStart(const ParaFormat& pf) {
  const ShownIndents shown = ShownIndentsOf(pf);
  return shown.left + shown.first;
}

// The tab stops of a paragraph whose first line starts at `start` (FirstLineStart) as Qt takes them.
// RTF measures a stop from the left margin, Qt from the start of the line: the stops are moved by
// the start of the first line, and a stop at or before that start, which the line cannot reach, is
// left out. A hanging first line (a negative first-line indent) also stops at the left indent, as
// word processors do: the tab after a dash or a number goes there. Lines after the first start at
// the left indent, so in a hanging paragraph their stops fall short by the hang; tenders put their
// tabs on the first line.
QList<QTextOption::Tab> ToQtTabs(const ParaFormat& pf, int32_t start) {
  TTabs stops;
  for (const TTab& t : pf.tabs)
    if (t.Twips > start) stops.push_back(t);
  if (pf.indent_first < 0 && start < pf.indent_left &&
      std::none_of(stops.begin(), stops.end(), [&pf](const TTab& t) { return t.Twips == pf.indent_left; })) {
    stops.push_back(TTab{pf.indent_left, tbaLeft, tblNone});
  }
  // Qt takes the first stop past the text in the order given.
  std::stable_sort(stops.begin(), stops.end(), [](const TTab& a, const TTab& b) { return a.Twips < b.Twips; });
  QList<QTextOption::Tab> out;
  out.reserve(static_cast<qsizetype>(stops.size()));
  for (const TTab& t : stops) {
    QTextOption::Tab tab(ToPixels(t.Twips - start), ToQtTab(t.Align));
    if (t.Align == tbaDecimal) tab.delimiter = u',';
    out.push_back(tab);
  }
  return out;
}

// The line spacing of RTF: positive "at least", negative "exactly", in twips; with "\slmult1" a
// positive value is a multiple of the single line in 240ths.
void SetLineSpacing(QTextBlockFormat& f, int32_t sl, bool multiple) {
  if (sl > 0 && multiple)
    f.setLineHeight(sl * 100.0 / 240.0, QTextBlockFormat::ProportionalHeight);
  else if (sl > 0)
    f.setLineHeight(ToPixels(sl), QTextBlockFormat::MinimumHeight);
  else if (sl < 0)
    f.setLineHeight(ToPixels(-sl), QTextBlockFormat::FixedHeight);
}

void LineSpacingOf(const QTextBlockFormat& f, ParaFormat& pf) {
  pf.line_multiple = false;
  switch (f.lineHeightType()) {
    case QTextBlockFormat::MinimumHeight:
      pf.line_spacing = ToTwips(f.lineHeight());
      break;
    case QTextBlockFormat::FixedHeight:
      pf.line_spacing = -ToTwips(f.lineHeight());
      break;
    case QTextBlockFormat::ProportionalHeight:
      pf.line_spacing = static_cast<int32_t>(std::lround(f.lineHeight() * 240.0 / 100.0));
      pf.line_multiple = pf.line_spacing != 240;
      if (!pf.line_multiple) pf.line_spacing = 0;
      break;
    default:
      pf.line_spacing = 0;
  }
}

QTextBlockFormat ToQtBlockFormat(const Paragraph& p) {
  const ParaFormat& pf = p.format;
  QTextBlockFormat f;
  f.setProperty(kModelPara, QVariant::fromValue(pf));
  f.setAlignment(ToQtAlignment(pf.alignment));
  const ShownIndents shown = ShownIndentsOf(pf);
  f.setLeftMargin(ToPixels(shown.left));
  f.setRightMargin(ToPixels(pf.indent_right));
  f.setTextIndent(ToPixels(shown.first));
  f.setTopMargin(ToPixels(pf.space_before));
  f.setBottomMargin(ToPixels(pf.space_after));
  SetLineSpacing(f, pf.line_spacing, pf.line_multiple);
  if (const QList<QTextOption::Tab> tabs = ToQtTabs(pf, shown.left + shown.first); !tabs.isEmpty())
    f.setTabPositions(tabs);
  if (p.page_break_before) f.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
  if (p.section_break_before) f.setProperty(kSectionBreak, true);
  if (p.column_break_before) f.setProperty(kColumnBreak, true);
  if (p.row >= 0 && !p.ends_cell) f.setProperty(kCellGoesOn, true);
  if (pf.heading > 0) f.setHeadingLevel(pf.heading);
  return f;
}

// Paragraphs of one numbering group and font that follow each other share a list, so the numbers
// count on.
QByteArray ListKey(const ParaFormat& pf) { return pf.numbering + '\n' + pf.numbering_font.toUtf8(); }

QTextListFormat::Style QtListStyle(ListStyle style) {
  switch (style) {
    case ListStyle::kCircle:
      return QTextListFormat::ListCircle;
    case ListStyle::kSquare:
      return QTextListFormat::ListSquare;
    case ListStyle::kBullet:
      return QTextListFormat::ListDisc;
    case ListStyle::kUpperRoman:
      return QTextListFormat::ListUpperRoman;
    case ListStyle::kLowerRoman:
      return QTextListFormat::ListLowerRoman;
    case ListStyle::kUpperAlpha:
      return QTextListFormat::ListUpperAlpha;
    case ListStyle::kLowerAlpha:
      return QTextListFormat::ListLowerAlpha;
    default:
      return QTextListFormat::ListDecimal;
  }
}

// The list of a paragraph whose group has `parts`.
QTextListFormat ListFormatOf(const ParaFormat& pf, const NumberingParts& parts) {
  QTextListFormat f;
  f.setStyle(QtListStyle(parts.style));
  // The paragraph's own indents place its text; the number hangs in front of it.
  f.setIndent(0);
  if (!IsBulletStyle(parts.style)) {
    f.setNumberPrefix(parts.before);
    f.setNumberSuffix(parts.after);
  }
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
  if (parts.start > 0) f.setStart(parts.start);
#endif
  f.setProperty(kListKey, ListKey(pf));
  return f;
}

// Reads a paragraph's format: Qt's values where they differ from what the kept model format would
// give (the user changed them), else the kept values.
void FromQtBlockFormat(const QTextBlockFormat& f, Paragraph& p) {
  ParaFormat pf = f.property(kModelPara).value<ParaFormat>();
  const ShownIndents shown = ShownIndentsOf(pf);
  const QList<QTextOption::Tab> kept_tabs = ToQtTabs(pf, shown.left + shown.first);  // as given to Qt
  if (ToQtAlignment(pf.alignment) != (f.alignment() & Qt::AlignHorizontal_Mask))
    pf.alignment = FromQtAlignment(f.alignment());
  // A change moves the model's indent by as much as the shown one moved (they differ in lists).
  if (!SamePixels(ToPixels(shown.left), f.leftMargin())) pf.indent_left += ToTwips(f.leftMargin()) - shown.left;
  if (!SamePixels(ToPixels(pf.indent_right), f.rightMargin())) pf.indent_right = ToTwips(f.rightMargin());
  if (!SamePixels(ToPixels(shown.first), f.textIndent())) pf.indent_first += ToTwips(f.textIndent()) - shown.first;
  if (!SamePixels(ToPixels(pf.space_before), f.topMargin())) pf.space_before = ToTwips(f.topMargin());
  if (!SamePixels(ToPixels(pf.space_after), f.bottomMargin())) pf.space_after = ToTwips(f.bottomMargin());
  QTextBlockFormat expected;
  SetLineSpacing(expected, pf.line_spacing, pf.line_multiple);
  if (expected.lineHeightType() != f.lineHeightType() || !SamePixels(expected.lineHeight(), f.lineHeight()))
    LineSpacingOf(f, pf);
  const QList<QTextOption::Tab> tabs = f.tabPositions();
  if (tabs != kept_tabs) {
    // Back from the start of the first line, with the indents as they are now, to the left margin
    // (see ToQtTabs).
    const int32_t start = FirstLineStart(pf);
    TTabs changed;
    for (const QTextOption::Tab& t : tabs) {
      TTab tab{ToTwips(t.position) + start, FromQtTab(t.type), tblNone};
      const auto old = std::find_if(pf.tabs.begin(), pf.tabs.end(),
                                    [&tab](const TTab& o) { return o.Twips == tab.Twips && o.Align == tab.Align; });
      // The stop a hanging indent gives is none of the paragraph's own.
      if (old == pf.tabs.end() && pf.indent_first < 0 && tab.Twips == pf.indent_left && tab.Align == tbaLeft) continue;
      if (old != pf.tabs.end()) tab.Leader = old->Leader;  // a stop the user kept keeps its leader
      changed.push_back(tab);
    }
    pf.tabs = std::move(changed);
  }
  if (f.headingLevel() != pf.heading) pf.heading = static_cast<uint8_t>(std::clamp(f.headingLevel(), 0, 9));
  p.format = std::move(pf);
  p.page_break_before = f.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore;
  p.section_break_before = f.boolProperty(kSectionBreak);
  p.column_break_before = f.boolProperty(kColumnBreak);
  // Kept for a format made again from the paragraph; the reader of a document sets both anew.
  if (f.boolProperty(kCellGoesOn)) {
    p.row = std::max(p.row, 0);
    p.ends_cell = false;
  }
}

QTextCharFormat ToQtCharFormat(const CharFormat& cf) {
  QTextCharFormat f;
  f.setProperty(kModelChar, QVariant::fromValue(cf));
  if (!cf.font_name.isEmpty()) f.setFontFamilies({cf.font_name});
  if (cf.size_half_points > 0) f.setFontPointSize(cf.size_half_points / 2.0);
  if (cf.bold) f.setFontWeight(QFont::Bold);
  if (cf.italic) f.setFontItalic(true);
  if (cf.underline) f.setFontUnderline(true);
  if (cf.strike_out) f.setFontStrikeOut(true);
  if (cf.vertical > 0) f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
  if (cf.vertical < 0) f.setVerticalAlignment(QTextCharFormat::AlignSubScript);
  if (cf.color != clNone) f.setForeground(ToQColor(cf.color));
  if (cf.back_color != clNone) f.setBackground(ToQColor(cf.back_color));
  f.merge(RunExtrasFormat(CharFormat(), cf));
  return f;
}

CharFormat FromQtCharFormat(const QTextCharFormat& f) {
  CharFormat cf = f.property(kModelChar).value<CharFormat>();
  const QStringList families = f.fontFamilies().toStringList();
  cf.font_name = families.isEmpty() ? QString() : families.front();
  cf.size_half_points =
      f.hasProperty(QTextFormat::FontPointSize) ? static_cast<int>(std::lround(f.fontPointSize() * 2)) : 0;
  cf.bold = f.fontWeight() >= QFont::DemiBold;
  cf.italic = f.fontItalic();
  cf.underline = f.fontUnderline() || (f.hasProperty(QTextFormat::TextUnderlineStyle) &&
                                       f.underlineStyle() != QTextCharFormat::NoUnderline &&
                                       f.underlineStyle() != QTextCharFormat::SpellCheckUnderline);
  if (f.hasProperty(kRunUnderlineType)) cf.underline_type = static_cast<uint8_t>(f.intProperty(kRunUnderlineType));
  if (!cf.underline) cf.underline_type = utNone;
  if (f.hasProperty(kRunEffects)) cf.effects = static_cast<uint16_t>(f.intProperty(kRunEffects));
  if (f.hasProperty(kRunSpacing)) cf.spacing = f.intProperty(kRunSpacing);
  if (f.hasProperty(kRunKerning)) cf.kerning = f.intProperty(kRunKerning);
  if (f.hasProperty(kRunOffset)) cf.offset = f.intProperty(kRunOffset);
  cf.strike_out = f.fontStrikeOut();
  switch (f.verticalAlignment()) {
    case QTextCharFormat::AlignSuperScript:
      cf.vertical = 1;
      break;
    case QTextCharFormat::AlignSubScript:
      cf.vertical = -1;
      break;
    default:
      cf.vertical = 0;
  }
  cf.color = f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush
                 ? FromQColor(f.foreground().color())
                 : clNone;
  cf.back_color = f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush
                      ? FromQColor(f.background().color())
                      : clNone;
  return cf;
}

QString ToQtText(const QString& model_text) {
  QString s = model_text;
  s.replace(QChar(kSoftLineBreak), QChar(QChar::LineSeparator));
  return s;
}

QString FromQtText(QStringView qt_text) {
  QString s = qt_text.toString();
  s.replace(QChar(QChar::LineSeparator), QChar(kSoftLineBreak));
  return s;
}

// Picture resources are named once per process, so a picture pasted from another document never
// meets a resource of the same name.
QString PictureName() {
  static std::atomic<int> counter{0};
  return u"ruzu-picture:"_s + QString::number(++counter);
}

void AddPictureResource(QTextDocument& doc, const QString& name, const TWPOImage& picture) {
  const QByteArray& bytes = picture.Graphic().bytes;
  QImage image;
  // A picture that does not decode keeps its bytes; it is only not drawn.
  if (!bytes.isEmpty() && image.loadFromData(bytes)) doc.addResource(QTextDocument::ImageResource, QUrl(name), image);
}

void InsertPictureAt(QTextCursor& cursor, std::shared_ptr<const TWPOImage> picture, const CharFormat& format) {
  QTextImageFormat f;
  f.merge(ToQtCharFormat(format));
  const QString name = PictureName();
  f.setName(name);
  if (picture) {
    const RtfGraphic& g = picture->Graphic();
    AddPictureResource(*cursor.document(), name, *picture);
    const int32_t w = picture->WidthTwips > 0 ? picture->WidthTwips : g.width * 15;
    const int32_t h = picture->HeightTwips > 0 ? picture->HeightTwips : g.height * 15;
    if (w > 0) f.setWidth(ToPixels(w));
    if (h > 0) f.setHeight(ToPixels(h));
  }
  f.setProperty(kPicture, QVariant::fromValue(std::move(picture)));
  cursor.insertImage(f);
}

class Writer {
 public:
  explicit Writer(QTextDocument& target) : doc_(target), cursor_(&target) {}

  void Write(const RichDocument& source) {
    const std::vector<Paragraph>& ps = source.paragraphs;
    bool first = true;
    bool block_ready = false;  // the cursor stands in an empty block made for the next paragraph
    for (size_t i = 0; i < ps.size();) {
      if (ps[i].row >= 0) {
        if (first) {
          QTextBlockFormat filler;
          filler.setProperty(kFiller, true);
          cursor_.setBlockFormat(filler);
        } else if (block_ready) {
          // Two tables in a row cannot happen: a table row is always followed by a paragraph.
        }
        i = WriteTable(ps, i);
        block_ready = true;
        first = false;
        continue;
      }
      const QTextBlockFormat bf = ToQtBlockFormat(ps[i]);
      if (first || block_ready) {
        cursor_.setBlockFormat(bf);
        cursor_.setBlockCharFormat(QTextCharFormat());
      } else {
        cursor_.insertBlock(bf, QTextCharFormat());
      }
      ShowNumbering(cursor_.block());
      WriteInlines(ps[i]);
      first = false;
      block_ready = false;
      ++i;
    }
  }

 private:
  void WriteInlines(const Paragraph& p) {
    for (const Inline& in : p.inlines) {
      switch (in.kind) {
        case InlineKind::kText:
          cursor_.insertText(ToQtText(in.text), ToQtCharFormat(in.format));
          break;
        case InlineKind::kPicture:
          WritePicture(in);
          break;
        case InlineKind::kBookmarkStart:
        case InlineKind::kBookmarkEnd:
        case InlineKind::kRaw: {
          QTextCharFormat f = ToQtCharFormat(in.format);
          f.setObjectType(in.kind == InlineKind::kRaw             ? kRawObject
                          : in.kind == InlineKind::kBookmarkStart ? kBookmarkStartObject
                                                                  : kBookmarkEndObject);
          if (in.kind == InlineKind::kRaw)
            f.setProperty(kObjectRaw, in.raw);
          else
            f.setProperty(kObjectName, in.text);
          cursor_.insertText(QString(QChar::ObjectReplacementCharacter), f);
          break;
        }
      }
    }
  }

  void WritePicture(const Inline& in) {
    QTextImageFormat f;
    f.merge(ToQtCharFormat(in.format));
    f.setProperty(kPicture, QVariant::fromValue(in.picture));
    const QString name = PictureName();
    f.setName(name);
    if (in.picture) {
      const RtfGraphic& g = in.picture->Graphic();
      QImage image;
      if (!g.bytes.isEmpty() && image.loadFromData(g.bytes))
        doc_.addResource(QTextDocument::ImageResource, QUrl(name), image);
      const int32_t w = in.picture->WidthTwips > 0 ? in.picture->WidthTwips : g.width * 15;
      const int32_t h = in.picture->HeightTwips > 0 ? in.picture->HeightTwips : g.height * 15;
      if (w > 0) f.setWidth(ToPixels(w));
      if (h > 0) f.setHeight(ToPixels(h));
    }
    cursor_.insertImage(f);
  }

  // Writes the table paragraphs starting at `first`; returns the index after them and leaves the
  // cursor in the block after the table.
  size_t WriteTable(const std::vector<Paragraph>& ps, size_t first) {
    // Rows: runs of one row index; cells: paragraphs up to one that ends its cell.
    struct Cell {
      size_t first, last;  // paragraph indexes, inclusive
    };
    std::vector<std::vector<Cell>> rows;
    std::vector<int> row_index;
    size_t i = first;
    while (i < ps.size() && ps[i].row >= 0) {
      const int r = ps[i].row;
      std::vector<Cell> cells;
      size_t start = i;
      while (i < ps.size() && ps[i].row == r) {
        if (ps[i].ends_cell) {
          cells.push_back({start, i});
          start = i + 1;
        }
        ++i;
      }
      if (start < i) cells.push_back({start, i - 1});  // a row whose last paragraph ends no cell
      rows.push_back(std::move(cells));
      row_index.push_back(r);
    }
    int columns = 1;
    for (const auto& r : rows) columns = std::max(columns, static_cast<int>(r.size()));

    QTextTableFormat tf;
    tf.setBorder(0.5);
    tf.setBorderCollapse(true);
    tf.setCellPadding(2);
    tf.setCellSpacing(0);
    QTextTable* table = cursor_.insertTable(static_cast<int>(rows.size()), columns, tf);
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
      const int n = static_cast<int>(rows[static_cast<size_t>(r)].size());
      if (n > 0 && n < columns) table->mergeCells(r, n - 1, 1, columns - n + 1);
    }
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
      const auto& cells = rows[static_cast<size_t>(r)];
      for (int c = 0; c < static_cast<int>(cells.size()); ++c) {
        QTextTableCell cell = table->cellAt(r, c);
        QTextCharFormat cell_format = cell.format();
        cell_format.setProperty(kRowIndex, row_index[static_cast<size_t>(r)]);
        cell.setFormat(cell_format);
        cursor_ = cell.firstCursorPosition();
        const Cell& span = cells[static_cast<size_t>(c)];
        for (size_t k = span.first; k <= span.last; ++k) {
          const QTextBlockFormat bf = ToQtBlockFormat(ps[k]);
          if (k == span.first)
            cursor_.setBlockFormat(bf);
          else
            cursor_.insertBlock(bf, QTextCharFormat());
          ShowNumbering(cursor_.block());
          WriteInlines(ps[k]);
        }
      }
    }
    cursor_ = table->lastCursorPosition();
    cursor_.movePosition(QTextCursor::NextCharacter);
    return i;
  }

  QTextDocument& doc_;
  QTextCursor cursor_;
};

void ReadInlines(const QTextBlock& block, Paragraph& p) {
  for (auto it = block.begin(); !it.atEnd(); ++it) {
    const QTextFragment fragment = it.fragment();
    if (!fragment.isValid()) continue;
    const QTextCharFormat f = fragment.charFormat();
    const QString text = fragment.text();
    const int type = f.objectType();
    if (type == QTextFormat::ImageObject || type == kBookmarkStartObject || type == kBookmarkEndObject ||
        type == kRawObject) {
      // One object per replacement character (Qt may join equal objects into one fragment).
      for (QChar ch : text) {
        if (ch != QChar::ObjectReplacementCharacter) continue;
        Inline in;
        in.format = FromQtCharFormat(f);
        if (type == QTextFormat::ImageObject) {
          in.kind = InlineKind::kPicture;
          in.picture = f.property(kPicture).value<std::shared_ptr<const TWPOImage>>();
        } else if (type == kRawObject) {
          in.kind = InlineKind::kRaw;
          in.raw = f.property(kObjectRaw).toByteArray();
        } else {
          in.kind = type == kBookmarkStartObject ? InlineKind::kBookmarkStart : InlineKind::kBookmarkEnd;
          in.text = f.stringProperty(kObjectName);
        }
        p.inlines.push_back(std::move(in));
      }
      continue;
    }
    QString chars = FromQtText(text);
    chars.remove(QChar::ObjectReplacementCharacter);  // an object of a kind we don't know
    if (chars.isEmpty()) continue;
    CharFormat cf = FromQtCharFormat(f);
    if (!p.inlines.empty() && p.inlines.back().kind == InlineKind::kText && p.inlines.back().format == cf) {
      p.inlines.back().text += chars;
      continue;
    }
    Inline in;
    in.text = std::move(chars);
    in.format = std::move(cf);
    p.inlines.push_back(std::move(in));
  }
}

}  // namespace

QTextCharFormat QtCharFormat(const CharFormat& format) { return ToQtCharFormat(format); }

QTextCharFormat RunExtrasFormat(const CharFormat& before, const CharFormat& after) {
  QTextCharFormat f;
  const bool underline_changed = after.underline_type != before.underline_type || after.underline != before.underline;
  if (underline_changed) {
    f.setProperty(kRunUnderlineType, after.underline ? int{after.underline_type} : int{utNone});
    QTextCharFormat::UnderlineStyle style = QTextCharFormat::NoUnderline;
    if (after.underline) {
      style = after.underline_type == utWave     ? QTextCharFormat::WaveUnderline
              : after.underline_type == utDotted ? QTextCharFormat::DotLine
                                                 : QTextCharFormat::SingleUnderline;
    }
    f.setUnderlineStyle(style);
  }
  if (after.effects != before.effects) {
    f.setProperty(kRunEffects, after.effects);
    f.setFontCapitalization(after.Has(ceAllCaps)     ? QFont::AllUppercase
                            : after.Has(ceSmallCaps) ? QFont::SmallCaps
                                                     : QFont::MixedCase);
  }
  if (after.spacing != before.spacing) {
    f.setProperty(kRunSpacing, after.spacing);
    f.setFontLetterSpacingType(QFont::AbsoluteSpacing);
    f.setFontLetterSpacing(ToPixels(after.spacing));
  }
  if (after.kerning != before.kerning) {
    f.setProperty(kRunKerning, after.kerning);
    f.setFontKerning(after.kerning > 0);
  }
  if (after.offset != before.offset) f.setProperty(kRunOffset, after.offset);
  return f;
}
CharFormat ModelCharFormat(const QTextCharFormat& format) { return FromQtCharFormat(format); }
QTextBlockFormat QtBlockFormat(const Paragraph& paragraph) { return ToQtBlockFormat(paragraph); }
void ModelBlockFormat(const QTextBlockFormat& format, Paragraph& paragraph) { FromQtBlockFormat(format, paragraph); }

void InsertPicture(QTextCursor& cursor, std::shared_ptr<const TWPOImage> picture, const CharFormat& format) {
  InsertPictureAt(cursor, std::move(picture), format);
}

void EnsurePictureResources(QTextDocument& document) {
  for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextCharFormat f = it.fragment().charFormat();
      if (!f.isImageFormat()) continue;
      const QString name = f.toImageFormat().name();
      if (!document.resource(QTextDocument::ImageResource, QUrl(name)).isNull()) continue;
      if (const auto picture = f.property(kPicture).value<std::shared_ptr<const TWPOImage>>())
        AddPictureResource(document, name, *picture);
    }
  }
}

void ChangePictures(QTextDocument& document,
                    const std::function<std::shared_ptr<const TWPOImage>(const TWPOImage&)>& change) {
  struct Change {
    int position;
    QTextImageFormat format;
  };
  std::vector<Change> changes;  // applied after the walk, which they would disturb
  for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextCharFormat f = it.fragment().charFormat();
      if (!f.isImageFormat()) continue;
      const auto picture = f.property(kPicture).value<std::shared_ptr<const TWPOImage>>();
      if (!picture) continue;
      std::shared_ptr<const TWPOImage> now = change(*picture);
      if (!now) continue;
      QTextImageFormat image = f.toImageFormat();
      const QString name = PictureName();
      AddPictureResource(document, name, *now);
      image.setName(name);
      if (now->WidthTwips > 0) image.setWidth(ToPixels(now->WidthTwips));
      if (now->HeightTwips > 0) image.setHeight(ToPixels(now->HeightTwips));
      image.setProperty(kPicture, QVariant::fromValue(std::move(now)));
      for (int i = 0; i < it.fragment().length(); ++i) changes.push_back({it.fragment().position() + i, image});
    }
  }
  if (changes.empty()) return;
  QTextCursor cursor(&document);
  cursor.beginEditBlock();
  for (const Change& c : changes) {
    cursor.setPosition(c.position);
    cursor.setPosition(c.position + 1, QTextCursor::KeepAnchor);
    cursor.setCharFormat(c.format);
  }
  cursor.endEditBlock();
}

void ShowNumbering(const QTextBlock& block) {
  const ParaFormat pf = block.blockFormat().property(kModelPara).value<ParaFormat>();
  QTextList* now = block.textList();
  const std::optional<NumberingParts> parts = ShownNumbering(pf);
  if (!parts) {
    if (now != nullptr) now->remove(block);
    return;
  }
  const QByteArray key = ListKey(pf);
  if (now != nullptr && now->format().property(kListKey).toByteArray() == key) return;
  if (now != nullptr) now->remove(block);
  // The list of the nearest paragraph before with the same numbering, while only numbered
  // paragraphs lie between (deeper levels are lists of their own).
  for (QTextBlock b = block.previous(); b.isValid(); b = b.previous()) {
    if (IsFillerBlock(b)) continue;
    QTextList* list = b.textList();
    if (list == nullptr) {
      if (b.blockFormat().property(kModelPara).value<ParaFormat>().numbering.isEmpty()) break;
      continue;
    }
    if (list->format().property(kListKey).toByteArray() == key) {
      list->add(block);
      return;
    }
  }
  QTextCursor(block).createList(ListFormatOf(pf, *parts));
}

TablePart TablePartOfBlock(const QTextBlock& block) {
  if (IsFillerBlock(block)) return TablePart::kNone;
  const QTextTable* table = QTextCursor(block).currentTable();
  if (table == nullptr) return TablePart::kNone;
  const QTextTableCell cell = table->cellAt(block.position());
  if (cell.lastCursorPosition().block() != block || block.blockFormat().boolProperty(kCellGoesOn))
    return TablePart::kCell;
  return cell.column() + cell.columnSpan() >= table->columns() ? TablePart::kRowEnd : TablePart::kCellEnd;
}

bool IsFillerBlock(const QTextBlock& block) { return block.length() == 1 && block.blockFormat().boolProperty(kFiller); }

void RegisterZeroSizeObjects(QTextDocument& document) {
  QAbstractTextDocumentLayout* layout = document.documentLayout();
  if (layout->handlerForObject(kBookmarkStartObject)) return;
  auto* handler = new ZeroSizeObject(&document);
  for (int type : {kBookmarkStartObject, kBookmarkEndObject, kRawObject}) layout->registerHandler(type, handler);
}

void RichDocumentToQt(const RichDocument& source, QTextDocument& target) {
  const bool undo = target.isUndoRedoEnabled();
  target.setUndoRedoEnabled(false);
  target.clear();
  RegisterZeroSizeObjects(target);
  QFont font(source.default_font);
  font.setPointSizeF(source.default_size > 0 ? source.default_size / 2.0 : 10.0);
  target.setDefaultFont(font);
  QTextFrameFormat root = target.rootFrame()->frameFormat();
  root.setProperty(kRows, QVariant::fromValue(source.rows));
  root.setProperty(kDefaultFont, source.default_font);
  root.setProperty(kDefaultSize, source.default_size);
  target.rootFrame()->setFrameFormat(root);
  QTextCursor edit(&target);
  edit.beginEditBlock();
  Writer(target).Write(source);
  edit.endEditBlock();
  target.setUndoRedoEnabled(undo);
}

RichDocument RichDocumentFromQt(const QTextDocument& source) {
  RichDocument doc;
  const QTextFrameFormat root = source.rootFrame()->frameFormat();
  if (root.hasProperty(kDefaultFont)) doc.default_font = root.stringProperty(kDefaultFont);
  if (root.hasProperty(kDefaultSize)) doc.default_size = root.intProperty(kDefaultSize);
  doc.rows = root.property(kRows).value<std::vector<RowDefinition>>();
  doc.paragraphs.clear();
  for (QTextBlock block = source.begin(); block.isValid(); block = block.next()) {
    if (IsFillerBlock(block)) continue;
    Paragraph p;
    FromQtBlockFormat(block.blockFormat(), p);
    if (QTextTable* table = QTextCursor(block).currentTable()) {
      const QTextTableCell cell = table->cellAt(block.position());
      const QTextCharFormat cf = cell.format();
      int row = cf.hasProperty(kRowIndex) ? cf.intProperty(kRowIndex) : -1;
      if (row < 0 || row >= static_cast<int>(doc.rows.size())) {
        // A row added in the control: it takes the definition of the row above, or an empty one.
        const QTextTableCell first = table->cellAt(cell.row(), 0);
        const QTextCharFormat ff = first.format();
        row = ff.hasProperty(kRowIndex) ? ff.intProperty(kRowIndex) : -1;
        if (row < 0 || row >= static_cast<int>(doc.rows.size())) {
          doc.rows.push_back(doc.rows.empty() ? RowDefinition{} : doc.rows.back());
          row = static_cast<int>(doc.rows.size()) - 1;
        }
      }
      p.row = row;
      p.ends_cell = cell.lastCursorPosition().block() == block && !block.blockFormat().boolProperty(kCellGoesOn);
    } else {
      p.row = -1;
      p.ends_cell = false;
    }
    // A paragraph taken out of its list (Backspace at its start) has lost its number.
    if (block.textList() == nullptr && ShowsNumber(p.format)) {
      p.format.numbering.clear();
      p.format.numbering_font.clear();
    }
    ReadInlines(block, p);
    doc.paragraphs.push_back(std::move(p));
  }
  if (doc.paragraphs.empty()) doc.paragraphs.emplace_back();
  if (doc.paragraphs.back().row >= 0) doc.paragraphs.emplace_back();
  return doc;
}

// --- PositionMap -------------------------------------------------------------------------------

PositionMap::PositionMap(const QTextDocument& document) {
  int model = 0;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    if (IsFillerBlock(block)) continue;
    if (!blocks_.empty()) ++model;  // the break in front of this paragraph
    BlockEntry e{block.position(), model, block.length() - 1, block.text()};
    model += static_cast<int>(e.text.size() - e.text.count(QChar::ObjectReplacementCharacter));
    blocks_.push_back(std::move(e));
  }
  model_length_ = model;
}

size_t PositionMap::EntryForModel(int model_position) const {
  auto it = std::upper_bound(blocks_.begin(), blocks_.end(), model_position,
                             [](int m, const BlockEntry& e) { return m < e.model_start; });
  return it == blocks_.begin() ? 0 : static_cast<size_t>(it - blocks_.begin() - 1);
}

size_t PositionMap::EntryForQt(int qt_position) const {
  auto it = std::upper_bound(blocks_.begin(), blocks_.end(), qt_position,
                             [](int q, const BlockEntry& e) { return q < e.qt_start; });
  return it == blocks_.begin() ? 0 : static_cast<size_t>(it - blocks_.begin() - 1);
}

int PositionMap::ToModel(int qt_position) const {
  if (blocks_.empty()) return 0;
  const BlockEntry& e = blocks_[EntryForQt(qt_position)];
  if (qt_position < e.qt_start) return e.model_start;
  const int offset = std::min(qt_position - e.qt_start, e.qt_length);
  int model = e.model_start;
  for (int k = 0; k < offset; ++k)
    if (e.text.at(k) != QChar::ObjectReplacementCharacter) ++model;
  // A position past the block's end (its separator, a frame marker) belongs to the next paragraph.
  if (qt_position - e.qt_start > e.qt_length) {
    const size_t next = EntryForQt(qt_position) + 1;
    return next < blocks_.size() ? blocks_[next].model_start : model_length_;
  }
  return model;
}

QString PositionMap::TextRange(int from, int to, bool as_held) const {
  if (from < 0 || from >= to || to > model_length_) return {};
  QString out;
  out.reserve(std::min(to - from, 1 << 20));
  for (size_t i = EntryForModel(from); i < blocks_.size(); ++i) {
    const BlockEntry& e = blocks_[i];
    if (e.model_start > to) break;
    if (e.model_start > from) out += QChar(u'\r');
    int model = e.model_start;
    for (QChar c : e.text) {
      if (c == QChar::ObjectReplacementCharacter) continue;
      if (model >= from && model < to) {
        if (c == QChar(0x2013) && !as_held)
          out += QChar(u'-');
        else if (c == QChar(QChar::LineSeparator))
          out += QChar(as_held ? kSoftLineBreak : u'\n');
        else
          out += c;
      }
      ++model;
    }
  }
  return out;
}

int PositionMap::ToQt(int model_position, bool after_objects) const {
  if (blocks_.empty()) return 0;
  model_position = std::clamp(model_position, 0, model_length_);
  const BlockEntry& e = blocks_[EntryForModel(model_position)];
  int remaining = model_position - e.model_start;
  int k = 0;
  const int n = e.qt_length;
  while (k < n) {
    const bool object = e.text.at(k) == QChar::ObjectReplacementCharacter;
    if (object) {
      if (remaining == 0 && !after_objects) break;
      ++k;
      continue;
    }
    if (remaining == 0) break;
    --remaining;
    ++k;
  }
  return e.qt_start + k;
}

}  // namespace text::widgets

#include "RichDocumentBridge.moc"
