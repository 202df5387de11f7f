/*
 * Turns the bytes of one XML part into a stream of start, end and text tokens, holding only a
 * window of the part in memory. Next looks at the first bytes at pos_ and hands them to StartTag,
 * EndTag or TextPiece, or deals with comments, CDATA and processing instructions itself. These
 * pull more input through Fill, which moves the unread bytes to the front of the buffer, so
 * positions are kept relative to pos_ until no more input is needed. Attributes and names are
 * views or offsets into shared buffers and hold only until the next token. Errors are raised as
 * exceptions with the part and a byte offset.
 */
#include "output/internal/XmlPull.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "foundation/Exceptions.h"
#include "foundation/Utf8.h"
#include "foundation/Utils.StrFct.h"

namespace output::internal {

namespace {

// The part is read in pieces of this size; a text longer than half of it comes in pieces too.
constexpr qsizetype kChunk = qsizetype{256} << 10;
// 131072 bytes, less than the buffer, so a long text is cut before it could make Fill enlarge the
// buffer.
constexpr qsizetype kTextPiece = kChunk / 2;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// Quotes and "=" end a name too, so in <a"b"> the name stops at the quote and StartTag can refuse
// the tag.
bool EndsName(char c) { return IsBlank(c) || c == '/' || c == '>' || c == '=' || c == '"' || c == '\''; }

// The character a reference between "&" and ";" stands for, or 0 when it is none XML allows.
char32_t Reference(std::string_view ref) {
  if (ref == "lt") return U'<';
  if (ref == "gt") return U'>';
  if (ref == "amp") return U'&';
  if (ref == "quot") return U'"';
  if (ref == "apos") return U'\'';
  if (ref.size() < 2 || ref[0] != '#') return 0;
  const bool hex = ref[1] == 'x';
  const std::string_view digits = ref.substr(hex ? 2 : 1);
  // At most eight digits keep the sum within 32 bits: the largest, xFFFFFFFF, just fits, so no
  // overlong number can wrap round to an allowed character.
  if (digits.empty() || digits.size() > 8) return 0;
  char32_t c = 0;
  for (const char d : digits) {
    int v = -1;
    if (d >= '0' && d <= '9') v = d - '0';
    if (hex && d >= 'a' && d <= 'f') v = d - 'a' + 10;
    if (hex && d >= 'A' && d <= 'F') v = d - 'A' + 10;
    if (v < 0) return 0;
    // "#x41" gives 4, then 4 * 16 + 1 = 65, the letter A.
    c = c * (hex ? 16 : 10) + static_cast<char32_t>(v);
  }
  // Surrogates, most control characters and 0 itself are excluded, which leaves 0 free as the sign
  // of failure.
  const bool allowed = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
                       (c >= 0x10000 && c <= 0x10FFFF);
  return allowed ? c : 0;
}

}  // namespace

// Reads nothing yet: the first call of source_ comes with the first Next, and so do errors in the
// content.
XmlPull::XmlPull(Source source, QString part) : source_(std::move(source)), part_(std::move(part)) {
  buf_.resize(static_cast<size_t>(kChunk));
}

void XmlPull::Fail(const QString& what) const { FailAt(Offset(), what); }

void XmlPull::FailAt(qint64 offset, const QString& what) const {
  throw Exception(SafeFormat(QStringLiteral("Die Arbeitsmappe ist beschädigt: %s, Byte %d: %s"),
                             {part_, static_cast<int64_t>(offset), what}));
}

// Gets more input behind the unread bytes; false once the source has ended. Pointers and views
// into buf_ are stale after a call, because the bytes move and the buffer may be reallocated.
// Offsets from pos_ stay right.
bool XmlPull::Fill() {
  if (eof_) return false;
  if (pos_ > 0) {
    std::memmove(buf_.data(), buf_.data() + pos_, static_cast<size_t>(end_ - pos_));
    // Counts the bytes dropped in front of the buffer, so consumed_ + pos_ remains the position in
    // the part that error messages need.
    consumed_ += pos_;
    end_ -= pos_;
    pos_ = 0;
  }
  if (end_ == static_cast<qsizetype>(buf_.size())) {
    // Only markup that has not ended yet fills the whole buffer.
    if (end_ >= kMaxMarkupBytes)
      Fail(SafeFormat(QStringLiteral("Ein Element, ein Kommentar oder ein CDATA-Abschnitt ist länger als %d MB."),
                      {int64_t{kMaxMarkupBytes >> 20}}));
    // Doubles from 256 KB up to the limit plus one chunk. The length check above sees only a full
    // buffer, so the limit is tested when more room is needed, not at each byte.
    buf_.resize(std::min(buf_.size() * 2, static_cast<size_t>(kMaxMarkupBytes + kChunk)));
  }
  const qsizetype n = source_(buf_.data() + end_, static_cast<qsizetype>(buf_.size()) - end_);
  // Zero or less ends the input for good: eof_ keeps source_ from being called again.
  if (n <= 0) {
    eof_ = true;
    return false;
  }
  end_ += n;
  return true;
}

// False means the part ends sooner; the bytes that did arrive are still there to be looked at.
bool XmlPull::Ensure(qsizetype count) {
  while (end_ - pos_ < count)
    if (!Fill()) return false;
  return true;
}

// Returns the place of `seq` counted from pos_, not from the start of the buffer, or -1 when the
// part ends first. Everything from pos_ on is kept meanwhile, so the markup length limit of Fill
// applies.
qsizetype XmlPull::Find(const char* seq, qsizetype from) {
  const std::string_view needle(seq);
  for (;;) {
    const std::string_view have(buf_.data() + pos_, static_cast<size_t>(end_ - pos_));
    if (from < static_cast<qsizetype>(have.size())) {
      const size_t hit = have.find(needle, static_cast<size_t>(from));
      if (hit != std::string_view::npos) return static_cast<qsizetype>(hit);
      // Steps back by one less than the needle so that a match split between two reads is found:
      // with "]]>" and 100 bytes searched, the next search starts at 98, where "]]" may stand.
      from = std::max<qsizetype>(from, static_cast<qsizetype>(have.size()) - static_cast<qsizetype>(needle.size()) + 1);
    }
    if (!Fill()) return -1;
  }
}

void XmlPull::CheckStart() {
  // Set before anything is read, since Next comes round its loop again and must not check twice.
  started_ = true;
  // The result does not matter: a part may be shorter than three bytes, and `have` guards the
  // comparisons below.
  Ensure(3);
  const auto* b = reinterpret_cast<const unsigned char*>(buf_.data() + pos_);
  const qsizetype have = end_ - pos_;
  if (have >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
    pos_ += 3;
    return;
  }
  // A zero among the first two bytes shows UTF-16 or UTF-32 without a byte order mark, where "<"
  // is written as 3C 00 or 00 3C.
  if (have >= 2 && (b[0] == 0 || b[1] == 0 || (b[0] == 0xFE && b[1] == 0xFF) || (b[0] == 0xFF && b[1] == 0xFE)))
    Fail(QStringLiteral("Der Teil ist nicht in UTF-8 geschrieben."));
}

void XmlPull::Declaration(QByteArrayView body) {
  // encoding="..." or '...'
  const qsizetype at = body.indexOf(QByteArrayView("encoding"));
  // A declaration without a readable encoding is accepted and the part taken as UTF-8, the default
  // of XML; only a different encoding named outright is an error.
  if (at < 0) return;
  qsizetype i = at + 8;
  while (i < body.size() && IsBlank(body[i])) ++i;
  if (i >= body.size() || body[i] != '=') return;
  ++i;
  while (i < body.size() && IsBlank(body[i])) ++i;
  if (i >= body.size() || (body[i] != '"' && body[i] != '\'')) return;
  const qsizetype close = body.indexOf(body[i], i + 1);
  if (close < 0) return;
  const QByteArray encoding = body.sliced(i + 1, close - i - 1).toByteArray().toLower();
  // ASCII passes because its bytes mean the same in UTF-8.
  if (encoding != "utf-8" && encoding != "utf8" && encoding != "us-ascii" && encoding != "ascii")
    Fail(SafeFormat(QStringLiteral("Der Teil ist nicht in UTF-8 geschrieben, sondern in \"%s\"."),
                    {QString::fromLatin1(encoding.left(40))}));
}

// Appends to `out` without clearing it, which lets StartTag collect several values in one string.
// The result is no longer than the input: a reference takes at least four bytes and a character at
// most four in UTF-8.
void XmlPull::Decode(std::string& out, const char* p, const char* end, bool attribute) const {
  while (p < end) {
    const char* q = p;
    while (q < end && *q != '&' && *q != '\r' && !(attribute && (*q == '\t' || *q == '\n'))) ++q;
    out.append(p, q);
    p = q;
    if (p == end) break;
    // CR LF and a lone CR both become one line feed, or one space in an attribute, as XML
    // prescribes.
    if (*p == '\r') {
      out += attribute ? ' ' : '\n';
      ++p;
      if (p < end && *p == '\n') ++p;
      continue;
    }
    if (*p != '&') {  // a tab or line feed in an attribute
      out += ' ';
      ++p;
      continue;
    }
    // Twelve bytes hold the longest reference accepted, "&#x" with eight digits and ";", so a
    // stray "&" does not set off a search through the whole text.
    const auto* semi =
        static_cast<const char*>(std::memchr(p, ';', static_cast<size_t>(std::min<ptrdiff_t>(end - p, 12))));
    const char32_t c = semi != nullptr ? Reference(std::string_view(p + 1, static_cast<size_t>(semi - p - 1))) : 0;
    // A missing ";" ends here as well, so `semi` is not null below.
    if (c == 0)
      Fail(SafeFormat(QStringLiteral("Der Verweis \"%s\" ist unbekannt oder unvollständig."),
                      {QString::fromUtf8(p, std::min<ptrdiff_t>(end - p, 12))}));
    char utf8[4];
    out.append(utf8, foundation::PutUtf8(utf8, c));
    p = semi + 1;
  }
}

XmlPull::Token XmlPull::Next() {
  // Must come before any read, since the attributes are offsets into bytes that Fill moves.
  attributes_.clear();
  // <a/> is reported as a start and, on the next call, an end. Name and depth are still those of
  // the start tag, so callers need not treat empty elements differently.
  if (pending_end_) {
    pending_end_ = false;
    token_ = kEndElement;
    return token_;
  }
  for (;;) {
    if (pos_ >= end_ && !Fill()) {
      if (!open_starts_.empty()) Fail(QStringLiteral("Der Teil endet, bevor alle Elemente geschlossen sind."));
      if (!root_seen_) Fail(QStringLiteral("Der Teil enthält kein Element."));
      token_ = kEndOfPart;
      token_depth_ = 0;
      return token_;
    }
    if (!started_) {
      CheckStart();
      // Goes round again because a byte order mark may have been all there was in the buffer.
      continue;
    }
    const char c = buf_[static_cast<size_t>(pos_)];
    if (c != '<') {
      if (open_starts_.empty()) {
        if (!IsBlank(c)) Fail(QStringLiteral("Außerhalb des Wurzelelements steht Text."));
        ++pos_;
        continue;
      }
      TextPiece();
      token_ = kText;
      token_depth_ = static_cast<int>(open_starts_.size());
      return token_;
    }
    if (!Ensure(2)) Fail(QStringLiteral("Der Teil endet in einem Element."));
    const char second = buf_[static_cast<size_t>(pos_ + 1)];
    if (second == '?') {
      const bool first = Offset() <= 3;  // nothing but a byte order mark before it
      const qsizetype close = Find("?>", 2);
      if (close < 0) Fail(QStringLiteral("Eine Verarbeitungsanweisung endet nicht."));
      const QByteArrayView body(buf_.data() + pos_ + 2, close - 2);
      // The blank after "xml" tells the declaration from instructions such as "xml-stylesheet".
      if (first && body.startsWith("xml") && body.size() > 3 && IsBlank(body[3])) Declaration(body);
      pos_ += close + 2;
      continue;
    }
    if (second == '!') {
      if (Ensure(4) && std::memcmp(buf_.data() + pos_, "<!--", 4) == 0) {
        // Skipped without keeping it: a comment may be of any length.
        const qint64 start = Offset();
        qsizetype from = 4;
        for (;;) {
          const std::string_view have(buf_.data() + pos_, static_cast<size_t>(end_ - pos_));
          const size_t close = have.find("-->", static_cast<size_t>(std::min<qsizetype>(from, end_ - pos_)));
          if (close != std::string_view::npos) {
            pos_ += static_cast<qsizetype>(close) + 3;
            break;
          }
          // Only the last two bytes are kept: a "--" the next piece may end.
          pos_ = end_ - std::min<qsizetype>(end_ - pos_, 2);
          // pos_ now stands on the kept bytes, so the search begins there. As the rest is dropped,
          // a long comment does not enlarge the buffer.
          from = 0;
          // Reports where the comment began; pos_ has moved on since.
          if (!Fill()) FailAt(start, QStringLiteral("Ein Kommentar endet nicht."));
        }
        continue;
      }
      if (Ensure(9) && std::memcmp(buf_.data() + pos_, "<![CDATA[", 9) == 0) {
        if (open_starts_.empty()) Fail(QStringLiteral("Außerhalb des Wurzelelements steht Text."));
        // Unlike a comment, the section must fit into the buffer whole, and it comes as one text
        // token, even when empty.
        const qsizetype close = Find("]]>", 9);
        if (close < 0) Fail(QStringLiteral("Ein CDATA-Abschnitt endet nicht."));
        text_.clear();
        const char* p = buf_.data() + pos_ + 9;
        const char* end = buf_.data() + pos_ + close;
        while (p < end) {  // only the line ends change
          const auto* cr = static_cast<const char*>(std::memchr(p, '\r', static_cast<size_t>(end - p)));
          const char* stop = cr != nullptr ? cr : end;
          text_.append(p, stop);
          p = stop;
          if (p < end) {
            text_ += '\n';
            ++p;
            if (p < end && *p == '\n') ++p;
          }
        }
        pos_ += close + 3;
        token_ = kText;
        token_depth_ = static_cast<int>(open_starts_.size());
        return token_;
      }
      // Without a DTD no entities can be defined, so the five names and the numbers in Reference
      // are enough.
      Fail(QStringLiteral("Der Teil enthält eine Dokumenttyp-Deklaration (DTD), die nicht gelesen wird."));
    }
    if (second == '/') {
      EndTag();
    } else {
      StartTag();
    }
    return token_;
  }
}

void XmlPull::EndTag() {
  const qsizetype close = Find(">", 2);
  if (close < 0) Fail(QStringLiteral("Der Teil endet in einem Element."));
  const char* begin = buf_.data() + pos_ + 2;
  const char* end = buf_.data() + pos_ + close;
  while (end > begin && IsBlank(end[-1])) --end;
  const std::string_view name(begin, static_cast<size_t>(end - begin));
  if (open_starts_.empty()) Fail(QStringLiteral("Ein Element wird geschlossen, das nicht geöffnet wurde."));
  // The names of the open elements stand end to end in one string: inside <a><bc> it is "abc" with
  // starts 0 and 1, and the innermost name is what follows the last start.
  const std::string_view open = std::string_view(open_names_).substr(static_cast<size_t>(open_starts_.back()));
  if (name != open)
    Fail(SafeFormat(QStringLiteral("Das Element \"%s\" wird mit \"%s\" geschlossen."),
                    {QString::fromUtf8(open.data(), static_cast<qsizetype>(open.size())),
                     QString::fromUtf8(name.data(), static_cast<qsizetype>(std::min<size_t>(name.size(), 80)))}));
  // Copied before open_names_ is shortened, because `open` is a view of it. local_ in turn points
  // into name_.
  name_.assign(open);
  const size_t colon = name_.find(':');
  local_ = colon == std::string::npos
               ? QByteArrayView(name_.data(), static_cast<qsizetype>(name_.size()))
               : QByteArrayView(name_.data() + colon + 1, static_cast<qsizetype>(name_.size() - colon - 1));
  // Taken before the element is removed, so start and end carry the same depth, on which NextIn
  // relies.
  token_depth_ = static_cast<int>(open_starts_.size());
  open_names_.resize(static_cast<size_t>(open_starts_.back()));
  open_starts_.pop_back();
  pos_ += close + 1;
  token_ = kEndElement;
}

void XmlPull::StartTag() {
  if (root_seen_ && open_starts_.empty()) Fail(QStringLiteral("Nach dem Wurzelelement folgt ein weiteres Element."));
  // The whole tag into the buffer: up to its ">" outside quoted values.
  qsizetype i = 1;
  // Kept across reads, as a value may be split between them. In <a b="x>y"> the first ">" is part
  // of the value and does not end the tag.
  char quote = 0;
  for (;;) {
    for (; pos_ + i < end_; ++i) {
      const char c = buf_[static_cast<size_t>(pos_ + i)];
      if (quote != 0) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        break;
      } else if (c == '<') {
        Fail(QStringLiteral("In einem Element steht \"<\"."));
      }
    }
    if (pos_ + i < end_) break;
    if (!Fill()) Fail(QStringLiteral("Der Teil endet in einem Element."));
  }
  // From here on nothing is read, so plain buffer offsets and the pointer `b` hold to the end of
  // the method.
  const qsizetype start = pos_;
  const qsizetype close = pos_ + i;  // the ">"
  const char* b = buf_.data();
  qsizetype p = start + 1;
  while (p < close && !EndsName(b[p])) ++p;
  if (p == start + 1) Fail(QStringLiteral("Ein Element hat keinen Namen."));
  if (p - start - 1 > kMaxNameBytes)
    Fail(SafeFormat(QStringLiteral("Der Name eines Elements ist länger als %d Bytes."), {int64_t{kMaxNameBytes}}));
  if (p < close && !IsBlank(b[p]) && b[p] != '/') Fail(QStringLiteral("Ein Element hat einen ungültigen Namen."));
  name_.assign(b + start + 1, static_cast<size_t>(p - start - 1));
  const size_t colon = name_.find(':');
  local_ = colon == std::string::npos
               ? QByteArrayView(name_.data(), static_cast<qsizetype>(name_.size()))
               : QByteArrayView(name_.data() + colon + 1, static_cast<qsizetype>(name_.size() - colon - 1));
  attr_text_.clear();
  attr_text_.reserve(static_cast<size_t>(close - start));  // decoded values are never longer: offsets stay
  bool empty = false;
  for (;;) {
    while (p < close && IsBlank(b[p])) ++p;
    if (p == close) break;
    if (b[p] == '/') {
      if (p + 1 != close) Fail(QStringLiteral("In einem Element steht \"/\"."));
      empty = true;
      break;
    }
    const qsizetype name = p;
    while (p < close && !EndsName(b[p])) ++p;
    if (p == name) Fail(QStringLiteral("Ein Attribut hat keinen Namen."));
    const qsizetype name_end = p;
    while (p < close && IsBlank(b[p])) ++p;
    if (p == close || b[p] != '=') Fail(QStringLiteral("Einem Attribut fehlt sein Wert."));
    ++p;
    while (p < close && IsBlank(b[p])) ++p;
    if (p == close || (b[p] != '"' && b[p] != '\''))
      Fail(QStringLiteral("Der Wert eines Attributs steht nicht in Anführungszeichen."));
    const char q = b[p++];
    const qsizetype value = p;
    while (p < close && b[p] != q) ++p;
    if (p == close) Fail(QStringLiteral("Der Wert eines Attributs endet nicht."));
    const qsizetype value_end = p++;
    if (static_cast<int>(attributes_.size()) >= kMaxAttributes)
      Fail(SafeFormat(QStringLiteral("Ein Element hat mehr als %d Attribute."), {int64_t{kMaxAttributes}}));
    // Offsets, not pointers: name and value lie in buf_, but a decoded value lies in attr_text_,
    // and `decoded` says which.
    Attribute a{name, name_end - name, value, value_end - value, false, false, 0};
    const std::string_view attr_name(b + name, static_cast<size_t>(name_end - name));
    const size_t attr_colon = attr_name.find(':');
    a.prefixed = attr_colon != std::string_view::npos;
    // For "r:id" the local name starts at 2, counted from the start of the attribute's name.
    a.local = a.prefixed ? static_cast<qsizetype>(attr_colon + 1) : 0;
    // Values without references, tabs or line ends stay in the buffer and are not copied.
    if (std::any_of(b + value, b + value_end, [](char c) { return c == '&' || c == '\t' || c == '\n' || c == '\r'; })) {
      const size_t at = attr_text_.size();
      Decode(attr_text_, b + value, b + value_end, true);
      a.decoded = true;
      a.value = static_cast<qsizetype>(at);
      a.value_size = static_cast<qsizetype>(attr_text_.size() - at);
    }
    attributes_.push_back(a);
  }
  const int depth = static_cast<int>(open_starts_.size()) + 1;
  if (depth > kMaxDepth)
    throw Exception(SafeFormat(QStringLiteral("Die Arbeitsmappe kann nicht gelesen werden: %s ist tiefer als %d Ebenen "
                                              "verschachtelt (Byte %d)."),
                               {part_, int64_t{kMaxDepth}, static_cast<int64_t>(Offset())}));
  root_seen_ = true;
  token_depth_ = depth;
  token_ = kStartElement;
  // An empty element is not put on the stack, as no end tag will take it off again; its depth is
  // already in token_depth_.
  if (empty) {
    pending_end_ = true;
  } else {
    open_starts_.push_back(static_cast<qsizetype>(open_names_.size()));
    open_names_ += name_;
  }
  // The tag stays in the buffer until the next token: the attributes point into it.
  pos_ = close + 1;
}

