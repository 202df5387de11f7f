/*
 * Reads UTF-16 text into a document; the byte-order flag set from the options goes with the data
 * to LoadUnicodeText.
 */
#include "text/Utils.WPT.IO.UnicodeEx.h"

#include "text/RichDocument.h"

bool TWPUNITextReader::AcceptsFormat(const QByteArray& name) {
  return name.compare("UNICODE", Qt::CaseInsensitive) == 0;
}

void TWPUNITextReader::SetOptions(const QByteArray& options) {
  const qsizetype dash = options.indexOf('-');
  if (dash < 0) return;
  // The added comma lets the last option match too.
  const QByteArray tail = options.mid(dash).toLower() + ',';
  if (tail.contains("-bigendian,")) FLittleEndian = true;
}

void TWPUNITextReader::Parse(const QByteArray& data, RichDocument& document) const {
  LoadUnicodeText(document, data, FLittleEndian);
}
