// A JSON writer that streams: every value goes to the device as soon as a small buffer is full and
// nothing of the document is kept but the nesting, so a dump of any size needs little memory. Output
// is UTF-8, indented by two blanks, keys in the order written; strings are escaped as JSON demands
// (quote, backslash, control characters), everything else passes as UTF-8.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include <QByteArray>
#include <QStringView>

class QIODevice;

namespace gaebcheck {

class JsonWriter {
 public:
  // `out` is borrowed, open for writing, and must outlive the writer.
  explicit JsonWriter(QIODevice& out);
  // Writes what is still buffered; a failure then goes unreported (call Finish to see it).
  ~JsonWriter();
  JsonWriter(const JsonWriter&) = delete;
  JsonWriter& operator=(const JsonWriter&) = delete;

  // Requires: every Begin is closed by its End, and inside an object each value follows a Key.
  void BeginObject() { Begin(true); }
  void EndObject() { End(); }
  void BeginArray() { Begin(false); }
  void EndArray() { End(); }
  void Key(std::string_view key);  // ASCII keys of our own, written as they stand

  void String(QStringView value);
  void Int(int64_t value);
  void Bool(bool value);
  void Null();
  // A string value, or null when `is_null`.
  void StringOrNull(bool is_null, QStringView value);

  // Ends the document with a line break and writes the buffer; false when any write failed.
  bool Finish();

 private:
  void Begin(bool object);
  void End();
  void BeforeValue();
  void NewLine();
  void Put(std::string_view bytes) { buffer_.append(bytes.data(), static_cast<qsizetype>(bytes.size())); }
  void FlushIfFull();
  void FlushBuffer();

  struct Level {
    bool object = false;
    bool empty = true;
  };

  QIODevice& out_;
  QByteArray buffer_;         // bytes not yet written
  std::vector<Level> stack_;  // the open containers, innermost last
  bool after_key_ = false;    // a key was written and waits for its value
  bool failed_ = false;       // a write to `out_` failed
};

}  // namespace gaebcheck
