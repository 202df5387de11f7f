#include "text/internal/RtfControls.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "text/internal/Ascii.h"

namespace text::internal {

namespace {

// One row of the table: the word, matched by exact bytes, and what it means.
struct Entry {
  std::string_view word;
  RtfControlInfo info;
};

using C = RtfControl;

// The control words the readers know. Symbols stand for the character given; destinations name
// the mark the tree gives their group.
constexpr Entry kEntries[] = {
    {"*", {C::kIgnorable}},
    {"fonttbl", {C::kDestination, 0, rsFontTbl}},
    {"colortbl", {C::kDestination, 0, rsColorTbl}},
    {"stylesheet", {C::kDestination, 0, rsStyles}},
    {"info", {C::kDestination, 0, rsInfo}},
    {"pict", {C::kDestination, 0, rsPicture}},
    {"object", {C::kDestination, 0, rsObject}},
    // Bookmark names are no text, written with or without "\*" (our own helpers write it without).
    {"bkmkstart", {C::kDestination, 0, rsComment}},
    {"bkmkend", {C::kDestination, 0, rsComment}},

    {"par", {C::kPar}},
    {"line", {C::kLine}},
    {"tab", {C::kTab}},
    {"cell", {C::kCell}},
    {"row", {C::kRow}},
    {"nestcell", {C::kNestCell}},
    {"nestrow", {C::kNestRow}},
    {"page", {C::kPage}},
    {"sect", {C::kSect}},
    {"column", {C::kColumn}},
    {"emdash", {C::kSymbol, 0x2014}},
    {"endash", {C::kSymbol, 0x2013}},
    {"emspace", {C::kSymbol, 0x2003}},
    {"enspace", {C::kSymbol, 0x2002}},
    {"bullet", {C::kSymbol, 0x2022}},
    {"lquote", {C::kSymbol, 0x2018}},
    {"rquote", {C::kSymbol, 0x2019}},
    {"ldblquote", {C::kSymbol, 0x201C}},
    {"rdblquote", {C::kSymbol, 0x201D}},
    {"~", {C::kSymbol, 0x00A0}},  // no-break space
    {"_", {C::kSymbol, 0x2011}},  // no-break hyphen
    {"-", {C::kSymbol, 0x00AD}},  // soft hyphen
    {"u", {C::kUnicode}},
    {"uc", {C::kUnicodeCount}},

    {"plain", {C::kPlain}},
    {"b", {C::kBold}},
    {"i", {C::kItalic}},
    {"ul", {C::kUnderline}},
    {"uld", {C::kUnderline}},
    {"uldash", {C::kUnderline}},
    {"uldashd", {C::kUnderline}},
    {"uldashdd", {C::kUnderline}},
    {"uldb", {C::kUnderline}},
    {"ulhwave", {C::kUnderline}},
    {"ulldash", {C::kUnderline}},
    {"ulth", {C::kUnderline}},
    {"ulthd", {C::kUnderline}},
    {"ulthdash", {C::kUnderline}},
    {"ulthdashd", {C::kUnderline}},
    {"ulthdashdd", {C::kUnderline}},
    {"ulthldash", {C::kUnderline}},
    {"ululdbwave", {C::kUnderline}},
    {"ulw", {C::kUnderline}},
    {"ulwave", {C::kUnderline}},
    {"ulnone", {C::kUnderlineNone}},  // the underline colour "ulc" is no underline: not listed
    {"strike", {C::kStrike}},
    {"super", {C::kSuper}},
    {"sub", {C::kSub}},
    {"nosupersub", {C::kNoSuperSub}},
    {"protect", {C::kProtect}},
    {"f", {C::kFont}},
    {"fs", {C::kFontSize}},
    {"cf", {C::kColor}},
    {"cb", {C::kBackColor}},
    {"chcbpat", {C::kBackColor}},
    {"highlight", {C::kHighlight}},
    {"caps", {C::kAllCaps}},
    {"scaps", {C::kSmallCaps}},
    {"v", {C::kHidden}},
    {"outl", {C::kOutline}},
    {"shad", {C::kShadow}},
    {"embo", {C::kEmboss}},
    {"impr", {C::kImprint}},
    {"expnd", {C::kExpand}},
    {"expndtw", {C::kExpandTwips}},
    {"kerning", {C::kKerning}},
    {"up", {C::kUp}},
    {"dn", {C::kDown}},

    {"pard", {C::kPard}},
    {"ql", {C::kAlignLeft}},
    {"qr", {C::kAlignRight}},
    {"qc", {C::kAlignCenter}},
    {"qj", {C::kAlignJustify}},
    {"li", {C::kIndentLeft}},
    {"ri", {C::kIndentRight}},
    {"fi", {C::kIndentFirst}},
    {"sb", {C::kSpaceBefore}},
    {"sa", {C::kSpaceAfter}},
    {"sl", {C::kLineSpacing}},
    {"slmult", {C::kLineMultiple}},
    {"intbl", {C::kInTable}},
    {"tx", {C::kTabPosition}},
    {"tb", {C::kTabBar}},
    {"tqr", {C::kTabRight}},
    {"tqc", {C::kTabCenter}},
    {"tqdec", {C::kTabDecimal}},
    {"tldot", {C::kLeaderDots}},
    {"tlhyph", {C::kLeaderHyphens}},
    {"tlul", {C::kLeaderUnderline}},
    {"tlth", {C::kLeaderThick}},
    {"tleq", {C::kLeaderEquals}},

    {"trowd", {C::kRowDefinition}},
    {"cellx", {C::kCellRight}},
    {"trgaph", {C::kRowGap}},
    {"trleft", {C::kRowLeft}},
    {"deff", {C::kDefaultFont}},
};

constexpr size_t kEntryCount = sizeof(kEntries) / sizeof(kEntries[0]);

// The 32-bit FNV-1a hash, whose multiplication is meant to wrap. It builds the table and serves
// lookups, so both agree on the slots. The cast makes bytes from 0x80 up hash alike whether char
// is signed or not.
constexpr uint32_t Hash(const char* p, size_t n) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < n; ++i) {
    h ^= static_cast<unsigned char>(p[i]);
    h *= 16777619u;
  }
  return h;
}

