#include "gaeb/internal/Gaeb90Lines.h"

#include <algorithm>

#include "foundation/FileText.h"
#include "foundation/Utils.StrFct.h"
#include "foundation/Utils.TextDev.h"
#include "gaeb/LangDevTexts.h"
#include "gaeb/internal/Gaeb90Fields.h"

namespace gaeb::internal {

namespace {

constexpr int kDataEnd = 74;      // last column before the record number
constexpr int kNumberDigits = 6;  // columns 75-80

// A record's text (without control characters) in the DOS code page: characters it lacks become
// "?", those it writes below 32 (such as "§") blanks, so that no byte of a record is a control byte.
QByteArray RecordBytes(QStringView text) {
  QByteArray bytes = StrToOemStr(text);
  for (char& c : bytes)
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  return bytes;
}

// The part of a record a message names: a text line (type 26) from column 6, after its complement
// number and marker; any other record from column 3, after its type.
QString NamedPart(QStringView record) { return record.mid(record.startsWith(u"26") ? 5 : 2).trimmed().toString(); }

}  // namespace

void Gaeb90LineWriter::Write(QStringView record) {
  ++count_;
  QString text = record.toString();
  // The text of the record (without its type) as it was given and as it is written, for the writer
  // to name.
  if (FixGaeb90RecordChars(text)) foundation::FixedTextLog::Note(NamedPart(text));
  QByteArray bytes = RecordBytes(text);
  if (const QString written = OemStrToStr(bytes); written != text)
    foundation::FixedTextLog::NoteRecoded(NamedPart(text), NamedPart(written));
  if (filer_ == nullptr) return;
  if (bytes.size() < kDataEnd) bytes.append(kDataEnd - bytes.size(), ' ');
  bytes += PadLeftZerosAnsi(QByteArray::number(static_cast<qlonglong>(count_)), kNumberDigits);
  filer_->WriteLn(bytes);
}

bool FixGaeb90RecordChars(QString& text) {
  // A record is one line of fixed columns: line breaks and tabs are blanks there too.
  return foundation::FixLineText(text);
}

QString Gaeb90CarriedText(const QString& text) {
  QString fixed = text;
  FixGaeb90RecordChars(fixed);
  return OemStrToStr(RecordBytes(fixed));
}

void Gaeb90LineWriter::Write(const Gaeb90RecordBuilder& record) { Write(record.Text()); }

Gaeb90LineReader::Gaeb90LineReader(TTextFiler& filer, bool ansi) : filer_(filer), ansi_(ansi) {
  filer_.SetMaxLineBytes(kGaeb90MaxLineBytes);
}

std::optional<QString> Gaeb90LineReader::Next() {
  if (filer_.Eof()) return std::nullopt;
  const AnsiString bytes = filer_.ReadLn();
  // A read-only filer learns of the end only by a read that finds nothing: that is no line.
  if (bytes.isEmpty() && filer_.Eof()) return std::nullopt;
  ++count_;
  return ansi_ ? AnsiStrToStr(bytes) : OemStrToStr(bytes);
}

bool BoundedLines::Add(QString line) {
  const qsizetype joined = (count_ == 0 ? 0 : 2) + line.size();
  ++count_;
  length_ += joined;
  if (length_ > kept_ + joined || kept_ + joined > bound_) return false;
  kept_ += joined;
  lines_ << std::move(line);
  return true;
}

QString BoundedLines::Text() const { return lines_.join(u"\r\n"); }

void BoundedLines::Clear() {
  lines_.clear();
  count_ = 0;
  length_ = 0;
  kept_ = 0;
}

namespace {

// A record number as the writer writes it: six digits at least.
QString RecordNumberText(int64_t number) { return PadLeftZeros(QString::number(number), kNumberDigits); }

}  // namespace

std::optional<Gaeb90Damage> Gaeb90DamageCheck::Take(int64_t line_no, QStringView line, uint8_t controls) {
  if ((controls & TTextFiler::kZeroByte) != 0) return Gaeb90Damage{line_no, LangGAEB::sREASON_ZERO_BYTES()};
  if (!bid_) return std::nullopt;
  if ((controls & TTextFiler::kOtherControl) != 0) return Gaeb90Damage{line_no, LangGAEB::sREASON_CONTROL_CHARACTERS()};
  qsizetype size = line.size();
  while (size > 0 && line[size - 1] == u' ') --size;
  const QStringView text = line.first(size);
  const bool end_mark = (controls & TTextFiler::kEndOfFileMark) != 0;
  if (text.isEmpty()) {  // the readers pass over it
    if (end_mark && end_mark_ == 0) end_mark_ = line_no;
    if (next_number_ > 0 && blank_line_ == 0) {
      blank_line_ = line_no;
      blank_number_ = next_number_;
    }
    return std::nullopt;
  }
  // A record after them: they were no end.
  if (end_mark_ > 0) return Gaeb90Damage{end_mark_, LangGAEB::sREASON_CONTROL_CHARACTERS()};
  if (blank_line_ > 0)
    return Gaeb90Damage{blank_line_, LangGAEB::sREASON_RECORD_CUT_1s({RecordNumberText(blank_number_)})};
  if (end_mark) end_mark_ = line_no;
  if (first_) {
    first_ = false;
    const QStringView number = text.size() >= kDataEnd + kNumberDigits ? text.mid(kDataEnd) : QStringView();
    const bool numbered = !number.isEmpty() && number.size() <= 9 &&
                          std::all_of(number.begin(), number.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (numbered) next_number_ = number.toLongLong() + 1;
    return std::nullopt;
  }
  if (next_number_ == 0) return std::nullopt;
  const QString expected = RecordNumberText(next_number_);
  if (text.size() >= kDataEnd + expected.size() && text.endsWith(expected)) {
    ++next_number_;
    return std::nullopt;
  }
  if (text.size() < kDataEnd + expected.size())
    return Gaeb90Damage{line_no, LangGAEB::sREASON_RECORD_CUT_1s({expected})};
  return Gaeb90Damage{line_no, LangGAEB::sREASON_RECORD_NUMBER_JUMP_2ss(
                                   {RecordNumberText(next_number_ - 1), text.last(expected.size()).toString()})};
}

}  // namespace gaeb::internal
