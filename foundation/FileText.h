// Texts on their way into and out of files. Writers replace the characters that no file of this
// program may carry in a text (the control characters but tab, line feed and carriage return, and the
// noncharacters U+FFFE and U+FFFF: XML 1.0 forbids them even as character references, and in the
// tagged-text and record formats they break what other readers expect) and say which texts they
// changed. Messages that quote a text from a file quote at most a line's worth of it.
//
// Threads: any thread; a FixedTextLog belongs to the thread that made it.
#pragma once

#include <cstdint>
#include <vector>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace foundation {

// True when `text` holds a character that FixFileText replaces.
[[nodiscard]] bool HasForbiddenFileChars(QStringView text);
[[nodiscard]] bool HasForbiddenFileCharsUtf8(QByteArrayView utf8);
// Replaces each such character of `text` in place by a blank, so that nothing after a NUL is lost
// and the length stays. The vertical tab (Word's line break, which comes with pasted text) is a
// blank too: in the texts that could carry it as a line break (XHTML and RTF) a line feed is none.
// True when anything was replaced.
bool FixFileText(QString& text);
// The same on UTF-8 (the noncharacters are the sequences EF BF BE and EF BF BF, each replaced by one
// blank).
bool FixFileTextUtf8(QByteArray& utf8);
// FixFileText for a value a file keeps on one line (a name, an address line, a fixed-column record):
// tabs, line feeds, carriage returns and DEL become blanks too. True when anything was replaced.
bool FixLineText(QString& text);

// The texts that writers on this thread fixed while the log lives, each as it was written after the
// fix, and the texts that a file's code page could not carry as given. A writer opens a log around
// the part of its work it reports on and reads it when that part is done. Logs nest like the scopes
// that hold them: a fix goes to the innermost log of its thread, and is recorded nowhere when the
// thread has none.
class FixedTextLog {
 public:
  FixedTextLog();
  ~FixedTextLog();
  FixedTextLog(const FixedTextLog&) = delete;
  FixedTextLog& operator=(const FixedTextLog&) = delete;

  // A text with characters the file's code page lacks: as it was given and as the file holds it.
  struct Recoded {
    QString given;
    QString written;
  };

  // The texts recorded, in the order they were fixed; a text fixed twice is there twice.
  [[nodiscard]] const std::vector<QString>& Texts() const { return texts_; }
  [[nodiscard]] const std::vector<Recoded>& RecodedTexts() const { return recoded_; }
  void Clear() {
    texts_.clear();
    recoded_.clear();
  }

  // Records `fixed` in the innermost log of this thread, if there is one.
  static void Note(QStringView fixed);
  // Records a text the file's code page could not carry, if this thread has a log.
  static void NoteRecoded(QStringView given, QStringView written);

 private:
  std::vector<QString> texts_;
  std::vector<Recoded> recoded_;
  FixedTextLog* const outer_;  // the log that was innermost before this one
};

// The most characters of a text that a message quotes.
constexpr qsizetype kQuotedTextChars = 80;
// `text` as a message quotes it: each line break (CR, LF or both) a blank, at most kQuotedTextChars
// characters, and a cut text ends with "…" in the place of its last character.
[[nodiscard]] QString QuotedText(QStringView text);

}  // namespace foundation
