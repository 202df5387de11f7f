// The plain Unicode text reader of the rich-text model ("UNICODE" format): UTF-16 code units,
// little-endian unless the option "-bigendian" is given. CR, LF and CR LF end a paragraph; a form
// feed starts a new page.
#pragma once

#include <QByteArray>

class RichDocument;

class TWPUNITextReader {
 public:
  // True for the format name "UNICODE" (case ignored).
  static bool AcceptsFormat(const QByteArray& name);
  // Options as "-opt1,-opt2"; "-bigendian" switches to big-endian code units.
  void SetOptions(const QByteArray& options);
  // Replaces the document's content by the text. An odd last byte ends the data.
  void Parse(const QByteArray& data, RichDocument& document) const;

 private:
  bool FLittleEndian = false;  // set by "-bigendian": true selects big-endian code units
};
