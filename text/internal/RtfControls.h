// Limits on values that come from outside (RTF parameters, CSS lengths), shared by the text readers
// so that sizes and positions taken from a file never overflow later arithmetic.
#pragma once

#include <cstdint>
#include <optional>

#include <QByteArrayView>

namespace text::internal {

// The largest font size, in half points (1638 points, the most word processors take).
inline constexpr int32_t kMaxFontHalfPoints = 3276;
// The largest length or position in twips (about 17.6 m), far beyond any page.
inline constexpr int32_t kMaxTwips = 1000000;

// What an underline control word does: true for the underline kinds ("ul", "uldb", "ulwave", ...)
// unless their parameter is 0, false for "ulnone", nothing for other words (the underline colour
// "ulc" leaves the underline as it is).
[[nodiscard]] std::optional<bool> UnderlineOf(QByteArrayView word, QByteArrayView parameter);

}  // namespace text::internal
