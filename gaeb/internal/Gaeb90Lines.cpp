#include "gaeb/internal/Gaeb90Lines.h"

#include "foundation/FileText.h"
#include "foundation/Utils.StrFct.h"
#include "foundation/Utils.TextDev.h"
#include "gaeb/internal/Gaeb90Fields.h"

namespace gaeb::internal {

namespace {

constexpr int kDataEnd = 74;      // last column before the record number
constexpr int kNumberDigits = 6;  // columns 75-80

}  // namespace

void Gaeb90LineWriter::Write(QStringView record) {
  ++count_;
  // Control characters (line breaks included: a record is one line) and the noncharacters become
  // blanks; so do characters that the DOS code page writes below 32.
  QString text = record.toString();
  bool fixed = false;
  for (QChar& ch : text) {
    const char16_t c = ch.unicode();
    if ((c < 0x20 && c != u'\t') || c == 0xFFFE || c == 0xFFFF) {
      ch = u' ';
      fixed = true;
    }
  }
  QByteArray bytes = StrToOemStr(text);
  for (char& c : bytes) {
    if (static_cast<unsigned char>(c) < 32 && c != '\t') {
      c = ' ';
      fixed = true;
    }
  }
  // The text of the record (without its type) as it was written, for the writer to name.
  if (fixed) foundation::FixedTextLog::Note(OemStrToStr(bytes.mid(2)).trimmed());
  if (filer_ == nullptr) return;
  if (bytes.size() < kDataEnd) bytes.append(kDataEnd - bytes.size(), ' ');
  bytes += PadLeftZerosAnsi(QByteArray::number(static_cast<qlonglong>(count_)), kNumberDigits);
  filer_->WriteLn(bytes);
}

void Gaeb90LineWriter::Write(const Gaeb90RecordBuilder& record) { Write(record.Text()); }

std::optional<QString> Gaeb90LineReader::Next() {
  if (filer_.Eof()) return std::nullopt;
  const AnsiString bytes = filer_.ReadLn();
  // A read-only filer learns of the end only by a read that finds nothing: that is no line.
  if (bytes.isEmpty() && filer_.Eof()) return std::nullopt;
  ++count_;
  return ansi_ ? AnsiStrToStr(bytes) : OemStrToStr(bytes);
}

}  // namespace gaeb::internal
