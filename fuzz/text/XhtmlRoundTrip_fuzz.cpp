// libFuzzer target over the way item texts travel: an XHTML text element to RTF, into the document
// model, its RTF out again, back to XHTML, and that XHTML parsed and read once more. Every step must
// take whatever the one before produced; the XHTML we write must always parse.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QByteArray>
#include <QString>

#include "text/RichDocument.h"
#include "text/Utils.RTF.XHTML.h"
#include "text/Utils.XML.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArrayView input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  XmlDocument source;
  if (!source.LoadFromBytes(input).ok) return 0;

  TXHTMLconv reader;
  reader.SetMixed(true);
  reader.SetSourceNode(source.DocumentElement());
  const QString rtf = reader.RTF();

  RichDocument doc;
  doc.LoadRTF(rtf.toLatin1());
  (void)doc.Text();
  const QByteArray saved = doc.SaveRTF();

  auto written = XMLCreateDocument(false, QString(), false);
  const XmlNode target = XMLCreateNode(written->Node(), u"Text", QString(), XmlNodeType::kElement, false, XmlNode());
  TXHTMLconv writer;
  writer.SetUseP_Tags(true);
  writer.SetRTF(QString::fromLatin1(saved));
  writer.SetTargetNode(target);

  XmlDocument again;
  if (!again.LoadFromText(written->Xml()).ok) std::abort();
  TXHTMLconv second;
  second.SetSourceNode(again.DocumentElement());
  (void)second.RTF();
  return 0;
}
