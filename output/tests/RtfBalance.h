// A strict reading of RTF group structure for tests and the fuzz target: braces count outside
// control symbols ("\{", "\'hh", ...) and outside "\binN" data. No library code depends on it.
#pragma once

#include <cstdint>

#include <QByteArray>

namespace rtfcheck {

struct Balance {
  bool balanced = false;  // never below 0, back to 0 at the end
  int max_depth = 0;
};

inline Balance CheckGroups(const QByteArray& rtf) {
  const char* p = rtf.constData();
  const char* const end = p + rtf.size();
  int depth = 0;
  Balance result;
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  while (p < end) {
    const char c = *p;
    if (c == '\\') {
      if (p + 1 >= end) return result;  // a dangling escape
      if (letter(p[1])) {
        const char* name = p + 1;
        const char* q = name;
        while (q < end && letter(*q)) ++q;
        const bool bin = q - name == 3 && name[0] == 'b' && name[1] == 'i' && name[2] == 'n';
        const bool negative = q < end && *q == '-';
        if (negative) ++q;
        int64_t n = 0;
        while (q < end && digit(*q)) {
          if (n < (int64_t{1} << 40)) n = n * 10 + (*q - '0');
          ++q;
        }
        if (q < end && *q == ' ') ++q;
        if (bin && !negative) {
          if (n > end - q) return result;  // data runs past the end
          q += n;
        }
        p = q;
      } else if (p[1] == '\'') {
        if (end - p < 4) return result;
        p += 4;
      } else {
        p += 2;
      }
      continue;
    }
    if (c == '{') {
      if (++depth > result.max_depth) result.max_depth = depth;
    } else if (c == '}') {
      if (--depth < 0) return result;
    }
    ++p;
  }
  result.balanced = depth == 0;
  return result;
}

}  // namespace rtfcheck
