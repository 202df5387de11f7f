// Exact tables for the DOS and ANSI code pages, independent of iconv and the locale,
// so a file reads and writes the same on every machine. Bytes 0x00..0x7F are ASCII in every page.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>

namespace foundation::internal {

enum class CodePage : uint8_t { kCp437, kCp850, kCp858, kCp1252 };

// The Windows number of the page (437, 850, 858, 1252).
[[nodiscard]] int CodePageNumber(CodePage page);
// The page with that Windows number; nullopt for a page we have no table of.
[[nodiscard]] std::optional<CodePage> CodePageFromNumber(int number);

// Every byte of every page maps to one character: the five bytes cp1252 leaves unassigned
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) become the C1 controls of the same value, as Windows reads them,
// so that all 256 bytes survive a decode and encode.
[[nodiscard]] char16_t DecodeByte(uint8_t byte, CodePage page);
// The byte of `ch` in the page, or -1 when the page has no such character.
[[nodiscard]] int EncodeChar(char16_t ch, CodePage page);

[[nodiscard]] QByteArray Encode(QStringView text, CodePage page);   // missing characters become '?'
[[nodiscard]] QString Decode(QByteArrayView bytes, CodePage page);  // never fails, see DecodeByte

}  // namespace foundation::internal
