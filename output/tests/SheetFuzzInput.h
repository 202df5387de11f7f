// The inputs of the spreadsheet readers' fuzz target as workbook files, for the target and for the
// tests that keep its findings. An input is a zip as it stands, or parts in plain text: each part a
// line "@@ <name>" followed by its bytes up to the next such line, packed uncompressed, so that changes
// of the fuzzer reach the XML and not only the compressed bytes. An input naming "content.xml" is
// read as .ods, any other as .xlsx.
#pragma once

#include <vector>

#include <QByteArray>
#include <QFile>
#include <QString>

#include <zip.h>

namespace sheet_fuzz_input {

// The driver that reads the input: "OpenCalc" for an .ods, "Excel" for an .xlsx.
inline QString Driver(const QByteArray& input) {
  return input.contains("content.xml") ? QStringLiteral("OpenCalc") : QStringLiteral("Excel");
}

// Writes the input as a file; false when it cannot be written.
inline bool Write(const QByteArray& input, const QString& file) {
  if (input.startsWith("PK")) {
    QFile out(file);
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(input) == input.size();
  }
  int error = 0;
  zip_t* zip = zip_open(QFile::encodeName(file).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (zip == nullptr) return false;
  std::vector<QByteArray> parts;  // alive until the zip is written
  qsizetype at = input.startsWith("@@ ") ? 0 : input.indexOf("\n@@ ");
  while (at >= 0) {
    const qsizetype name_start = at + (input[at] == '\n' ? 4 : 3);
    const qsizetype name_end = input.indexOf('\n', name_start);
    if (name_end < 0) break;
    const qsizetype next = input.indexOf("\n@@ ", name_end);
    const QByteArray name = input.mid(name_start, name_end - name_start);
    parts.push_back(input.mid(name_end + 1, next < 0 ? -1 : next - name_end - 1));
    zip_source_t* source =
        zip_source_buffer(zip, parts.back().constData(), static_cast<zip_uint64_t>(parts.back().size()), 0);
    const zip_int64_t index = source != nullptr ? zip_file_add(zip, name.constData(), source, ZIP_FL_OVERWRITE) : -1;
    if (index < 0) {
      zip_source_free(source);
    } else {
      zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    at = next;
  }
  if (zip_close(zip) != 0) {
    zip_discard(zip);
    return false;
  }
  return true;
}

}  // namespace sheet_fuzz_input
