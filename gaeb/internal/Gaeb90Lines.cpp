#include "gaeb/internal/Gaeb90Lines.h"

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
  if (filer_ == nullptr) return;
  QByteArray bytes = StrToOemStr(record);
  for (char& c : bytes) {
    if (static_cast<unsigned char>(c) < 32 && c != '\t') c = ' ';
  }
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
