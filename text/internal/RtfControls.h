// The RTF vocabulary every reader of the program shares: one table of the control words it knows
// (what each one does, the character a symbol stands for, the destination a group word opens), and
// one walker of the state RTF scopes to groups (the "\uc" count and the fallback characters that
// follow "\u"). The tree, the document model and the XHTML converter each keep only what they do
// with a word. Also the limits on values from outside, so sizes and positions taken from a file
// never overflow later arithmetic.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QByteArrayView>

#include "text/Utils.RTF.Tree.h"

namespace text::internal {

// The largest font size, in half points (1638 points, the most word processors take).
inline constexpr int32_t kMaxFontHalfPoints = 3276;
// The largest length or position in twips (about 17.6 m), far beyond any page.
inline constexpr int32_t kMaxTwips = 1000000;

// What a control word does. Words outside the table are kUnknown; readers may still look at them
// (row definitions are copied by prefix, for example).
enum class RtfControl : uint8_t {
  kUnknown,
  kIgnorable,    // "\*": the group is a destination a reader may skip
  kDestination,  // a group word whose content is no text (Info().destination says which)
  // Breaks and characters
  kPar,
  kLine,
  kTab,
  kCell,
  kRow,
  kNestCell,
  kNestRow,
  kPage,
  kSect,
  kColumn,
  kSymbol,  // a character, Info().character
  kUnicode,
  kUnicodeCount,
  // Character format
  kPlain,
  kBold,
  kItalic,
  kUnderline,  // every underline kind ("ul", "uldb", "ulwave", ...); parameter 0 switches it off
  kUnderlineNone,
  kStrike,
  kSuper,
  kSub,
  kNoSuperSub,
  kProtect,
  kFont,
  kFontSize,
  kColor,
  kBackColor,  // "cb", "chcbpat"
  kHighlight,
  kAllCaps,
  kSmallCaps,
  kHidden,
  kOutline,
  kShadow,
  kEmboss,
  kImprint,
  kExpand,       // "expnd": character spacing in quarter points
  kExpandTwips,  // "expndtw"
  kKerning,
  kUp,    // raised by half points
  kDown,  // lowered by half points
  // Paragraph format
  kPard,
  kAlignLeft,
  kAlignRight,
  kAlignCenter,
  kAlignJustify,
  kIndentLeft,
  kIndentRight,
  kIndentFirst,
  kSpaceBefore,
  kSpaceAfter,
  kLineSpacing,
  kLineMultiple,  // "slmult"
  kInTable,
  kTabPosition,  // "tx"
  kTabBar,       // "tb"
  kTabRight,
  kTabCenter,
  kTabDecimal,
  kLeaderDots,
  kLeaderHyphens,
  kLeaderUnderline,
  kLeaderThick,
  kLeaderEquals,
  // Tables and the document
  kRowDefinition,  // "trowd"
  kCellRight,      // "cellx"
  kRowGap,         // "trgaph"
  kRowLeft,        // "trleft"
  kDefaultFont,    // "deff"
};

struct RtfControlInfo {
  RtfControl control = RtfControl::kUnknown;
  char16_t character = 0;              // kSymbol: the character it stands for
  TRTFSpecial destination = rsNormal;  // kDestination: how the tree marks the group
};

// The entry of a control word: the word alone, without backslash and parameter ("ul" of "ul0"), or
// a control symbol ("~"). Unknown words give an entry of kUnknown.
[[nodiscard]] const RtfControlInfo& LookupRtfControl(QByteArrayView word);

// One control split into its word, its entry and its parameter.
struct RtfControlParts {
  QByteArrayView word;       // the leading letters (or the symbol)
  QByteArrayView parameter;  // the rest: "-360" of "li-360"; empty when there is none
  int value = 0;             // the parameter as a 32-bit number, 0 when it is none
  const RtfControlInfo* info = nullptr;
  [[nodiscard]] RtfControl Control() const { return info->control; }
  // Toggles ("b", "b1", "b0"): on unless the parameter is exactly "0".
  [[nodiscard]] bool IsOn() const { return parameter != QByteArrayView("0"); }
  // "\u" with a number: the UTF-16 code unit (negative numbers stand for those above 32767).
  [[nodiscard]] bool IsUnicodeCharacter() const {
    return info->control == RtfControl::kUnicode && !parameter.isEmpty();
  }
  [[nodiscard]] char16_t UnicodeCharacter() const {
    return static_cast<char16_t>(static_cast<uint32_t>(value) & 0xFFFF);
  }
};
[[nodiscard]] RtfControlParts SplitRtfControl(QByteArrayView text);

// The state RTF scopes to groups, shared by every reader: the "\uc" count of each open group (1 in
// the root) and the fallback characters still to skip after a "\u". A reader feeds it every group
// start and end, control, text run and binary run in document order and acts on what it hands
// back. A group boundary ends the skipping.
class RtfGroupWalker {
 public:
  RtfGroupWalker() : counts_(1, 1) {}

  void GroupStart();
  void GroupEnd();  // never pops the root
  // Keeps "\uc" and the skip after "\u". Answers false for a control that is itself a skipped
  // fallback character (the reader ignores it), true for every other control, "\u" included.
  bool Control(const RtfControlParts& control);
  // The bytes of a text run that are no fallback characters.
  [[nodiscard]] QByteArrayView Text(QByteArrayView bytes);
  // A binary run counts as one fallback character; true when it is no fallback.
  bool Binary();
  [[nodiscard]] int Depth() const { return static_cast<int>(counts_.size()) - 1; }

 private:
  std::vector<int> counts_;  // "\uc" of each open group, never empty
  int pending_ = 0;          // fallback characters still to skip
};

}  // namespace text::internal
