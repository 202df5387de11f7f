/*
 * Replaces characters that files may not carry by blanks, in UTF-16 or UTF-8, and shortens texts
 * for quoting. The fixers only return whether they changed something; recording the text is a
 * separate call to Note. The logs of a thread form a chain through outer_, with t_innermost as its
 * head.
 */
#include "foundation/FileText.h"

#include <algorithm>

namespace foundation {

namespace {

// Forbidden in every file text: C0 controls but tab, line feed and carriage return; the two
// noncharacters at the end of the basic plane.
constexpr bool IsForbidden(char16_t c) {
  return (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c == 0xFFFE || c == 0xFFFF;
}

thread_local FixedTextLog* t_innermost = nullptr;

}  // namespace

bool HasForbiddenFileChars(QStringView text) {
  for (const QChar ch : text)
    if (IsForbidden(ch.unicode())) return true;
  return false;
}

bool HasForbiddenFileCharsUtf8(QByteArrayView utf8) {
  const qsizetype n = utf8.size();
  for (qsizetype i = 0; i < n; ++i) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x20) {
      if (IsForbidden(b)) return true;
    } else if (b == 0xEF && i + 2 < n && static_cast<unsigned char>(utf8[i + 1]) == 0xBF &&
               (static_cast<unsigned char>(utf8[i + 2]) & 0xFE) == 0xBE) {
      // Clearing the lowest bit turns both BE and BF into BE, so one comparison matches both
      // noncharacters.
      return true;
    }
  }
  return false;
}

bool FixFileText(QString& text) {
  // Scanning first spares an unchanged text the deep copy that the non-const loop would force on a
  // shared QString.
  if (!HasForbiddenFileChars(text)) return false;
  for (QChar& ch : text)
    if (IsForbidden(ch.unicode())) ch = QChar(u' ');
  return true;
}

bool FixLineText(QString& text) {
  bool fixed = false;
  for (QChar& ch : text) {
    const char16_t c = ch.unicode();
    if (c < 0x20 || c == 0x7F || c == 0xFFFE || c == 0xFFFF) {
      ch = QChar(u' ');
      fixed = true;
    }
  }
  return fixed;
}

bool FixFileTextUtf8(QByteArray& utf8) {
  if (!HasForbiddenFileCharsUtf8(utf8)) return false;
  QByteArray out;
  out.reserve(utf8.size());
  const qsizetype n = utf8.size();
  for (qsizetype i = 0; i < n; ++i) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x20 && IsForbidden(b)) {
      out += ' ';
    } else if (b == 0xEF && i + 2 < n && static_cast<unsigned char>(utf8[i + 1]) == 0xBF &&
               (static_cast<unsigned char>(utf8[i + 2]) & 0xFE) == 0xBE) {
      out += ' ';
      // Skips the other two bytes of the sequence, so the result can be shorter than the input.
      i += 2;
    } else {
      out += static_cast<char>(b);
    }
  }
  utf8 = out;
  return true;
}

FixedTextLog::FixedTextLog() : outer_(t_innermost) { t_innermost = this; }

// Logs must end in reverse order on their own thread, or t_innermost would point to a destroyed
// log.
FixedTextLog::~FixedTextLog() { t_innermost = outer_; }

void FixedTextLog::Note(QStringView fixed) {
  if (t_innermost != nullptr) t_innermost->texts_.push_back(fixed.toString());
}

void FixedTextLog::NoteRecoded(QStringView given, QStringView written) {
  if (t_innermost != nullptr) t_innermost->recoded_.push_back({given.toString(), written.toString()});
}

QString QuotedText(QStringView text) {
  QString out;
  out.reserve(std::min(text.size(), kQuotedTextChars));
  for (qsizetype i = 0; i < text.size(); ++i) {
    QChar ch = text[i];
    if (ch == u'\r' || ch == u'\n') {
      // CR LF counts as one line break and gives one blank.
      if (ch == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      ch = u' ';
    }
    // Reached only when another character follows a full quote: 80 characters stay whole, while
    // with 81 the 80th gives way to the ellipsis.
    if (out.size() == kQuotedTextChars) {
      out.chop(1);
      // If the cut split a surrogate pair, its first half goes too, leaving 79 characters with the
      // ellipsis.
      if (!out.isEmpty() && out.back().isHighSurrogate()) out.chop(1);
      out += QChar(u'…');
      return out;
    }
    out += ch;
  }
  return out;
}

}  // namespace foundation
