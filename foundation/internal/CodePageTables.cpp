#include "foundation/internal/CodePageTables.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <utility>

namespace foundation::internal {
namespace {

// One row per page: the characters of bytes 0x80..0xFF, eight bytes per line, the comment naming
// the first byte of the line.
// cp437: bytes 0x80..0xFF
constexpr char16_t kCp437Upper[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};
// cp850: bytes 0x80..0xFF
constexpr char16_t kCp850Upper[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,  // B0
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,  // C8
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,  // D0
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,  // D8
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,  // E0
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,  // E8
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,  // F0
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,  // F8
};
// cp858 is cp850 with the euro sign in place of the dotless i at 0xD5.
constexpr std::array<char16_t, 128> kCp858Upper = [] {
  std::array<char16_t, 128> upper{};
  std::copy(std::begin(kCp850Upper), std::end(kCp850Upper), upper.begin());
  upper[0xD5 - 0x80] = 0x20AC;
  return upper;
}();
// cp1252: bytes 0x80..0xFF
constexpr char16_t kCp1252Upper[128] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,  // A0
    0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,  // A8
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,  // B8
    0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,  // C0
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,  // C8
    0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7,  // D0
    0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,  // D8
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,  // E0
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,  // E8
    0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,  // F0
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,  // F8
};

const char16_t* UpperHalf(CodePage page) {
  switch (page) {
    case CodePage::kCp437:
      return kCp437Upper;
    case CodePage::kCp850:
      return kCp850Upper;
    case CodePage::kCp858:
      return kCp858Upper.data();
    case CodePage::kCp1252:
      return kCp1252Upper;
  }
  return kCp1252Upper;
}

// The upper half of one page sorted by character, for encoding by binary search.
using ReverseTable = std::array<std::pair<char16_t, uint8_t>, 128>;

ReverseTable MakeReverse(CodePage page) {
  ReverseTable table{};
  const char16_t* upper = UpperHalf(page);
  for (int i = 0; i < 128; ++i) table[i] = {upper[i], static_cast<uint8_t>(0x80 + i)};
  std::sort(table.begin(), table.end());
  return table;
}

const ReverseTable& Reverse(CodePage page) {
  // Built on first use (thread-safe static initialisation), no work at program start.
  static const std::array<ReverseTable, 4> tables = {MakeReverse(CodePage::kCp437), MakeReverse(CodePage::kCp850),
                                                     MakeReverse(CodePage::kCp858), MakeReverse(CodePage::kCp1252)};
  return tables[static_cast<size_t>(page)];
}

}  // namespace

int CodePageNumber(CodePage page) {
  switch (page) {
    case CodePage::kCp437:
      return 437;
    case CodePage::kCp850:
      return 850;
    case CodePage::kCp858:
      return 858;
    case CodePage::kCp1252:
      return 1252;
  }
  return 1252;
}

std::optional<CodePage> CodePageFromNumber(int number) {
  switch (number) {
    case 437:
      return CodePage::kCp437;
    case 850:
      return CodePage::kCp850;
    case 858:
      return CodePage::kCp858;
    case 1252:
      return CodePage::kCp1252;
    default:
      return std::nullopt;
  }
}

char16_t DecodeByte(uint8_t byte, CodePage page) { return byte < 0x80 ? char16_t(byte) : UpperHalf(page)[byte - 0x80]; }

int EncodeChar(char16_t ch, CodePage page) {
  if (ch < 0x80) return ch;
  const ReverseTable& table = Reverse(page);
  const auto it = std::lower_bound(table.begin(), table.end(), std::pair<char16_t, uint8_t>{ch, 0});
  return it != table.end() && it->first == ch ? it->second : -1;
}

QByteArray Encode(QStringView text, CodePage page) {
  QByteArray result;
  result.reserve(text.size());
  const char16_t* p = text.utf16();
  const char16_t* const end = p + text.size();
  // Code page 1252 holds Latin-1's 0xA0..0xFF at the same numbers: no table search for those.
  const bool latin1_upper = page == CodePage::kCp1252;
  for (; p < end; ++p) {
    const char16_t ch = *p;
    if (ch < 0x80 || (latin1_upper && ch >= 0xA0 && ch < 0x100)) {
      result.append(char(ch));
      continue;
    }
    // A character outside the BMP is one character, so it becomes one '?', not two.
    if (QChar::isHighSurrogate(ch) && p + 1 < end && QChar::isLowSurrogate(p[1])) ++p;
    const int byte = EncodeChar(ch, page);
    result.append(byte < 0 ? '?' : char(byte));
  }
  return result;
}

QString Decode(QByteArrayView bytes, CodePage page) {
  QString result(bytes.size(), Qt::Uninitialized);
  char16_t* out = reinterpret_cast<char16_t*>(result.data());
  const uint8_t* in = reinterpret_cast<const uint8_t*>(bytes.data());
  const qsizetype size = bytes.size();
  const char16_t* upper = UpperHalf(page);
  qsizetype i = 0;
  while (i < size) {
    // Eight ASCII bytes at once: most of a file is ASCII, and widening them needs no table (the
    // compiler turns this loop into vector code, which the table lookup prevents).
    if (size - i >= 8) {
      uint64_t word = 0;
      std::memcpy(&word, in + i, 8);
      if ((word & 0x8080808080808080ULL) == 0) {
        for (int k = 0; k < 8; ++k) out[i + k] = in[i + k];
        i += 8;
        continue;
      }
    }
    const uint8_t byte = in[i];
    out[i] = byte < 0x80 ? char16_t(byte) : upper[byte - 0x80];
    ++i;
  }
  return result;
}

}  // namespace foundation::internal
