// Wildcard masks for names, such as "*.x8?" or "[!a-c]*.txt". A mask is compiled once and then
// matched against any number of names; matching ignores case and backtracks over "*".
#pragma once

#include <bitset>
#include <cstdint>
#include <vector>

#include <QString>

#include "foundation/Exceptions.h"

// A mask that cannot be compiled; the message names the mask and the 1-based position of the fault.
class EMaskException : public Exception {
 public:
  using Exception::Exception;
};

class TMask {
 public:
  // Raises EMaskException for a faulty mask: a "[" without "]", an empty set, a "-" without a
  // character before it, or more than 30 "*".
  explicit TMask(const QString& MaskValue);

  // Case-insensitive; never raises.
  [[nodiscard]] bool Matches(const QString& Filename) const;

  // At most this many "*" in one mask (each one is a resume point while matching).
  static constexpr int kMaxWildcards = 30;

 private:
  enum class StateKind : uint8_t { kLiteral, kAny, kSet, kPair };
  struct MaskState {
    bool skip_to = false;  // preceded by "*": may be found anywhere later in the name
    StateKind kind = StateKind::kLiteral;
    char16_t literal = 0;  // upper-cased; the closing state holds 0 and matches only the end
    bool negate = false;
    std::bitset<256> set;   // upper-cased codes; codes above 255 are never in it
    char16_t pair[2] = {};  // surrogate pair, compared without case folding
  };

  // Whether `state` accepts the name at `pos` (the closing state accepts only the end).
  [[nodiscard]] static bool Accepts(const MaskState& state, const QString& name, qsizetype pos);
  [[nodiscard]] static qsizetype Width(const MaskState& state) { return state.kind == StateKind::kPair ? 2 : 1; }

  std::vector<MaskState> FMaskStates;  // in mask order, the closing literal 0 last
};
