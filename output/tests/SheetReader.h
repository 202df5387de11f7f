// Reads back what the spreadsheet drivers wrote, independently of them: one sheet (the first unless
// asked) of an .xlsx (shared and inline strings, numbers, formulas, and through the style index the
// number format, bold, italic, underline, strike-out, wrapping and alignment) or of an .ods (values,
// repeated cells and rows, <text:s/> blanks, several paragraphs, and the same formats through the cell
// or column style), keyed by "A1" style addresses; the column widths; and the names of all sheets.
// Tests only.
#pragma once

#include <map>
#include <optional>
#include <string>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <zip.h>
#include <pugixml.hpp>

namespace sheet_reader {

using namespace Qt::StringLiterals;

// Turns a finished workbook file into plain values that tests can compare, with libzip for the
// container and pugixml for the parts. ReadXlsx and ReadOds fetch their parts through ZipEntry,
// build lookup tables of the formats first, then walk the rows and let TakeFormat copy the format
// a cell refers to onto it. Cell therefore does double duty: as the cell itself and as the carrier
// of a font's or style's members in those tables. Nothing is shared between calls, and each
// ZipEntry call opens the zip anew. Missing parts give an empty or partly filled Sheet instead of
// an error, so a test has to check the content it expects.
struct Cell {
  enum Kind { kEmpty, kNumber, kString, kFormula } kind = kEmpty;
  double number = 0;
  QString text;    // strings; the formula without "="
  QString format;  // number format code (.xlsx) or data style name (.ods); "" when none
  bool bold = false, italic = false, strike = false, wrap = false;
  QString underline;  // "" none, "single", "double", ...
  QString align;      // "" none, "left", "right", "center"
};

struct Sheet {
  // Sorted as text, so "A10" comes before "A2"; iterating does not follow the sheet's order.
  std::map<QString, Cell> cells;  // "A1" ...
  std::map<int, double> widths;   // column from 1 -> width: characters (.xlsx) or mm (.ods)
  QString name;
  // Filled by the reader's first ZipEntry call, so it is there even when the sheet itself could
  // not be read.
  QStringList entries;  // the zip's entry names in order
  // An address that was not stored gives a default Cell of kind kEmpty. The lookup uses find, so
  // asking for a cell does not add it to the map.
  [[nodiscard]] Cell At(const QString& ref) const {
    const auto it = cells.find(ref);
    return it == cells.end() ? Cell{} : it->second;
  }
  [[nodiscard]] bool HasFormula() const {
    for (const auto& [ref, cell] : cells)
      if (cell.kind == Cell::kFormula) return true;
    return false;
  }
};

// Base 26 without a zero digit, hence the "column - 1" in both steps. 28 gives remainder 1, "B",
// and carries 1, which gives "A": "AB". 26 gives remainder 25, "Z", and carries 0: "Z". Zero or a
// negative column gives an empty name.
inline QString ColumnName(int column) {  // 1-based
  QString name;
  while (column > 0) {
    const int rem = (column - 1) % 26;
    name.prepend(QChar(u'A' + rem));
    column = (column - 1) / 26;
  }
  return name;
}

inline QString Ref(int column, int row) { return ColumnName(column) + QString::number(row); }

// The entry's bytes; nullopt when the zip or the entry is missing.
inline std::optional<QByteArray> ZipEntry(const QString& file, const char* name, QStringList* names = nullptr,
                                          bool* stored = nullptr) {
  int error = 0;
  zip_t* zip = zip_open(file.toLocal8Bit().constData(), ZIP_RDONLY, &error);
  if (zip == nullptr) return std::nullopt;
  // The names are collected before the entry is looked up, so the caller gets the full list even
  // if the entry is missing. When the zip cannot be opened, the list is left untouched.
  if (names) {
    names->clear();
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i)
      *names << QString::fromUtf8(zip_get_name(zip, static_cast<zip_uint64_t>(i), 0));
  }
  zip_stat_t st;
  std::optional<QByteArray> out;
  if (zip_stat(zip, name, 0, &st) == 0) {
    // Set only when the entry exists; otherwise the caller's value stays as it was.
    if (stored) *stored = st.comp_method == ZIP_CM_STORE;
    zip_file_t* f = zip_fopen(zip, name, 0);
    if (f != nullptr) {
      QByteArray data(static_cast<qsizetype>(st.size), '\0');
      // A short read or an error (-1) differs from the expected size and leaves the result at
      // nullopt, so half an entry is never returned.
      if (zip_fread(f, data.data(), st.size) == static_cast<zip_int64_t>(st.size)) out = data;
      zip_fclose(f);
    }
  }
  zip_close(zip);
  return out;
}

