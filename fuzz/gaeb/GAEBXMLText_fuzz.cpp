// libFuzzer target over the text object of GAEB DA XML: any bytes are loaded as an XML document and
// its root element is read as a text element, as RTF and as plain text, in both the plain and the
// standard-text form; every element of the document is also offered as a picture. Nothing may crash.
#include <cstddef>
#include <cstdint>

#include <QByteArray>
#include <QStringList>

#include "foundation/Utils.GrphFct.h"
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB.XML.text.h"
#include "text/Initialize.h"
#include "text/Utils.Text.Access.FmtEditor.h"
#include "text/Utils.XML.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = [] {
    text::initialize();
    return true;
  }();
  (void)started;
  XmlDocument doc;
  if (!doc.LoadFromBytes(QByteArrayView(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size))).ok) {
    return 0;
  }
  const XmlNode root = doc.DocumentElement();
  TFmtEdit editor;
  TGAEBXMLText text(&editor.ED());
  text.ImageInText = iitFull;
  text.MaxPictureBytes = 1 << 20;
  text.SetGraphicRefParent(root);
  (void)text.GetRTFText(root);
  for (const bool standard_text : {false, true}) {
    for (const bool as_rtf : {false, true}) {
      QStringList pictures;
      QString result;
      std::vector<TKNrPart> complements;
      text.GetText(root, pictures, result, false, standard_text, as_rtf, complements);
    }
  }
  for (const XmlNode& node : root.SelectNodes("//*[local-name()='Image' or local-name()='img']")) {
    (void)text.ReadGraphic(node);
  }
  return 0;
}
