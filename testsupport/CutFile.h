// Files cut short in transfer, made from fixtures for the tests of the readers and their callers.
#pragma once

#include <algorithm>

#include <QByteArray>

namespace testsupport {

// The first `count` lines of `bytes`, each with its line break (all of them when there are fewer).
[[nodiscard]] inline QByteArray FirstLines(const QByteArray& bytes, int count) {
  qsizetype end = 0;
  for (int i = 0; i < count && end >= 0; ++i) {
    end = bytes.indexOf('\n', end);
    if (end >= 0) ++end;
  }
  return end < 0 ? bytes : bytes.left(end);
}

// `bytes` with a block of `size` zero bytes in their middle, as a crash or a bad disk leaves it in a
// file, and the line (1-based) where the block begins.
struct ZeroBlock {
  QByteArray bytes;
  int line = 0;
};
[[nodiscard]] inline ZeroBlock WithZeroBlock(const QByteArray& bytes, int size = 400) {
  const qsizetype at = std::max<qsizetype>(bytes.size() / 2 - size / 2, 0);
  ZeroBlock block{bytes, int(bytes.left(at).count('\n')) + 1};
  block.bytes.replace(at, size, QByteArray(size, '\0'));
  return block;
}

}  // namespace testsupport
