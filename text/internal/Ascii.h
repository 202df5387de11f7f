// Byte tests of RTF and XML markup. They look at ASCII only and never at the process locale, so a
// byte reads the same whatever locale the program runs in (std::isalpha and std::tolower do not).
#pragma once

namespace text::internal {

[[nodiscard]] constexpr bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
[[nodiscard]] constexpr bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
// 'A' to 'Z' become 'a' to 'z'; every other byte stays.
[[nodiscard]] constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace text::internal
