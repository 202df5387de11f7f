// Feeds arbitrary bytes to the small XML model: load in both dialects, then select, read values and
// save in every encoding. Parse errors are expected; crashes, hangs and leaks are not.
#include <cstddef>
#include <cstdint>

#include "foundation/Utils.XML.Simple.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const XmlDialect dialect = (size > 0 && (data[size - 1] & 1)) ? XmlDialect::kLanguageFile : XmlDialect::kStandard;
  auto doc = TXMLNode::CreateDoc(enUnknown);
  MemoryStream in(bytes);
  try {
    doc->LoadFromStream(in, dialect);
  } catch (const EXMLError&) {
    // The nodes built up to the error stay and must still be usable.
  }
  (void)doc->SelectNode(u"a/b");
  (void)doc->SelectNodes(u"/a//b")->Count();
  (void)doc->Encoding();
  int count = 0;
  doc->Enum(
      [&count](TXMLNode& node) {
        (void)node.NodeValue();
        (void)node.NodeAsFloat();
        (void)node.GetAttrValue(u"a");
        return ++count < 10000;
      },
      true);
  for (TXMLEncoding encoding : {enUnknown, enUTF8, enUTF16, enANSI_1252}) {
    MemoryStream out;
    doc->SaveToStream(out, (size & 1) != 0, encoding, dialect);
  }
  // What the writer wrote, the parser reads again.
  const QByteArray written = doc->AsUTF8String();
  auto again = TXMLNode::CreateDoc(enUnknown);
  try {
    again->SetAsUTF8String(written);
  } catch (const EXMLError&) {
  }
  (void)again->AsWideString();
  return 0;
}
