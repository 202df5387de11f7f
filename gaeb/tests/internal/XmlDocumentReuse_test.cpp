#include "gaeb/internal/XmlDocumentReuse.h"

#include <gtest/gtest.h>

#include "foundation/Stream.h"
#include "testsupport/TestSupport.h"

namespace xml_document_reuse_test {

// A document of more than one hash piece (64 KiB), so that bytes differing late are told apart.
QByteArray LargeDocument(char last) {
  QByteArray bytes = "<a>" + QByteArray(100000, 'x') + "</a>";
  bytes[bytes.size() - 5] = last;
  return bytes;
}

// Parses the bytes of `source` from its position on and keeps the document as the device does.
void ParseAndKeep(gaeb::internal::KeptXmlDocument& kept, Stream& source, int body_count) {
  const int64_t size = source.Size() - source.Position();
  gaeb::internal::ParsedXmlSource parsed;
  auto document = std::make_unique<XmlDocument>();
  ASSERT_TRUE(document->LoadFromOwnBytes(gaeb::internal::ReadForParsing(source, size, parsed.source)).ok);
  parsed.body_count = body_count;
  kept.Keep(std::move(document), parsed);
}

}  // namespace xml_document_reuse_test

TEST(KeptXmlDocument, ServesOnlyTheSameBytesAndOnlyOnce) {
  using xml_document_reuse_test::LargeDocument;
  using xml_document_reuse_test::ParseAndKeep;
  gaeb::internal::KeptXmlDocument kept;
  MemoryStream first(LargeDocument('y'));
  ParseAndKeep(kept, first, 7);
  EXPECT_EQ(first.Position(), first.Size());

  // Same size, other bytes in the last piece: not taken, the source back where it was.
  gaeb::internal::ParsedXmlSource parsed;
  MemoryStream other(QByteArray("  ") + LargeDocument('z'));
  other.SetPosition(2);
  EXPECT_EQ(kept.Take(other, parsed), nullptr);
  EXPECT_EQ(other.Position(), 2);
  EXPECT_EQ(parsed.source.size, -1);

  // A miss forgets the document: the same bytes are parsed again.
  first.SetPosition(0);
  EXPECT_EQ(kept.Take(first, parsed), nullptr);

  // The same bytes behind other bytes: taken with what was known of them, the source at its end.
  first.SetPosition(0);
  ParseAndKeep(kept, first, 7);
  MemoryStream same(QByteArray("  ") + LargeDocument('y'));
  same.SetPosition(2);
  std::unique_ptr<XmlDocument> document = kept.Take(same, parsed);
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(same.Position(), same.Size());
  EXPECT_EQ(parsed.source.size, first.Size());
  EXPECT_EQ(parsed.body_count, 7);
  same.SetPosition(2);
  EXPECT_EQ(kept.Take(same, parsed), nullptr);  // taken once

  // A document not parsed from a source is not kept.
  kept.Keep(std::make_unique<XmlDocument>(), gaeb::internal::ParsedXmlSource{});
  first.SetPosition(0);
  EXPECT_EQ(kept.Take(first, parsed), nullptr);
}
