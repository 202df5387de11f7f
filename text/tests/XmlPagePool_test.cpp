#include "text/internal/XmlPagePool.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include <QByteArray>

#include <gtest/gtest.h>

#include "text/Utils.XML.h"

namespace {

using text::internal::kXmlPoolPageSize;
using text::internal::XmlPoolAllocate;
using text::internal::XmlPoolBytesInUse;
using text::internal::XmlPoolBytesKept;
using text::internal::XmlPoolDeallocate;

constexpr size_t kBlockBytes = size_t{2} << 20;
constexpr size_t kPagesPerBlock = kBlockBytes / kXmlPoolPageSize;

// Each page filled with its own number, so two pages sharing memory show.
void Fill(void* page, size_t size, uint32_t number) {
  auto* words = static_cast<uint32_t*>(page);
  for (size_t i = 0; i < size / sizeof(uint32_t); ++i) words[i] = number;
}
bool Holds(const void* page, size_t size, uint32_t number) {
  const auto* words = static_cast<const uint32_t*>(page);
  for (size_t i = 0; i < size / sizeof(uint32_t); ++i)
    if (words[i] != number) return false;
  return true;
}

// Pages freed and handed out again in mixed order never overlap a page in use, whatever the size
// (sizes the pool does not serve come from malloc and go back there).
TEST(XmlPagePool, PagesInUseKeepTheirBytes) {
  const size_t in_use_before = XmlPoolBytesInUse();
  const size_t sizes[] = {kXmlPoolPageSize, kXmlPoolPageSize, 100, kXmlPoolPageSize / 2 + 8, kXmlPoolPageSize + 1};
  struct Page {
    void* at;
    size_t size;
    uint32_t number;
  };
  std::vector<Page> pages;
  uint32_t number = 0;
  const auto allocate = [&](size_t count) {
    for (size_t i = 0; i < count; ++i, ++number) {
      const size_t size = sizes[number % std::size(sizes)];
      void* at = XmlPoolAllocate(size);
      ASSERT_NE(at, nullptr);
      Fill(at, size, number);
      pages.push_back({at, size, number});
    }
  };
  allocate(3 * kPagesPerBlock);
  // Every third page freed, then as many again and more: freed pages and fresh ones both reused.
  std::vector<Page> kept;
  for (size_t i = 0; i < pages.size(); ++i) {
    if (i % 3 == 1)
      XmlPoolDeallocate(pages[i].at);
    else
      kept.push_back(pages[i]);
  }
  pages = kept;
  allocate(2 * kPagesPerBlock);
  std::set<const void*> addresses;
  for (const Page& p : pages) {
    SCOPED_TRACE(testing::Message() << "page " << p.number << " of " << p.size << " bytes");
    EXPECT_TRUE(Holds(p.at, p.size, p.number));
    EXPECT_TRUE(addresses.insert(p.at).second);
  }
  size_t pooled = 0;
  for (const Page& p : pages) pooled += p.size > kXmlPoolPageSize / 2 && p.size <= kXmlPoolPageSize ? 1 : 0;
  EXPECT_EQ(XmlPoolBytesInUse() - in_use_before, pooled * kXmlPoolPageSize);
  for (const Page& p : pages) XmlPoolDeallocate(p.at);
  EXPECT_EQ(XmlPoolBytesInUse(), in_use_before);
  // Memory from malloc (the parser before the pool was installed) and null are freed too.
  XmlPoolDeallocate(std::malloc(kXmlPoolPageSize));
  XmlPoolDeallocate(nullptr);
}

// The blocks of a document freed as a whole serve the next one; beyond a bound the memory goes back
// to the system, and blocks given back serve again.
TEST(XmlPagePool, FreedBlocksServeTheNextDocumentUpToABound) {
  const auto document = [](size_t pages) {
    std::vector<void*> out;
    for (size_t i = 0; i < pages; ++i) {
      out.push_back(XmlPoolAllocate(kXmlPoolPageSize));
      std::memset(out.back(), 0x5a, kXmlPoolPageSize);
    }
    return out;
  };
  const auto free_all = [](const std::vector<void*>& pages) {
    for (void* p : pages) XmlPoolDeallocate(p);
  };
  std::vector<void*> first = document(4 * kPagesPerBlock);
  const std::set<void*> first_addresses(first.begin(), first.end());
  free_all(first);
  EXPECT_GE(XmlPoolBytesKept(), 4 * kBlockBytes);
  std::vector<void*> second = document(4 * kPagesPerBlock);
  for (void* p : second) EXPECT_TRUE(first_addresses.count(p)) << "a fresh page while freed ones were kept";
  free_all(second);

  // A large document: more empty blocks than the pool keeps.
  std::vector<void*> large = document(80 * kPagesPerBlock);
  const size_t kept_while_large = XmlPoolBytesKept();
  free_all(large);
  const size_t kept = XmlPoolBytesKept();
  EXPECT_LT(kept, 80 * kBlockBytes);
  EXPECT_GT(kept, kept_while_large);
  free_all(document(80 * kPagesPerBlock));  // kept blocks and ones given back, all written to
  EXPECT_EQ(XmlPoolBytesKept(), kept);
}

// Parsed documents take their node pages from the pool once the library is started, and give them
// back when they go.
TEST(XmlPagePool, DocumentsUseThePool) {
  const size_t before = XmlDocument::PooledBytes();
  QByteArray xml = QByteArrayLiteral("<r>");
  for (int i = 0; i < 20000; ++i) xml += "<item n=\"" + QByteArray::number(i) + "\">text</item>";
  xml += "</r>";
  {
    XmlDocument doc;
    ASSERT_TRUE(doc.LoadFromBytes(xml).ok);
    if (XmlDocument::PooledBytes() == before) GTEST_SKIP() << "no pool in this build (sanitizers keep malloc)";
    EXPECT_GT(XmlDocument::PooledBytes(), before);
    EXPECT_EQ(doc.DocumentElement().LastChild().Attribute("n"), u"19999");
  }
  EXPECT_EQ(XmlDocument::PooledBytes(), before);
}

}  // namespace
