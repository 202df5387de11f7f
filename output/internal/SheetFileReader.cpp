#include "output/internal/SheetFileReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include <QFile>

#include <zip.h>
#include <pugixml.hpp>

#include "foundation/Exceptions.h"
#include "foundation/Utils.StrFct.h"

namespace output::internal {

namespace sheet_file_reader {

QString TextDamaged(const QString& what) {
  return SafeFormat(QStringLiteral("Die Arbeitsmappe ist beschädigt: %s"), {what});
}

[[noreturn]] void Damaged(const QString& what) { throw Exception(TextDamaged(what)); }

// The name of an element or attribute without its namespace prefix.
QLatin1StringView Local(const char* name) {
  const char* colon = std::strchr(name, ':');
  return QLatin1StringView(colon != nullptr ? colon + 1 : name);
}

bool Is(const pugi::xml_node& node, const char* local) { return Local(node.name()) == QLatin1StringView(local); }

pugi::xml_node Child(const pugi::xml_node& node, const char* local) {
  for (pugi::xml_node c : node.children())
    if (c.type() == pugi::node_element && Is(c, local)) return c;
  return {};
}

// An attribute by its local name; `prefixed` asks for one with a prefix (r:id), else one without.
pugi::xml_attribute Attr(const pugi::xml_node& node, const char* local, bool prefixed = false) {
  for (pugi::xml_attribute a : node.attributes()) {
    const bool has_prefix = std::strchr(a.name(), ':') != nullptr;
    if (has_prefix == prefixed && Local(a.name()) == QLatin1StringView(local)) return a;
  }
  return {};
}

QString Utf8(const char* text) { return QString::fromUtf8(text); }

pugi::xml_document Parse(const QByteArray& bytes, const QString& part) {
  pugi::xml_document doc;
  const pugi::xml_parse_result result = doc.load_buffer(bytes.constData(), static_cast<size_t>(bytes.size()),
                                                        pugi::parse_default | pugi::parse_ws_pcdata);
  if (!result)
    Damaged(SafeFormat(QStringLiteral("%s ist kein gültiges XML (Byte %d)."), {part, int64_t{result.offset}}));
  return doc;
}

// The cells read so far, bounded.
void CountCell(qint64& cells) {
  if (++cells > kMaxLoadedCells)
    throw Exception(SafeFormat(QStringLiteral("Die Arbeitsmappe hat mehr als %d Zellen."), {int64_t{kMaxLoadedCells}}));
}

// ---- .xlsx ----

// "_xHHHH_" escapes of the format back to their characters.
QString XlsxUnescape(const QString& text) {
  if (!text.contains(u"_x")) return text;
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == u'_' && i + 6 < text.size() && text[i + 1] == u'x' && text[i + 6] == u'_') {
      bool ok = false;
      const ushort code = QStringView(text).mid(i + 2, 4).toUShort(&ok, 16);
      if (ok) {
        out += QChar(code);
        i += 6;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// The text of a string item: its <t> or the <t> of its runs; phonetic runs left out.
QString XlsxText(const pugi::xml_node& item) {
  QString out;
  for (pugi::xml_node n : item.children()) {
    if (Is(n, "t"))
      out += Utf8(n.text().get());
    else if (Is(n, "r"))
      out += Utf8(Child(n, "t").text().get());
  }
  return XlsxUnescape(out);
}

// "B12" to column 2, row 12; false when it is no cell reference.
bool ParseCellRef(const char* ref, int& column, int& row) {
  const char* p = ref;
  int64_t c = 0, r = 0;
  if (*p == '$') ++p;
  const char* letters = p;
  for (; (*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z'); ++p)
    if (c <= (1 << 20)) c = c * 26 + ((*p & ~0x20) - 'A' + 1);
  if (p == letters) return false;
  if (*p == '$') ++p;
  const char* digits = p;
  for (; *p >= '0' && *p <= '9'; ++p)
    if (r <= (1 << 24)) r = r * 10 + (*p - '0');
  if (p == digits || *p != '\0') return false;
  column = static_cast<int>(std::min<int64_t>(c, 1 << 20));
  row = static_cast<int>(std::min<int64_t>(r, 1 << 24));
  return true;
}

// A path inside the package from a relationship's target, relative to the folder of the part that
// names it; empty when it leaves the package.
QString PackagePath(const QString& base_folder, const QString& target) {
  QStringList parts;
  const QString joined = target.startsWith(u'/') ? target.mid(1) : base_folder + target;
  for (const QString& piece : joined.split(u'/')) {
    if (piece.isEmpty() || piece == u".") continue;
    if (piece == u"..") {
      if (parts.isEmpty()) return {};
      parts.removeLast();
      continue;
    }
    parts << piece;
  }
  return parts.join(u'/');
}

// The relationships of a part: id -> path, and the path of the first of a type ending in `type_end`.
struct Relations {
  std::map<QString, QString> by_id;
  std::map<QString, QString> by_type;  // the last segment of the type -> the first path
};

Relations ReadRelations(ZipInput& zip, const QString& rels_name, const QString& base_folder) {
  Relations rels;
  const std::optional<QByteArray> bytes = zip.Read(rels_name);
  if (!bytes) return rels;
  const pugi::xml_document doc = Parse(*bytes, rels_name);
  for (pugi::xml_node r : Child(doc, "Relationships").children()) {
    if (!Is(r, "Relationship") || QLatin1StringView(Attr(r, "TargetMode").value()) == QLatin1StringView("External"))
      continue;
    const QString path = PackagePath(base_folder, Utf8(Attr(r, "Target").value()));
    if (path.isEmpty()) continue;
    rels.by_id.emplace(Utf8(Attr(r, "Id").value()), path);
    const QString type = Utf8(Attr(r, "Type").value());
    rels.by_type.emplace(type.mid(type.lastIndexOf(u'/') + 1), path);
  }
  return rels;
}

// The number formats the format has built in, as far as they are used for numbers, per cent and text.
QString BuiltinNumberFormat(int id) {
  switch (id) {
    case 1:
      return QStringLiteral("0");
    case 2:
      return QStringLiteral("0.00");
    case 3:
      return QStringLiteral("#,##0");
    case 4:
      return QStringLiteral("#,##0.00");
    case 9:
      return QStringLiteral("0%");
    case 10:
      return QStringLiteral("0.00%");
    case 11:
      return QStringLiteral("0.00E+00");
    case 14:
      return QStringLiteral("dd.mm.yyyy");
    case 20:
      return QStringLiteral("hh:mm");
    case 22:
      return QStringLiteral("dd.mm.yyyy hh:mm");
    case 49:
      return QStringLiteral("@");
    default:
      return {};
  }
}

// A sheet's header or footer text ("&L..&C..&R..") in its three sections; text before any section
// code is centred, as the spreadsheet programs show it.
HeaderFooter SplitHeaderFooter(const QString& codes) {
  HeaderFooter out;
  QString* section = &out.center;
  qsizetype start = 0;
  for (qsizetype i = 0; i + 1 < codes.size(); ++i) {
    if (codes[i] != u'&') continue;
    const QChar code = codes[i + 1];
    if (code == u'L' || code == u'C' || code == u'R') {
      *section += QStringView(codes).mid(start, i - start);
      section = code == u'L' ? &out.left : code == u'C' ? &out.center : &out.right;
      start = i + 2;
    }
    ++i;  // "&&" and every other code keep their second character
  }
  *section += QStringView(codes).mid(start);
  return out;
}

struct XlsxStyles {
  std::vector<SheetFormat> formats;  // by cell format number
};

XlsxStyles ReadXlsxStyles(ZipInput& zip, const QString& path, LoadedBook& book) {
  XlsxStyles out;
  if (path.isEmpty()) return out;
  const std::optional<QByteArray> bytes = zip.Read(path);
  if (!bytes) return out;
  const pugi::xml_document doc = Parse(*bytes, path);
  const pugi::xml_node sheet = Child(doc, "styleSheet");
  std::map<int, QString> masks;
  for (pugi::xml_node f : Child(sheet, "numFmts").children())
    if (Is(f, "numFmt")) masks[Attr(f, "numFmtId").as_int()] = Utf8(Attr(f, "formatCode").value());
  std::vector<SheetFormat> fonts;
  QString default_name;
  int default_size = 0;
  for (pugi::xml_node f : Child(sheet, "fonts").children()) {
    if (!Is(f, "font")) continue;
    SheetFormat font;
    const auto flag = [&f](const char* name) {
      const pugi::xml_node n = Child(f, name);
      return n && QLatin1StringView(Attr(n, "val").as_string("1")) != QLatin1StringView("0") &&
             QLatin1StringView(Attr(n, "val").as_string("1")) != QLatin1StringView("false") &&
             QLatin1StringView(Attr(n, "val").as_string("1")) != QLatin1StringView("none");
    };
    font.bold = flag("b");
    font.italic = flag("i");
    font.underline = flag("u");
    font.strike_out = flag("strike");
    const QString name = Utf8(Attr(Child(f, "name"), "val").value());
    const int size = static_cast<int>(std::lround(Attr(Child(f, "sz"), "val").as_double(0)));
    if (fonts.empty()) {
      default_name = name;
      default_size = size;
    } else {
      if (!name.isEmpty() && name != default_name) font.font = book.Text(name);
      if (size > 0 && size != default_size) font.font_size = static_cast<int16_t>(std::clamp(size, 1, 409));
    }
    const QString rgb = Utf8(Attr(Child(f, "color"), "rgb").value());
    bool ok = false;
    const uint value = rgb.right(6).toUInt(&ok, 16);
    if (ok && rgb.size() >= 6) font.color = static_cast<int32_t>(value & 0xFFFFFF);
    fonts.push_back(font);
  }
  for (pugi::xml_node xf : Child(sheet, "cellXfs").children()) {
    if (!Is(xf, "xf")) continue;
    SheetFormat format;
    if (out.formats.empty()) {  // the default format leaves everything to the program
      out.formats.push_back(format);
      continue;
    }
    const int font = Attr(xf, "fontId").as_int(0);
    if (font > 0 && font < static_cast<int>(fonts.size())) format = fonts[static_cast<size_t>(font)];
    const int mask_id = Attr(xf, "numFmtId").as_int(0);
    const auto custom = masks.find(mask_id);
    const QString mask = custom != masks.end() ? custom->second : BuiltinNumberFormat(mask_id);
    if (!mask.isEmpty()) format.mask = book.Text(mask);
    const pugi::xml_node alignment = Child(xf, "alignment");
    const QLatin1StringView horizontal(Attr(alignment, "horizontal").value());
    if (horizontal == QLatin1StringView("left")) format.align = TAlignment::taLeftJustify;
    if (horizontal == QLatin1StringView("right")) format.align = TAlignment::taRightJustify;
    if (horizontal == QLatin1StringView("center")) format.align = TAlignment::taCenter;
    if (Attr(alignment, "wrapText").as_bool(false)) format.wrap = true;
    out.formats.push_back(format);
  }
  return out;
}

SheetFormat XfFormat(const XlsxStyles& styles, const pugi::xml_attribute& s) {
  const int index = s.as_int(0);
  return index > 0 && index < static_cast<int>(styles.formats.size()) ? styles.formats[static_cast<size_t>(index)]
                                                                      : SheetFormat();
}

void ReadXlsxSheet(ZipInput& zip, const QString& path, const XlsxStyles& styles, const QStringList& strings,
                   LoadedSheet& sheet, qint64& cells) {
  const std::optional<QByteArray> bytes = zip.Read(path);
  if (!bytes) Damaged(SafeFormat(QStringLiteral("Das Arbeitsblatt \"%s\" fehlt (%s)."), {sheet.name, path}));
  const pugi::xml_document doc = Parse(*bytes, path);
  const pugi::xml_node root = Child(doc, "worksheet");
  if (!root) Damaged(SafeFormat(QStringLiteral("%s ist kein Arbeitsblatt."), {path}));

  // The view: frozen panes and the current cell.
  const pugi::xml_node view = Child(Child(root, "sheetViews"), "sheetView");
  const pugi::xml_node pane = Child(view, "pane");
  if (QLatin1StringView(Attr(pane, "state").value()).startsWith(QLatin1StringView("frozen"))) {
    sheet.layout.freeze_column = std::clamp(Attr(pane, "xSplit").as_int(0), 0, MemorySheetDriver::kMaxColumns - 1);
    sheet.layout.freeze_row = std::clamp(Attr(pane, "ySplit").as_int(0), 0, MemorySheetDriver::kMaxRows - 1);
  }
  for (pugi::xml_node selection : view.children()) {
    int column = 0, row = 0;
    if (Is(selection, "selection") && ParseCellRef(Attr(selection, "activeCell").value(), column, row) &&
        column <= MemorySheetDriver::kMaxColumns && row <= MemorySheetDriver::kMaxRows) {
      sheet.layout.select_column = column;
      sheet.layout.select_row = row;
    }
  }

  for (pugi::xml_node col : Child(root, "cols").children()) {
    if (!Is(col, "col")) continue;
    const int first = std::max(Attr(col, "min").as_int(1), 1);
    const int last = std::min(Attr(col, "max").as_int(first), MemorySheetDriver::kMaxColumns);
    const double width = Attr(col, "width").as_double(0);
    const bool custom = Attr(col, "customWidth").as_bool(false);
    const SheetFormat format = XfFormat(styles, Attr(col, "style"));
    if (!custom && format.IsEmpty()) continue;
    if (static_cast<int>(sheet.columns.size()) < last) sheet.columns.resize(static_cast<size_t>(std::max(last, 0)));
    for (int c = first; c <= last; ++c) {
      SheetColumn& column = sheet.columns[static_cast<size_t>(c - 1)];
      if (custom && width > 0) {
        // The file's width holds the cell's padding beside the characters.
        column.width_chars = std::max(width - 5.0 / 7.0, 0.0);
        column.width_mm = column.width_chars * 1.96;
      }
      column.format = format;
    }
  }

  int row_number = 0;
  for (pugi::xml_node row : Child(root, "sheetData").children()) {
    if (!Is(row, "row")) continue;
    row_number = Attr(row, "r") ? Attr(row, "r").as_int(0) : row_number + 1;
    if (row_number < 1) Damaged(SafeFormat(QStringLiteral("Eine Zeile in %s hat keine gültige Nummer."), {path}));
    int column_number = 0;
    for (pugi::xml_node c : row.children()) {
      if (!Is(c, "c")) continue;
      LoadedCell cell;
      cell.row = row_number;
      if (const pugi::xml_attribute ref = Attr(c, "r")) {
        int ref_row = 0;
        if (!ParseCellRef(ref.value(), column_number, ref_row) || ref_row != row_number)
          Damaged(SafeFormat(QStringLiteral("Die Zelle \"%s\" in %s liegt nicht in ihrer Zeile."),
                             {Utf8(ref.value()), path}));
      } else {
        ++column_number;
      }
      cell.column = column_number;
      cell.format = XfFormat(styles, Attr(c, "s"));
      const QLatin1StringView type(Attr(c, "t").as_string("n"));
      const pugi::xml_node v = Child(c, "v");
      cell.formula = Utf8(Child(c, "f").text().get());
      if (type == QLatin1StringView("s")) {
        bool ok = false;
        const int index = QByteArray(v.text().get()).trimmed().toInt(&ok);
        if (!ok || index < 0 || index >= strings.size())
          Damaged(SafeFormat(QStringLiteral("Die Zelle %s in %s verweist auf einen Text, den es nicht gibt."),
                             {QString::fromLatin1(Attr(c, "r").value()), path}));
        cell.value = strings[index];
      } else if (type == QLatin1StringView("inlineStr")) {
        cell.value = XlsxText(Child(c, "is"));
      } else if (type == QLatin1StringView("str") || type == QLatin1StringView("e") || type == QLatin1StringView("d")) {
        if (v) cell.value = XlsxUnescape(Utf8(v.text().get()));
      } else if (v) {
        bool ok = false;
        const double number = QByteArray(v.text().get()).trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(number))
          Damaged(SafeFormat(QStringLiteral("Die Zelle %s in %s enthält keine gültige Zahl."),
                             {QString::fromLatin1(Attr(c, "r").value()), path}));
        cell.value = number;
      }
      if (cell.formula.isEmpty() && cell.value.isNull() && cell.format.IsEmpty()) continue;
      CountCell(cells);
      sheet.cells.push_back(std::move(cell));
    }
  }

  const pugi::xml_node header_footer = Child(root, "headerFooter");
  sheet.header = SplitHeaderFooter(Utf8(Child(header_footer, "oddHeader").text().get()));
  sheet.footer = SplitHeaderFooter(Utf8(Child(header_footer, "oddFooter").text().get()));
  for (pugi::xml_node brk : Child(root, "rowBreaks").children()) {
    const int above = Attr(brk, "id").as_int(0) + 1;
    if (Is(brk, "brk") && above > 1 && above <= MemorySheetDriver::kMaxRows) sheet.layout.page_breaks.push_back(above);
  }
  std::sort(sheet.layout.page_breaks.begin(), sheet.layout.page_breaks.end());
  sheet.layout.page_breaks.erase(std::unique(sheet.layout.page_breaks.begin(), sheet.layout.page_breaks.end()),
                                 sheet.layout.page_breaks.end());
}

// ---- .ods ----

// The format's attributes all carry their prefix ("table:name").
pugi::xml_attribute OdsAttr(const pugi::xml_node& node, const char* local) { return Attr(node, local, true); }

constexpr char kOdsMimeType[] = "application/vnd.oasis.opendocument.spreadsheet";

// A length of the format ("2.54cm", "25mm", "1in", "72pt") in millimetres; 0 when unreadable.
double OdsLengthMm(const QString& text) {
  static const std::pair<const char*, double> kUnits[] = {
      {"mm", 1.0}, {"cm", 10.0}, {"in", 25.4}, {"pt", 25.4 / 72}, {"pc", 25.4 / 6}};
  for (const auto& [unit, factor] : kUnits) {
    if (!text.endsWith(QLatin1StringView(unit))) continue;
    bool ok = false;
    const double value = QStringView(text).chopped(2).toDouble(&ok);
    return ok && value > 0 && value < 10000 ? value * factor : 0;
  }
  return 0;
}

// The text of a paragraph: blanks, tabs and line breaks of the format as characters.
void OdsParagraph(const pugi::xml_node& node, QString& out) {
  for (pugi::xml_node n : node.children()) {
    if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) {
      out += Utf8(n.value());
    } else if (n.type() == pugi::node_element) {
      if (Is(n, "s"))
        out += QString(std::clamp(OdsAttr(n, "c").as_int(1), 1, 1024), u' ');
      else if (Is(n, "tab"))
        out += u'\t';
      else if (Is(n, "line-break"))
        out += u'\n';
      else if (!Is(n, "annotation") && !Is(n, "note"))
        OdsParagraph(n, out);
    }
  }
}

struct OdsStyles {
  std::map<QString, SheetFormat> cells;
  std::map<QString, double> column_widths;  // mm
};

OdsStyles ReadOdsStyles(const pugi::xml_node& automatic, LoadedBook& book) {
  OdsStyles out;
  for (pugi::xml_node s : automatic.children()) {
    if (!Is(s, "style")) continue;
    const QString name = Utf8(OdsAttr(s, "name").value());
    const QLatin1StringView family(OdsAttr(s, "family").value());
    if (family == QLatin1StringView("table-column")) {
      const double mm = OdsLengthMm(Utf8(OdsAttr(Child(s, "table-column-properties"), "column-width").value()));
      if (mm > 0) out.column_widths[name] = mm;
      continue;
    }
    if (family != QLatin1StringView("table-cell")) continue;
    SheetFormat format;
    const pugi::xml_node text = Child(s, "text-properties");
    const QLatin1StringView weight(OdsAttr(text, "font-weight").value());
    if (!weight.isEmpty()) format.bold = weight == QLatin1StringView("bold") || weight.toInt() >= 600;
    const QLatin1StringView posture(OdsAttr(text, "font-style").value());
    if (!posture.isEmpty()) format.italic = posture != QLatin1StringView("normal");
    const QLatin1StringView underline(OdsAttr(text, "text-underline-style").value());
    if (!underline.isEmpty()) format.underline = underline != QLatin1StringView("none");
    const QLatin1StringView strike(OdsAttr(text, "text-line-through-style").value());
    if (!strike.isEmpty()) format.strike_out = strike != QLatin1StringView("none");
    const double size_mm = OdsLengthMm(Utf8(OdsAttr(text, "font-size").value()));
    if (size_mm > 0)
      format.font_size = static_cast<int16_t>(std::clamp<long>(std::lround(size_mm * 72 / 25.4), 1, 409));
    QString family_name = Utf8(OdsAttr(text, "font-family").value());
    if (family_name.isEmpty()) family_name = Utf8(OdsAttr(text, "font-name").value());
    family_name.remove(u'\'');
    if (!family_name.isEmpty()) format.font = book.Text(family_name);
    const QString color = Utf8(OdsAttr(text, "color").value());
    bool ok = false;
    const uint rgb = color.mid(1).toUInt(&ok, 16);
    if (ok && color.size() == 7 && color.startsWith(u'#')) format.color = static_cast<int32_t>(rgb);
    const QLatin1StringView align(OdsAttr(Child(s, "paragraph-properties"), "text-align").value());
    if (align == QLatin1StringView("start") || align == QLatin1StringView("left"))
      format.align = TAlignment::taLeftJustify;
    if (align == QLatin1StringView("end") || align == QLatin1StringView("right"))
      format.align = TAlignment::taRightJustify;
    if (align == QLatin1StringView("center")) format.align = TAlignment::taCenter;
    if (QLatin1StringView(OdsAttr(Child(s, "table-cell-properties"), "wrap-option").value()) ==
        QLatin1StringView("wrap"))
      format.wrap = true;
    out.cells[name] = format;
  }
  return out;
}

// Reads the columns and rows of a table, also inside header, group and plain column or row lists.
class OdsTableReader {
 public:
  OdsTableReader(const OdsStyles& styles, LoadedSheet& sheet, qint64& cells)
      : styles_(styles), sheet_(sheet), cells_(cells) {}

  void Read(const pugi::xml_node& table) {
    for (pugi::xml_node n : table.children()) {
      if (n.type() != pugi::node_element) continue;
      if (Is(n, "table-column"))
        Column(n);
      else if (Is(n, "table-row"))
        Row(n);
      else if (Is(n, "table-columns") || Is(n, "table-header-columns") || Is(n, "table-column-group") ||
               Is(n, "table-rows") || Is(n, "table-header-rows") || Is(n, "table-row-group"))
        Read(n);
    }
  }

 private:
  static constexpr int64_t kMaxColumns = MemorySheetDriver::kMaxColumns;
  static constexpr int64_t kMaxRows = MemorySheetDriver::kMaxRows;

  void Column(const pugi::xml_node& col) {
    const int64_t repeat = std::max<int64_t>(OdsAttr(col, "number-columns-repeated").as_llong(1), 1);
    const auto width = styles_.column_widths.find(Utf8(OdsAttr(col, "style-name").value()));
    const auto format = styles_.cells.find(Utf8(OdsAttr(col, "default-cell-style-name").value()));
    for (int64_t i = 0; i < repeat && column_ < kMaxColumns; ++i) {
      ++column_;
      if (width == styles_.column_widths.end() && format == styles_.cells.end()) continue;
      if (static_cast<int64_t>(sheet_.columns.size()) < column_) sheet_.columns.resize(static_cast<size_t>(column_));
      SheetColumn& column = sheet_.columns.back();
      if (width != styles_.column_widths.end()) {
        column.width_mm = width->second;
        column.width_chars = width->second / 1.96;
      }
      if (format != styles_.cells.end()) column.format = format->second;
    }
    if (repeat > 0 && column_ >= kMaxColumns) column_ = kMaxColumns;
  }

  void Row(const pugi::xml_node& row) {
    const int64_t repeat = std::max<int64_t>(OdsAttr(row, "number-rows-repeated").as_llong(1), 1);
    // The cells of one copy of the row; rows repeated without content only count.
    std::vector<LoadedCell> cells;
    int64_t column = 0;
    for (pugi::xml_node c : row.children()) {
      if (!Is(c, "table-cell") && !Is(c, "covered-table-cell")) continue;
      const int64_t times = std::max<int64_t>(OdsAttr(c, "number-columns-repeated").as_llong(1), 1);
      LoadedCell cell;
      if (!Value(c, cell)) {
        column = std::min(column + times, kMaxColumns + 1);
        continue;
      }
      if (column + times > kMaxColumns) Oversized();
      for (int64_t i = 0; i < times; ++i) {
        cell.column = static_cast<int>(++column);
        CountCell(cells_);
        cells.push_back(cell);
      }
    }
    if (cells.empty()) {
      row_ = std::min(row_ + repeat, kMaxRows + 1);
      return;
    }
    // Cells beyond the sheet or too many copies are refused before any copy is made.
    if (row_ + repeat > kMaxRows) Oversized();
    if (cells_ + (repeat - 1) * static_cast<int64_t>(cells.size()) > kMaxLoadedCells)
      throw Exception(
          SafeFormat(QStringLiteral("Die Arbeitsmappe hat mehr als %d Zellen."), {int64_t{kMaxLoadedCells}}));
    cells_ += (repeat - 1) * static_cast<int64_t>(cells.size());
    for (int64_t i = 0; i < repeat; ++i) {
      ++row_;
      for (LoadedCell& cell : cells) {
        cell.row = static_cast<int>(row_);
        sheet_.cells.push_back(cell);
      }
    }
  }

  // False for a cell without value, formula or format of its own.
  bool Value(const pugi::xml_node& c, LoadedCell& cell) const {
    QString formula = Utf8(OdsAttr(c, "formula").value());
    if (!formula.isEmpty()) {
      const qsizetype colon = formula.indexOf(u':');
      if (colon > 0 && colon < formula.indexOf(u'=')) formula = formula.mid(colon + 1);  // "of:=..."
      if (formula.startsWith(u'=')) formula = formula.mid(1);
      cell.formula = formula;
    }
    const QLatin1StringView type(OdsAttr(c, "value-type").value());
    if (type == QLatin1StringView("float") || type == QLatin1StringView("percentage") ||
        type == QLatin1StringView("currency")) {
      bool ok = false;
      const double number = QByteArray(OdsAttr(c, "value").value()).trimmed().toDouble(&ok);
      if (!ok || !std::isfinite(number))
        Damaged(SafeFormat(QStringLiteral("Die Zelle in Zeile %d enthält keine gültige Zahl."), {int64_t{row_ + 1}}));
      cell.value = number;
    } else if (type == QLatin1StringView("boolean")) {
      cell.value = OdsAttr(c, "boolean-value").as_bool(false) ? 1.0 : 0.0;
    } else if (!type.isEmpty()) {
      // Texts, and dates and times as the file shows them.
      QStringList lines;
      for (pugi::xml_node p : c.children())
        if (Is(p, "p") || Is(p, "h")) {
          QString line;
          OdsParagraph(p, line);
          lines << line;
        }
      cell.value = lines.join(u'\n');
    }
    const auto format = styles_.cells.find(Utf8(OdsAttr(c, "style-name").value()));
    if (format != styles_.cells.end()) cell.format = format->second;
    return !cell.formula.isEmpty() || cell.value.isValid() || !cell.format.IsEmpty();
  }

  [[noreturn]] void Oversized() const {
    throw Exception(SafeFormat(QStringLiteral("Das Arbeitsblatt \"%s\" ist größer als %d Spalten und %d Zeilen."),
                               {sheet_.name, int64_t{kMaxColumns}, int64_t{kMaxRows}}));
  }

  const OdsStyles& styles_;
  LoadedSheet& sheet_;
  qint64& cells_;
  int64_t column_ = 0;
  int64_t row_ = 0;
};

}  // namespace sheet_file_reader

using namespace sheet_file_reader;  // NOLINT(google-build-using-namespace): this file's own helpers

ZipInput::ZipInput(const QString& file) {
  int error = 0;
  zip_ = zip_open(QFile::encodeName(file).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (zip_ == nullptr)
    throw Exception(error == ZIP_ER_NOZIP || error == ZIP_ER_INCONS
                        ? QStringLiteral("Die Datei ist keine Arbeitsmappe (kein Zip-Archiv) oder ist beschädigt.")
                        : QStringLiteral("Die Datei kann nicht gelesen werden."));
}

ZipInput::~ZipInput() {
  if (zip_ != nullptr) zip_discard(zip_);
}

std::optional<QByteArray> ZipInput::Read(const QString& name) {
  const QByteArray key = name.toUtf8();
  const zip_int64_t index = zip_name_locate(zip_, key.constData(), 0);
  if (index < 0) return std::nullopt;
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(zip_, static_cast<zip_uint64_t>(index), 0, &st) != 0 || (st.valid & ZIP_STAT_SIZE) == 0)
    Damaged(SafeFormat(QStringLiteral("%s kann nicht gelesen werden."), {name}));
  if (st.size > static_cast<zip_uint64_t>(kMaxEntryBytes))
    throw Exception(SafeFormat(QStringLiteral("%s ist größer als %d MB."), {name, int64_t{kMaxEntryBytes >> 20}}));
  zip_file_t* entry = zip_fopen_index(zip_, static_cast<zip_uint64_t>(index), 0);
  if (entry == nullptr) Damaged(SafeFormat(QStringLiteral("%s kann nicht entpackt werden."), {name}));
  QByteArray data(static_cast<qsizetype>(st.size), Qt::Uninitialized);
  zip_int64_t got = 0;
  while (got < static_cast<zip_int64_t>(st.size)) {
    const zip_int64_t n = zip_fread(entry, data.data() + got, st.size - static_cast<zip_uint64_t>(got));
    if (n <= 0) break;
    got += n;
  }
  // One byte more tells an entry longer than its directory says; the CRC is checked at the end.
  char extra = 0;
  const bool longer = got == static_cast<zip_int64_t>(st.size) && zip_fread(entry, &extra, 1) != 0;
  zip_fclose(entry);
  if (got != static_cast<zip_int64_t>(st.size) || longer)
    Damaged(SafeFormat(QStringLiteral("%s kann nicht entpackt werden."), {name}));
  return data;
}

void ReadXlsxBook(const QString& file, LoadedBook& book) {
  ZipInput zip(file);
  const Relations package = ReadRelations(zip, QStringLiteral("_rels/.rels"), QString());
  QString book_path = package.by_type.count(QStringLiteral("officeDocument")) != 0
                          ? package.by_type.at(QStringLiteral("officeDocument"))
                          : QStringLiteral("xl/workbook.xml");
  const std::optional<QByteArray> book_bytes = zip.Read(book_path);
  if (!book_bytes) throw Exception(QStringLiteral("Die Datei ist keine Excel-Arbeitsmappe (.xlsx)."));
  const pugi::xml_document book_doc = Parse(*book_bytes, book_path);
  const pugi::xml_node workbook = Child(book_doc, "workbook");
  if (!workbook) throw Exception(QStringLiteral("Die Datei ist keine Excel-Arbeitsmappe (.xlsx)."));
  const QString folder = book_path.left(book_path.lastIndexOf(u'/') + 1);
  const Relations rels = ReadRelations(
      zip, folder + QStringLiteral("_rels/") + book_path.mid(folder.size()) + QStringLiteral(".rels"), folder);

  QStringList strings;
  if (rels.by_type.count(QStringLiteral("sharedStrings")) != 0) {
    const QString path = rels.by_type.at(QStringLiteral("sharedStrings"));
    if (const std::optional<QByteArray> bytes = zip.Read(path)) {
      const pugi::xml_document doc = Parse(*bytes, path);
      for (pugi::xml_node si : Child(doc, "sst").children())
        if (Is(si, "si")) strings << XlsxText(si);
    }
  }
  const XlsxStyles styles = ReadXlsxStyles(
      zip, rels.by_type.count(QStringLiteral("styles")) != 0 ? rels.by_type.at(QStringLiteral("styles")) : QString(),
      book);

  qint64 cells = 0;
  for (pugi::xml_node s : Child(workbook, "sheets").children()) {
    if (!Is(s, "sheet")) continue;
    if (book.sheets.size() >= static_cast<size_t>(MemorySheetDriver::kMaxSheets))
      throw Exception(SafeFormat(QStringLiteral("Die Arbeitsmappe hat mehr als %d Arbeitsblätter."),
                                 {int64_t{MemorySheetDriver::kMaxSheets}}));
    LoadedSheet sheet;
    sheet.name = Utf8(Attr(s, "name").value());
    const auto target = rels.by_id.find(Utf8(Attr(s, "id", true).value()));
    if (target == rels.by_id.end()) Damaged(SafeFormat(QStringLiteral("Das Arbeitsblatt \"%s\" fehlt."), {sheet.name}));
    ReadXlsxSheet(zip, target->second, styles, strings, sheet, cells);
    book.sheets.push_back(std::move(sheet));
  }
}

void ReadOdsBook(const QString& file, LoadedBook& book) {
  ZipInput zip(file);
  if (const std::optional<QByteArray> mime = zip.Read(QStringLiteral("mimetype"));
      mime && mime->trimmed() != kOdsMimeType)
    throw Exception(QStringLiteral("Die Datei ist keine OpenDocument-Tabelle (.ods)."));
  const std::optional<QByteArray> content = zip.Read(QStringLiteral("content.xml"));
  if (!content) throw Exception(QStringLiteral("Die Datei ist keine OpenDocument-Tabelle (.ods)."));
  const pugi::xml_document doc = Parse(*content, QStringLiteral("content.xml"));
  const pugi::xml_node root = Child(doc, "document-content");
  const pugi::xml_node spreadsheet = Child(Child(root, "body"), "spreadsheet");
  if (!spreadsheet) throw Exception(QStringLiteral("Die Datei ist keine OpenDocument-Tabelle (.ods)."));
  const OdsStyles styles = ReadOdsStyles(Child(root, "automatic-styles"), book);
  qint64 cells = 0;
  for (pugi::xml_node table : spreadsheet.children()) {
    if (!Is(table, "table")) continue;
    if (book.sheets.size() >= static_cast<size_t>(MemorySheetDriver::kMaxSheets))
      throw Exception(SafeFormat(QStringLiteral("Die Arbeitsmappe hat mehr als %d Arbeitsblätter."),
                                 {int64_t{MemorySheetDriver::kMaxSheets}}));
    LoadedSheet sheet;
    sheet.name = Utf8(OdsAttr(table, "name").value());
    OdsTableReader(styles, sheet, cells).Read(table);
    book.sheets.push_back(std::move(sheet));
  }
}

}  // namespace output::internal
