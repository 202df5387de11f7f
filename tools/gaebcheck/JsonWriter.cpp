/*
 * Turns a sequence of calls into indented JSON text, gathered in a buffer and handed to the device
 * in chunks. The value methods first go through BeforeValue, which takes comma, line break and
 * indent from the innermost open container, or adds nothing right after a key. Begin and End push
 * and pop that container state. A failed write is remembered until Finish reports it.
 */
#include "tools/gaebcheck/JsonWriter.h"

#include <charconv>

#include <QIODevice>

namespace gaebcheck {

namespace {
// Not a hard limit: it is tested after strings and closed containers, not after numbers or keys.
constexpr qsizetype kFlushAt = 64 * 1024;
}  // namespace

JsonWriter::JsonWriter(QIODevice& out) : out_(out) { buffer_.reserve(kFlushAt + 4096); }

JsonWriter::~JsonWriter() { FlushBuffer(); }

void JsonWriter::NewLine() {
  Put("\n");
  // Depth sets the indent: two open containers give four blanks. End pops first, so a closing
  // bracket lines up with its parent's entries.
  buffer_.append(static_cast<qsizetype>(2 * stack_.size()), ' ');
}

void JsonWriter::BeforeValue() {
  // Key has already written the comma and the indent for this value.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (stack_.empty()) return;
  Level& level = stack_.back();
  if (!level.empty) Put(",");
  level.empty = false;
  NewLine();
}

// Needs an open object, since the top of the stack is read unchecked.
void JsonWriter::Key(std::string_view key) {
  Level& level = stack_.back();
  if (!level.empty) Put(",");
  level.empty = false;
  NewLine();
  Put("\"");
  Put(key);
  Put("\": ");
  after_key_ = true;
}

void JsonWriter::Begin(bool object) {
  BeforeValue();
  Put(object ? "{" : "[");
  stack_.push_back({object, true});
}

void JsonWriter::End() {
  const Level level = stack_.back();
  stack_.pop_back();
  if (!level.empty) NewLine();  // an empty container stays on one line: "{}", "[]"
  Put(level.object ? "}" : "]");
  FlushIfFull();
}

void JsonWriter::String(QStringView value) {
  BeforeValue();
  Put("\"");
  const QByteArray utf8 = value.toUtf8();
  qsizetype run = 0;  // start of the bytes that need no escape
  for (qsizetype i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    // Bytes of multi-byte UTF-8 characters are 0x80 or more and pass; as signed char they would
    // compare below 0x20.
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    buffer_.append(utf8.constData() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"':
        Put("\\\"");
        break;
      case '\\':
        Put("\\\\");
        break;
      case '\n':
        Put("\\n");
        break;
      case '\r':
        Put("\\r");
        break;
      case '\t':
        Put("\\t");
        break;
      default: {
        static constexpr char kHex[] = "0123456789abcdef";
        const char escaped[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
        buffer_.append(escaped, 6);
      }
    }
  }
  buffer_.append(utf8.constData() + run, utf8.size() - run);
  Put("\"");
  FlushIfFull();
}

void JsonWriter::Int(int64_t value) {
  BeforeValue();
  // The longest int64_t takes 20 characters with its sign, so the conversion cannot run out of
  // room.
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  buffer_.append(digits, result.ptr - digits);
}

void JsonWriter::Bool(bool value) {
  BeforeValue();
  Put(value ? "true" : "false");
}

void JsonWriter::Null() {
  BeforeValue();
  Put("null");
}

void JsonWriter::StringOrNull(bool is_null, QStringView value) {
  if (is_null)
    Null();
  else
    String(value);
}

bool JsonWriter::Finish() {
  Put("\n");
  FlushBuffer();
  return !failed_;
}

void JsonWriter::FlushIfFull() {
  if (buffer_.size() >= kFlushAt) FlushBuffer();
}

void JsonWriter::FlushBuffer() {
  if (buffer_.isEmpty()) return;
  // A short write counts as a failure. Later chunks are then dropped, but the buffer is still
  // emptied so it cannot grow.
  if (!failed_ && out_.write(buffer_) != buffer_.size()) failed_ = true;
  buffer_.clear();
}

}  // namespace gaebcheck
