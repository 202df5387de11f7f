// Thin platform helpers. The window, device-context and font wrappers of the Windows build have no
// counterpart in a program whose windows and printing belong to Qt, so only the helpers that carry
// meaning without them remain: arithmetic, result codes and the code pages the encodings use.
#pragma once

#include <cstdint>

// a * b / c rounded to the nearest integer (halves away from zero), computed in 64 bits; -1 when c
// is 0 or the result does not fit into 32 bits.
[[nodiscard]] int32_t OsMulDiv(int32_t a, int32_t b, int32_t c);
// All bits set for a result code that is not negative, else 0.
[[nodiscard]] uint32_t OsSucceeded(int32_t hresult);
// The program's fixed code pages: DOS 858, ANSI 1252 (the same on every machine).
[[nodiscard]] uint32_t OsGetOEMCP();
[[nodiscard]] uint32_t OsGetACP();
// Whether the program has a table for the code page (437, 850, 858, 1252).
[[nodiscard]] bool OsIsValidCodePage(uint32_t code_page);
// The program never changes the C or thread locale, and its formatting reads explicit settings, so
// there is nothing to fix; kept for the start-up sequence.
void FixThreadLocale();
