// Files cut short in transfer, made from fixtures for the tests of the readers and their callers.
#pragma once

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

}  // namespace testsupport
