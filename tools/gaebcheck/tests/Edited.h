// Bids and tenders edited by hand in the tests of the tool: a field of a file written by the program
// replaced by what a damaged or a foreign file holds.
#pragma once

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include <QByteArray>

namespace gaebcheck {

// `bytes` with the one occurrence of each `from` replaced by its `to`; a `from` that is not there
// exactly once fails the test.
using Edits = std::vector<std::pair<QByteArray, QByteArray>>;

inline QByteArray Edited(QByteArray bytes, const Edits& edits) {
  for (const auto& [from, to] : edits) {
    EXPECT_EQ(bytes.count(from), 1) << from.constData();
    bytes.replace(from, to);
  }
  return bytes;
}

}  // namespace gaebcheck