// Puts the text up to the next "<" into text_, or a first piece of a long one. One run of text can
// thus give several text tokens in a row, which the caller has to join.
void XmlPull::TextPiece() {
  qsizetype cut = -1;
  for (;;) {
    const char* begin = buf_.data() + pos_;
    const auto* lt = static_cast<const char*>(std::memchr(begin, '<', static_cast<size_t>(end_ - pos_)));
    if (lt != nullptr) {
      cut = lt - begin;
      break;
    }
    if (end_ - pos_ >= kTextPiece) {
      // A long text in pieces: never inside a reference, a CR LF or a character's bytes.
      cut = end_ - pos_;
      // Looks back for a reference that may be unfinished. Sixteen bytes cover the longest one; a
      // ";" met first means it is complete. With "...&am" at the end, the cut goes before the "&".
      for (qsizetype k = cut - 1; k >= std::max<qsizetype>(0, cut - 16); --k) {
        if (begin[k] == ';') break;
        if (begin[k] == '&') {
          cut = k;
          break;
        }
      }
      // The CR waits for the next piece, where its LF may follow; apart they would give two line
      // feeds.
      if (cut > 0 && begin[cut - 1] == '\r') --cut;
      qsizetype k = cut;
      for (int n = 0; n < 3 && k > 0 && (static_cast<unsigned char>(begin[k - 1]) & 0xC0) == 0x80; ++n) --k;
      // Cuts before the lead byte of the last multi-byte character, even if it is complete: with
      // E2 82 at the end, both bytes wait for the third.
      if (k > 0 && (static_cast<unsigned char>(begin[k - 1]) & 0xC0) == 0xC0) cut = k - 1;
      if (cut <= 0) cut = end_ - pos_;
      break;
    }
    if (!Fill()) {
      cut = end_ - pos_;  // the part ends inside the element: Next reports it
      break;
    }
  }
  text_.clear();
  Decode(text_, buf_.data() + pos_, buf_.data() + pos_ + cut, false);
  pos_ += cut;
}