// Open addressing over the entries, built by the compiler: a lookup costs one hash and, nearly
// always, one comparison, which the readers pay for every control word they meet.
constexpr size_t kSlots = 512;
// The probing loops stop only at a free slot, so the table must not fill up; staying under half
// also keeps the probe runs short.
static_assert(kEntryCount < kSlots / 2);
// Each slot holds an index into kEntries, or -1 when free, as 0 is a valid index. An entry whose
// slot is taken moves to the next one, from 511 on to 0.
constexpr std::array<int16_t, kSlots> kSlotTable = [] {
  std::array<int16_t, kSlots> table{};
  for (int16_t& s : table) s = -1;
  for (size_t i = 0; i < kEntryCount; ++i) {
    size_t slot = Hash(kEntries[i].word.data(), kEntries[i].word.size()) % kSlots;
    while (table[slot] >= 0) slot = (slot + 1) % kSlots;
    table[slot] = static_cast<int16_t>(i);
  }
  return table;
}();

// Has static lifetime, so a lookup can return a reference to it.
constexpr RtfControlInfo kUnknownInfo{};

}  // namespace

// Follows the same probe order as the table build and gives up at the first free slot. Case
// matters: "PAR" does not find "par". An empty word matches no entry and gives the unknown one.
const RtfControlInfo& LookupRtfControl(QByteArrayView word) {
  const auto n = static_cast<size_t>(word.size());
  size_t slot = Hash(word.data(), n) % kSlots;
  while (kSlotTable[slot] >= 0) {
    const Entry& entry = kEntries[kSlotTable[slot]];
    if (entry.word.size() == n && std::memcmp(entry.word.data(), word.data(), n) == 0) return entry.info;
    slot = (slot + 1) % kSlots;
  }
  return kUnknownInfo;
}

// The word and parameter are views into `text`, which must outlive the result. "li-360" splits
// into "li" and "-360". For empty text both are empty and the entry is the unknown one, so `info`
// is set in every case.
RtfControlParts SplitRtfControl(QByteArrayView text) {
  RtfControlParts control;
  // The first byte belongs to the word even when it is no letter, which makes a symbol such as "~"
  // a word of its own.
  qsizetype letters = text.isEmpty() ? 0 : 1;
  while (letters < text.size() && IsAsciiLetter(text[letters])) ++letters;
  control.word = text.first(letters);
  control.parameter = text.sliced(letters);
  // Takes the whole control, not just the parameter cut off above.
  control.value = RtfControlValue(text);
  control.info = &LookupRtfControl(control.word);
  return control;
}

void RtfGroupWalker::GroupStart() {
  counts_.push_back(counts_.back());
  pending_ = 0;
}

void RtfGroupWalker::GroupEnd() {
  // Leaving a group brings back the outer count. A surplus group end keeps the root entry, so
  // counts_.back() stays valid.
  if (counts_.size() > 1) counts_.pop_back();
  pending_ = 0;
}

bool RtfGroupWalker::Control(const RtfControlParts& control) {
  if (control.IsUnicodeCharacter()) {
    pending_ = counts_.back();
    return true;
  }
  if (control.Control() == RtfControl::kUnicodeCount) {
    counts_.back() = std::max(0, control.value);
    return true;
  }
  if (pending_ > 0) {
    --pending_;
    return false;
  }
  return true;
}

// Each byte counts as one fallback. With 2 pending, "abc" yields "c"; a run of just "a" yields an
// empty view and leaves 1 pending for whatever comes next.
QByteArrayView RtfGroupWalker::Text(QByteArrayView bytes) {
  if (pending_ == 0) return bytes;
  const qsizetype skip = std::min<qsizetype>(pending_, bytes.size());
  pending_ -= static_cast<int>(skip);
  return bytes.sliced(skip);
}

// However long the run is, it uses up a single fallback.
bool RtfGroupWalker::Binary() {
  if (pending_ == 0) return true;
  --pending_;
  return false;
}

}  // namespace text::internal