// pugixml returns an empty string, not null, for a missing node or attribute, so the chained
// lookups below need no checks of their own and end in an empty QString.
inline QString Utf8(const char* s) { return QString::fromUtf8(s); }

// The format's escape of characters XML cannot carry: "_x0001_" is U+0001.
inline QString XlsxUnescape(const QString& text) {
  QString out;
  for (qsizetype i = 0; i < text.size(); ++i) {
    bool ok = false;
    // The escape is seven characters long: the digits are at i + 2 to i + 5 and the closing
    // underscore at i + 6, which must still lie inside the text.
    if (text[i] == u'_' && i + 6 < text.size() && text[i + 1] == u'x' && text[i + 6] == u'_') {
      const ushort code = text.mid(i + 2, 4).toUShort(&ok, 16);
      if (ok) {
        out += QChar(code);
        // With the loop's own step this passes all seven characters, and what was decoded is not
        // looked at again: "_x005F_x0001_" becomes the literal text "_x0001_", because the "x"
        // after the first escape has no underscore left before it.
        i += 6;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// The format's members of a cell: from the cell format (.xlsx) or cell style (.ods) that carries them.
inline void TakeFormat(Cell& cell, const Cell& format) {
  // Kind, number and text are left alone, so the format can be applied after the value is set. A
  // new format member of Cell must be copied here too, or both readers lose it.
  cell.format = format.format;
  cell.bold = format.bold;
  cell.italic = format.italic;
  cell.strike = format.strike;
  cell.underline = format.underline;
  cell.align = format.align;
  cell.wrap = format.wrap;
}

// The sheets' names in their order, from the workbook of either format.
inline QStringList SheetNames(const QString& file) {
  QStringList names;
  pugi::xml_document doc;
  // The .xlsx workbook part is tried first; a file with neither part gives an empty list.
  if (const auto book = ZipEntry(file, "xl/workbook.xml")) {
    doc.load_buffer(book->constData(), book->size());
    for (pugi::xml_node s : doc.child("workbook").child("sheets").children("sheet"))
      names << Utf8(s.attribute("name").value());
  } else if (const auto content = ZipEntry(file, "content.xml")) {
    doc.load_buffer(content->constData(), content->size());
    for (pugi::xml_node t :
         doc.child("office:document-content").child("office:body").child("office:spreadsheet").children("table:table"))
      names << Utf8(t.attribute("table:name").value());
  }
  return names;
}

inline Sheet ReadXlsx(const QString& file, int index = 0) {
  Sheet sheet;
  const auto book_xml = ZipEntry(file, "xl/workbook.xml", &sheet.entries);
  const auto rels_xml = ZipEntry(file, "xl/_rels/workbook.xml.rels");
  const auto styles_xml = ZipEntry(file, "xl/styles.xml");
  const auto shared_xml = ZipEntry(file, "xl/sharedStrings.xml");
  // Shared strings are not required: a workbook without them can still hold numbers, formulas and
  // inline strings.
  if (!styles_xml || !book_xml || !rels_xml) return sheet;
  pugi::xml_document book, rels, styles, shared, doc;
  book.load_buffer(book_xml->constData(), book_xml->size());
  rels.load_buffer(rels_xml->constData(), rels_xml->size());
  pugi::xml_node entry = book.child("workbook").child("sheets").child("sheet");
  // An index past the last sheet ends in a null node; its name and relationship are then empty, no
  // sheet part is found, and the sheet comes back without cells.
  for (int i = 0; i < index && entry; ++i) entry = entry.next_sibling("sheet");
  sheet.name = Utf8(entry.attribute("name").value());
  // The sheet's part is found through its relationship id, not by guessing from its position. The
  // target is taken as relative to "xl/": "worksheets/sheet1.xml" becomes
  // "xl/worksheets/sheet1.xml".
  const pugi::xml_node rel =
      rels.child("Relationships").find_child_by_attribute("Relationship", "Id", entry.attribute("r:id").value());
  const auto sheet_xml = ZipEntry(file, ("xl/" + std::string(rel.attribute("Target").value())).c_str());
  if (!sheet_xml) return sheet;
  styles.load_buffer(styles_xml->constData(), styles_xml->size());
  // Built-in formats have ids but no numFmt element, so these two are given here: 0 is the general
  // format, shown as "", and 49 is text.
  std::map<int, QString> formats = {{0, QString()}, {49, QStringLiteral("@")}};
  for (pugi::xml_node f : styles.child("styleSheet").child("numFmts").children("numFmt"))
    formats[f.attribute("numFmtId").as_int()] = Utf8(f.attribute("formatCode").value());
  // Kept in file order, because an xf refers to its font by position.
  std::vector<Cell> fonts;  // the font's members of a cell
  for (pugi::xml_node f : styles.child("styleSheet").child("fonts").children("font")) {
    Cell font;
    // The presence of the element counts; its val attribute is not looked at. The same goes for
    // italic and strike-out.
    font.bold = static_cast<bool>(f.child("b"));
    font.italic = static_cast<bool>(f.child("i"));
    font.strike = static_cast<bool>(f.child("strike"));
    // A <u> without val means a single underline.
    if (f.child("u"))
      font.underline = f.child("u").attribute("val") ? Utf8(f.child("u").attribute("val").value()) : u"single"_s;
    fonts.push_back(font);
  }
  std::vector<Cell> xfs;  // the format's members of a cell
  for (pugi::xml_node xf : styles.child("styleSheet").child("cellXfs").children("xf")) {
    const auto font = static_cast<size_t>(xf.attribute("fontId").as_int());
    // A font index out of range, also a negative one after the cast, gives a plain Cell instead of
    // reading past the vector.
    Cell format = font < fonts.size() ? fonts[font] : Cell{};
    // An id that is not in the table yields "".
    format.format = formats[xf.attribute("numFmtId").as_int()];
    format.align = Utf8(xf.child("alignment").attribute("horizontal").value());
    format.wrap = xf.child("alignment").attribute("wrapText").as_bool();
    xfs.push_back(format);
  }
  QStringList strings;
  if (shared_xml) {
    shared.load_buffer(shared_xml->constData(), shared_xml->size(), pugi::parse_default | pugi::parse_ws_pcdata);
    // One string is added per <si>, even when it has no <t> of its own, because cells refer to
    // these strings by position and a skipped entry would shift all later ones.
    for (pugi::xml_node si : shared.child("sst").children("si"))
      strings << XlsxUnescape(Utf8(si.child("t").text().get()));
  }
  // Texts of blanks only are texts (xml:space="preserve").
  doc.load_buffer(sheet_xml->constData(), sheet_xml->size(), pugi::parse_default | pugi::parse_ws_pcdata);
  // One <col> covers a range: min 2 and max 4 set the widths of columns 2, 3 and 4.
  for (pugi::xml_node col : doc.child("worksheet").child("cols").children("col"))
    for (int c = col.attribute("min").as_int(); c <= col.attribute("max").as_int(); ++c)
      sheet.widths[c] = col.attribute("width").as_double();
  for (pugi::xml_node row : doc.child("worksheet").child("sheetData").children("row")) {
    for (pugi::xml_node c : row.children("c")) {
      Cell cell;
      const QString type = Utf8(c.attribute("t").value());
      // Tested before the type, since a formula cell may also carry a cached result in <v>; that
      // result is not read.
      if (c.child("f")) {
        cell.kind = Cell::kFormula;
        cell.text = Utf8(c.child("f").text().get());
      } else if (type == u"inlineStr") {
        cell.kind = Cell::kString;
        cell.text = XlsxUnescape(Utf8(c.child("is").child("t").text().get()));
      } else if (type == u"s") {
        cell.kind = Cell::kString;
        // value() returns an empty string for an index outside the list.
        cell.text = strings.value(c.child("v").text().as_int());
      } else if (c.child("v")) {
        // Types without a branch of their own end up here as well: a boolean true with <v>1</v> is
        // read as the number 1.
        cell.kind = Cell::kNumber;
        cell.number = c.child("v").text().as_double();
      }
      // A cell without "s" reads as 0 and takes the first cell format, which is the format's
      // default.
      const auto s = static_cast<size_t>(c.attribute("s").as_int());
      if (s < xfs.size()) TakeFormat(cell, xfs[s]);
      // Cells that have only a format are stored too, with kind kEmpty; ReadOds leaves such cells
      // out.
      sheet.cells[Utf8(c.attribute("r").value())] = cell;
    }
  }
  return sheet;
}

// The text of a <text:p>, <text:s/> as blanks.
inline QString OdsParagraph(pugi::xml_node p) {
  QString out;
  for (pugi::xml_node n : p.children()) {
    if (n.type() == pugi::node_pcdata) {
      out += Utf8(n.value());
    } else if (QLatin1StringView(n.name()) == QLatin1StringView("text:s")) {
      // Without text:c the element stands for one blank; with text:c="3" it gives three.
      out += QString(n.attribute("text:c").as_int(1), u' ');
    } else if (QLatin1StringView(n.name()) == QLatin1StringView("text:tab")) {
      out += u'\t';
    } else {
      // Spans, links and other nested elements contribute the text inside them, to any depth;
      // their formats are not read.
      out += OdsParagraph(n);
    }
  }
  return out;
}

inline Sheet ReadOds(const QString& file, int index = 0) {
  Sheet sheet;
  const auto content = ZipEntry(file, "content.xml", &sheet.entries);
  if (!content) return sheet;
  pugi::xml_document doc;
  doc.load_buffer(content->constData(), content->size());
  pugi::xml_node root = doc.child("office:document-content");
  std::map<QString, Cell> cell_styles;  // the style's members of a cell
  std::map<QString, double> column_widths;
  // Cell and column styles go through the same loop and are kept by name alone, so a name used by
  // two style families would keep only the later one.
  for (pugi::xml_node s : root.child("office:automatic-styles").children("style:style")) {
    const QString name = Utf8(s.attribute("style:name").value());
    const pugi::xml_node text = s.child("style:text-properties");
    Cell style;
    style.bold = QLatin1StringView(text.attribute("fo:font-weight").value()) == QLatin1StringView("bold");
    style.italic = QLatin1StringView(text.attribute("fo:font-style").value()) == QLatin1StringView("italic");
    style.strike =
        text.attribute("style:text-line-through-style") &&
        QLatin1StringView(text.attribute("style:text-line-through-style").value()) != QLatin1StringView("none");
    if (text.attribute("style:text-underline-style") &&
        QLatin1StringView(text.attribute("style:text-underline-style").value()) != QLatin1StringView("none"))
      style.underline =
          QLatin1StringView(text.attribute("style:text-underline-type").value()) == QLatin1StringView("double")
              ? u"double"_s
              : u"single"_s;
    const QString align = Utf8(s.child("style:paragraph-properties").attribute("fo:text-align").value());
    // Maps the direction-neutral words to those of the .xlsx, so that tests can expect the same
    // value from both formats; "center" passes through.
    style.align = align == u"start" ? u"left"_s : align == u"end" ? u"right"_s : align;
    style.wrap = QLatin1StringView(s.child("style:table-cell-properties").attribute("fo:wrap-option").value()) ==
                 QLatin1StringView("wrap");
    style.format = Utf8(s.attribute("style:data-style-name").value());
    cell_styles[name] = style;
    const QString width = Utf8(s.child("style:table-column-properties").attribute("style:column-width").value());
    // Only millimetres are understood: "30mm" gives 30. A width in another unit is not recorded,
    // and its columns have no entry in Sheet::widths.
    if (width.endsWith(u"mm")) column_widths[name] = width.chopped(2).toDouble();
  }
  pugi::xml_node table = root.child("office:body").child("office:spreadsheet").child("table:table");
  for (int i = 0; i < index && table; ++i) table = table.next_sibling("table:table");
  sheet.name = Utf8(table.attribute("table:name").value());
  // The default cell style of each column, with column 1 at index 0.
  std::vector<QString> column_defaults;
  for (pugi::xml_node col : table.children()) {
    // Columns, also the title column.
    for (pugi::xml_node c =
             QLatin1StringView(col.name()) == QLatin1StringView("table:table-header-columns") ? col.first_child() : col;
         c && QLatin1StringView(c.name()) == QLatin1StringView("table:table-column");
         c = c == col ? pugi::xml_node() : c.next_sibling()) {
      const int repeat = c.attribute("table:number-columns-repeated").as_int(1);
      for (int i = 0; i < repeat; ++i) {
        column_defaults.push_back(Utf8(c.attribute("table:default-cell-style-name").value()));
        const auto width = column_widths.find(Utf8(c.attribute("table:style-name").value()));
        // The column was just pushed, so the size of the vector is its number counted from 1.
        if (width != column_widths.end()) sheet.widths[static_cast<int>(column_defaults.size())] = width->second;
      }
    }
  }
  int r = 0;
  for (pugi::xml_node row : table.children("table:table-row")) {
    const int rows = row.attribute("table:number-rows-repeated").as_int(1);
    for (int rr = 0; rr < rows; ++rr) {
      // Counted for each repetition, also of empty rows, so that the rows below keep their true
      // numbers.
      ++r;
      int c = 0;
      for (pugi::xml_node cell_node : row.children("table:table-cell")) {
        const int repeat = cell_node.attribute("table:number-columns-repeated").as_int(1);
        for (int i = 0; i < repeat; ++i) {
          ++c;
          Cell cell;
          const QString type = Utf8(cell_node.attribute("office:value-type").value());
          if (cell_node.attribute("table:formula")) {
            cell.kind = Cell::kFormula;
            cell.text = Utf8(cell_node.attribute("table:formula").value());
          } else if (type == u"float" || type == u"currency" || type == u"percentage") {
            cell.kind = Cell::kNumber;
            cell.number = cell_node.attribute("office:value").as_double();
          } else if (type == u"string") {
            cell.kind = Cell::kString;
            QStringList lines;
            // Each paragraph is one line of the cell, so "eine Zeile" and "und noch eine" come
            // back joined by a line feed.
            for (pugi::xml_node p : cell_node.children("text:p")) lines << OdsParagraph(p);
            cell.text = lines.join(u'\n');
          }
          // Skipped only after c was advanced: a blank cell repeated three times stores nothing,
          // yet the cell after it is correctly "D".
          if (cell.kind == Cell::kEmpty) continue;
          QString style = Utf8(cell_node.attribute("table:style-name").value());
          // A cell without a style of its own takes its column's default; the bounds test covers
          // rows that are wider than the declared columns.
          if (style.isEmpty() && c - 1 < static_cast<int>(column_defaults.size()))
            style = column_defaults[static_cast<size_t>(c - 1)];
          // An unknown or empty style name creates a plain entry in the map, so the cell simply
          // gets no format.
          TakeFormat(cell, cell_styles[style]);
          sheet.cells[Ref(c, r)] = cell;
        }
      }
    }
  }
  return sheet;
}

}  // namespace sheet_reader
