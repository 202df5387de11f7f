// The lines of a GAEB 90 file: records written in the DOS code page (the program's fixed cp858 table),
// padded to column 74, numbered in columns 75-80 and ended with CR LF; lines read with any of the usual
// breaks, control bytes as blanks, decoded from the DOS or, on request, the ANSI code page.
#pragma once

#include <cstdint>
#include <optional>

#include <QString>
#include <QStringList>
#include <QStringView>

class TTextFiler;

namespace gaeb::internal {

class Gaeb90RecordBuilder;

class Gaeb90LineWriter {
 public:
  // `filer` is borrowed and open for writing; with nullptr records are only counted (a test run that
  // touches no file).
  explicit Gaeb90LineWriter(TTextFiler* filer) : filer_(filer) {}
  Gaeb90LineWriter(const Gaeb90LineWriter&) = delete;
  Gaeb90LineWriter& operator=(const Gaeb90LineWriter&) = delete;

  // Counts the record, converts it to the DOS code page (characters it lacks become "?"), pads it with
  // blanks to 74 characters, appends the record number ("0"-padded to 6 digits, more after 999999) and
  // writes it with CR LF. A longer record is written whole and the number follows it. Control
  // characters, tabs included, DEL and the noncharacters U+FFFE, U+FFFF become blanks
  // (FixGaeb90RecordChars), so that no value can break a record in two or shift its columns; the
  // record's text is then noted in the thread's foundation::FixedTextLog. A record the code page
  // cannot carry as given (a character it lacks, or one it writes as a control byte, which becomes a
  // blank too) is noted there with what the file holds (FixedTextLog::NoteRecoded).
  void Write(QStringView record);
  void Write(const Gaeb90RecordBuilder& record);

  // Records counted so far; the number of the last one written.
  [[nodiscard]] int64_t Count() const { return count_; }

 private:
  TTextFiler* const filer_;
  int64_t count_ = 0;
};

// Replaces in place the characters no record may carry by blanks: control characters (tab and line
// breaks included), DEL, U+FFFE and U+FFFF. True when anything was replaced.
bool FixGaeb90RecordChars(QString& text);
// `text` as a record of the file holds it (what the line writer makes of it): FixGaeb90RecordChars,
// then each character the DOS code page lacks as "?" and each it writes below 32 as a blank.
[[nodiscard]] QString Gaeb90CarriedText(const QString& text);

// The most of a line the reader keeps. A record has 80 columns (a few more with a long record number)
// and is read by its columns; a longer line, up to a whole file without a line break, is read past
// beyond this, never held (TTextFiler::LastLineLength gives its length).
inline constexpr int64_t kGaeb90MaxLineBytes = 1024;

class Gaeb90LineReader {
 public:
  // `filer` is borrowed and open for reading; its lines are bound to kGaeb90MaxLineBytes. `ansi`
  // decodes the lines from the ANSI code page (1252) instead of the DOS one.
  Gaeb90LineReader(TTextFiler& filer, bool ansi);
  Gaeb90LineReader(const Gaeb90LineReader&) = delete;
  Gaeb90LineReader& operator=(const Gaeb90LineReader&) = delete;

  // The next line without its break, or nothing at the end of the file. Raises what the filer raises.
  [[nodiscard]] std::optional<QString> Next();

  // Lines read so far.
  [[nodiscard]] int64_t Count() const { return count_; }

 private:
  TTextFiler& filer_;
  const bool ansi_;
  int64_t count_ = 0;
};

// The lines of one text, read record by record and joined by CR LF, up to `bound` characters: from
// the first line that would pass it on, the lines are only counted, so that a text of millions of
// records takes no more than the bound.
class BoundedLines {
 public:
  explicit BoundedLines(qsizetype bound) : bound_(bound) {}

  // Takes the line, unless the text is cut before it: false then.
  bool Add(QString line);
  // No line was added since the last Clear.
  [[nodiscard]] bool IsEmpty() const { return count_ == 0; }
  // The lines taken, joined by CR LF.
  [[nodiscard]] QString Text() const;
  // Characters of the whole text as the file has it, and of the part taken: less when it was cut.
  [[nodiscard]] qsizetype Length() const { return length_; }
  [[nodiscard]] qsizetype Kept() const { return kept_; }
  [[nodiscard]] bool Cut() const { return length_ > kept_; }
  void Clear();

 private:
  const qsizetype bound_;
  QStringList lines_;
  qsizetype count_ = 0;
  qsizetype length_ = 0;
  qsizetype kept_ = 0;
};

// Where a GAEB 90 file shows it was damaged, as a crash or a bad disk damages files, and why.
struct Gaeb90Damage {
  int64_t line = 0;  // 1-based
  QString reason;    // the German reason, as GAEBIncompleteText takes it
};

// Looks at the lines of a GAEB 90 file one by one for what no writer of the format writes. Every
// file: a zero byte. A bid, besides: any other control byte but tab (a DOS end-of-file mark only
// where nothing but blank lines follows it), and, when its first record carries its record number
// (columns 75-80), a record whose number is not the one after the record before it (records lost
// or moved) or that lacks it (cut short; blank lines only at the end). Files without record
// numbers, with blanks padding the records or with their trailing blanks dropped pass. A tender,
// which may come from any program, keeps its other odd bytes: its reader names them.
class Gaeb90DamageCheck {
 public:
  explicit Gaeb90DamageCheck(bool bid) : bid_(bid) {}

  // The next line, `line_no` of the file: as read (its control bytes blanks), with the kinds of
  // control bytes it held (TTextFiler::ControlByte). The damage it shows, at this line or at an
  // earlier one that it shows was not the end; nothing when it shows none.
  [[nodiscard]] std::optional<Gaeb90Damage> Take(int64_t line_no, QStringView line, uint8_t controls);

 private:
  const bool bid_;
  bool first_ = true;        // no record read yet
  int64_t next_number_ = 0;  // the record number the next record carries; 0: the file has none
  // Lines that end the file unless a record follows: one with an end-of-file mark, and a blank line
  // of a numbered file with the number it lacks; 0 for none.
  int64_t end_mark_ = 0;
  int64_t blank_line_ = 0;
  int64_t blank_number_ = 0;
};

}  // namespace gaeb::internal
