// libFuzzer target over the text processor of the default editor engine: any bytes are loaded as an
// XML document, its root element is read into the document model (as RTF and as text with
// complements, in both forms), and the RTF is written back into a text element, in every writing
// mode. Nothing may crash, and what is written must parse again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QByteArray>
#include <QStringList>

#include "gaeb/RUZU.Proj.BQ.Dev.GAEB.XML.wpt.h"
#include "text/Initialize.h"
#include "text/Utils.Text.Access.FmtEditor.h"
#include "text/Utils.XML.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = [] {
    text::initialize();
    RegisterGAEBXMLproc(&TGAEBXMLwpt::Class());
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
  const QByteArray rtf = text.GetRTFText(root);
  for (const bool standard_text : {false, true}) {
    for (const bool ignore_empty : {false, true}) {
      QStringList pictures;
      QString result;
      std::vector<TKNrPart> complements;
      text.GetText(root, pictures, result, ignore_empty, standard_text, false, complements);
    }
  }
  const TGAEBWriteOpts modes[] = {
      0, GAEBWriteOpt(gwoTrySimple) | GAEBWriteOpt(gwoForceFirstLF) | GAEBWriteOpt(gwoSuppressLastLF),
      GAEBWriteOpt(gwoWriteTableTabs), GAEBWriteOpt(gwoWriteTabs)};
  for (const TGAEBWriteOpts mode : modes) {
    XmlDocument out;
    if (!out.LoadFromText(QStringLiteral("<Text/>")).ok) std::abort();
    text.WriteRTFText(out.DocumentElement(), rtf, mode);
    XmlDocument again;
    if (!again.LoadFromText(out.DocumentElement().Xml()).ok) std::abort();
  }
  return 0;
}