// Finds an attribute of the current start tag by its local name; `prefixed` asks only whether
// there is a prefix, not which. The first match counts. The view holds until the next token, and
// an empty value differs from a missing one.
std::optional<QByteArrayView> XmlPull::Attr(const char* local, bool prefixed) const {
  const std::string_view want(local);
  for (const Attribute& a : attributes_) {
    if (a.prefixed != prefixed) continue;
    const std::string_view name(buf_.data() + a.name + a.local, static_cast<size_t>(a.name_size - a.local));
    if (name != want) continue;
    const char* value = a.decoded ? attr_text_.data() + a.value : buf_.data() + a.value;
    return QByteArrayView(value, a.value_size);
  }
  return std::nullopt;
}

QString XmlPull::AttrText(const char* local, bool prefixed) const {
  const std::optional<QByteArrayView> value = Attr(local, prefixed);
  // A missing attribute gives a null string; the text is a copy and outlives the token.
  return value ? QString::fromUtf8(*value) : QString();
}

// Steps to the next token and returns false at the end tag of the element at `depth`, so a loop
// over it visits the content. Ends of deeper elements do not stop it.
bool XmlPull::NextIn(int depth) {
  const Token token = Next();
  return !(token == kEndElement && token_depth_ == depth);
}

// Leaves the reader on the matching end tag, also for an empty element, whose end is still
// pending. Does nothing on other tokens. The loop ends in any case, as Next raises an exception
// when the part stops before the element is closed.
void XmlPull::Skip() {
  if (token_ != kStartElement) return;
  const int depth = token_depth_;
  while (NextIn(depth)) {
  }
}

}  // namespace output::internal
