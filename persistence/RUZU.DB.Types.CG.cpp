/*
 * Recognises editions of DIN 276 in free text, decides whether two records are equal or
 * compatible, and sorts position entries into groups. TCGNormRec::Parse() splits the text into
 * words and matches them against the edition tables; TCGFullRec::SetFromStr() takes over its
 * result. Comparison relies on type, part, year and month, with the caption deciding for some
 * types. TCGPosGroup offers two groupings: one by quantity, name and share, the other by name
 * alone. Both copy the entries and leave the input unchanged.
 */
#include "persistence/RUZU.DB.Types.CG.h"

#include <array>
#include <span>

#include <QStringList>

namespace {

// Editions of DIN 276, oldest first; the newest is searched first.
constexpr std::array<DIN276Edition, 5> kPart1Editions = {{{1981, 4}, {1993, 6}, {2006, 11}, {2008, 12}, {2018, 12}}};
// Must stay non-empty and sorted like the list for part 1, because Parse() takes the last element
// as the newest edition.
constexpr std::array<DIN276Edition, 1> kPart4Editions = {{{2009, 8}}};

// Any other part, such as the 0 left by Clear(), gives an empty span, so SetYear() then finds no
// month.
std::span<const DIN276Edition> EditionsOfPart(uint8_t part) {
  if (part == 4) return kPart4Editions;
  if (part == 1) return kPart1Editions;
  return {};
}

// Letters beyond ASCII count only if they are German; a dash, colon, slash or blank ends a word.
bool IsWordChar(QChar ch) {
  const char16_t c = ch.unicode();
  if (c < 128) return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
  return c == u'Ä' || c == u'Ö' || c == u'Ü' || c == u'ä' || c == u'ö' || c == u'ü' || c == u'ß';
}

// Every character that is no word character ends a word; empty words stay, so "276-1" and "276 - 1"
// differ by one empty word.
QStringList SplitWords(const QString& text) {
  QStringList words;
  QString word;
  for (const QChar ch : text) {
    if (IsWordChar(ch)) {
      word += ch;
    } else {
      words << word;
      word.clear();
    }
  }
  // The last word is added even when empty, so the list has at least one element. "DIN
  // 276-1:2018-12" gives DIN, 276, 1, 2018 and 12.
  words << word;
  return words;
}

// A word of decimal digits only; letters or an over-long number give nothing.
std::optional<int> DecimalNumber(const QString& word) {
  // The digit test comes first because toInt() would also accept a sign; ok then catches only
  // overflow.
  if (word.isEmpty()) return std::nullopt;
  for (const QChar ch : word) {
    if (ch < u'0' || ch > u'9') return std::nullopt;
  }
  bool ok = false;
  const int value = word.toInt(&ok);
  return ok ? std::optional<int>(value) : std::nullopt;
}

bool SameText(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Both null, or both set to the same value.
template <typename Nullable>
bool SameValue(const Nullable& a, const Nullable& b) {
  return a.IsNull() == b.IsNull() && a.Value() == b.Value();
}

}  // namespace

DIN276Edition DIN2761Edition(TKnownDIN2761Kind kind) {
  // The kinds index the table directly, so their order from dk1981 to dk2018 has to match its
  // rows. Other kinds give year 0 and month 0.
  if (kind < dk1981 || kind > dk2018) return {0, 0};
  return kPart1Editions[kind - dk1981];
}

// ---------------------------------------------------------------------------------------------------

void TCGNormRec::Clear() {
  CGType = cgtUnknown;
  Year.Clear();
  Month.Clear();
  Part = 0;
}

// Type and part must be set first, as they choose the table: for part 1 the year 2018 sets month
// 12. A null year or one outside the table leaves Month as it was.
void TCGNormRec::SetYear(TInteger year) {
  Year = year;
  if (CGType != cgtDIN276 || year.IsNull()) return;
  for (const DIN276Edition& edition : EditionsOfPart(Part)) {
    if (edition.Year == year.Value()) Month = TInteger(int32_t{edition.Month});
  }
}

void TCGNormRec::Parse(const QString& text) {
  Clear();
  const QStringList words = SplitWords(text);
  const int count = static_cast<int>(words.size());
  // DIN and 276 must be words of their own, but other words may stand between them. Without DIN, i
  // starts beyond the end and the type stays unknown.
  int din = 0;
  while (din < count && !SameText(words[din], QStringLiteral("DIN"))) ++din;
  int i = din + 1;
  while (i < count && words[i] != u"276") ++i;
  if (i >= count) return;
  CGType = cgtDIN276;

  // Skips the empty words that " - " leaves, so "276 - 4" is read like "276-4".
  ++i;
  while (i < count && words[i].isEmpty()) ++i;
  // Part 1 holds unless the next word is 4.
  Part = 1;
  if (i < count && words[i] == u"1") {
    ++i;
  } else if (i < count && words[i] == u"4") {
    Part = 4;
    ++i;
  }
  // The search for year and month begins behind the part number, so the 1 of "276-1" is never
  // taken for a month.
  const int start = i;
  const std::span<const DIN276Edition> editions = EditionsOfPart(Part);

  // A number of 100 or more must be an edition year, a smaller one the last two digits of one. A
  // number that names no edition still counts when it lies after the newest edition (a two-digit
  // number taken in the newest edition's century): a newer edition than the program knows.
  const auto match_edition = [&](int number) {
    // Newest first; 93 finds 1993 and 18 finds 2018, each with the month of the table.
    for (auto it = editions.rbegin(); it != editions.rend(); ++it) {
      if ((number >= 100 && it->Year == number) || (number < 100 && it->Year % 100 == number)) {
        Year = TInteger(int32_t{it->Year});
        Month = TInteger(int32_t{it->Month});
        return true;
      }
    }
    const int newest = editions.back().Year;
    const int year = number < 100 ? newest / 100 * 100 + number : number;
    // An unknown year up to the newest edition is refused, and the search goes on with other
    // words. For part 1, 2010 fails while 2020 is accepted with Month still null.
    if (year <= newest) return false;
    Year = TInteger(year);
    return true;
  };
  const auto find_month = [&](int year_word) {
    // Looks at the word before the year first, then at those after it; a year at start has no
    // usable word before it. Both "276 03/2020" and "276 2020-03" give month 3.
    for (int k = year_word != start ? year_word - 1 : year_word + 1; k < count; ++k) {
      if (k == year_word) continue;
      const std::optional<int> month = DecimalNumber(words[k]);
      if (month && *month >= 1 && *month <= 12) {
        Month = TInteger(*month);
        return;
      }
    }
  };
  // Four-digit years first, scanning from the end; then two-digit ones.
  for (const int length : {4, 2}) {
    for (int k = count - 1; k >= start; --k) {
      if (words[k].size() != length) continue;
      const std::optional<int> number = DecimalNumber(words[k]);
      if (!number || !match_edition(*number)) continue;
      // A known edition has its month from the table already, which wins over a month in the text.
      if (Month.IsNull()) find_month(k);
      return;
    }
  }
}

// ---------------------------------------------------------------------------------------------------

void TCGFullRec::Clear() { *this = TCGFullRec(); }

void TCGFullRec::Init(TKnownDIN2761Kind kind, int64_t id) {
  Clear();
  CGType = cgtDIN276;
  // The kinds name editions of part 1 only. A kind outside the range keeps that part but leaves
  // year and month null.
  CGSubType = 1;
  if (kind >= dk1981 && kind <= dk2018) {
    const DIN276Edition edition = DIN2761Edition(kind);
    CGYear = TInteger(int32_t{edition.Year});
    CGMonth = TInteger(int32_t{edition.Month});
  }
  ID = id;
}

void TCGFullRec::SetFromStr(const QString& text) {
  TCGNormRec norm;
  // Parsing comes before Clear(), so text may even be a string of this record. Clear() also resets
  // ID and caption.
  norm.Parse(text);
  Clear();
  CGType = norm.CGType;
  CGSubType = norm.Part;
  CGYear = norm.Year;
  CGMonth = norm.Month;
}

bool TCGFullRec::IsEqual(const TCGFullRec& other) const {
  if (CGType != other.CGType || CGSubType != other.CGSubType || !SameValue(CGYear, other.CGYear) ||
      !SameValue(CGMonth, other.CGMonth)) {
    return false;
  }
  // The caption decides only for types other than these two; ID is never compared.
  return CGType == cgtDIN276 || CGType == cgtCPV || SameText(CGCaption, other.CGCaption);
}

bool TCGFullRec::IsCompatible(const TCGFullRec& other) const {
  if (CGType != other.CGType || CGSubType != other.CGSubType) return false;
  switch (CGType) {
    case cgtDIN276:
      if (SameValue(CGYear, other.CGYear)) return CGSubType == 1 || CGSubType == 4;
      // The 1981 edition of part 1 fits only itself; the later editions fit each other.
      return CGSubType == 1 && CGYear.Value() > 1981 && other.CGYear.Value() > 1981;
    case cgtLocality:
    case cgtWorkCategory:
    case cgtCostUnit:
    case cgtCPV:
      return true;
    case cgtMisc:
      return SameText(CGCaption, other.CGCaption);
    // An unknown type is not compatible even with itself.
    default:
      return false;
  }
}

std::vector<TCGPosEntry> TCGFullRec::GetCGIDEntries(const std::vector<TCGPosEntry>& entries) const {
  return TCGPosEntry::GetCGIDEntries(entries, ID);
}

// ---------------------------------------------------------------------------------------------------

void TCGPosEntry::Init() {
  *this = TCGPosEntry();
  // A new entry starts as a whole one, so IsWhole() holds until its share or type is changed.
  PosType = cgtPercent;
  Value = TDouble(100.0);
}

void TCGPosEntry::InitOne(const QString& cg, int64_t id) {
  Init();
  CG = cg;
  ID = id;
}

TCGPosEntry TCGPosEntry::Create(const QString& cg, int64_t id) {
  TCGPosEntry entry;
  entry.InitOne(cg, id);
  return entry;
}

bool TCGPosEntry::IsWhole() const { return PosType == cgtPercent && !Value.IsNull() && Value.Value() == 100.0; }

std::vector<TCGPosEntry> TCGPosEntry::GetCGIDEntries(const std::vector<TCGPosEntry>& entries, int64_t id) {
  std::vector<TCGPosEntry> found;
  for (const TCGPosEntry& entry : entries) {
    if (entry.ID == id) found.push_back(entry);
  }
  return found;
}

// ---------------------------------------------------------------------------------------------------

namespace {

// The first entry sets the group's name, value, type and quantity; entries added later do not
// change them.
TCGPosGroup GroupStartedBy(const TCGPosEntry& entry) {
  TCGPosGroup group;
  group.Group = entry.Group;
  group.Value = entry.Value;
  group.PosType = entry.PosType;
  group.QuantityID = entry.QuantityID;
  group.PEs.push_back(entry);
  return group;
}

bool IsQuantityKind(TCGSplittType type) { return type == cgtQuantity || type == cgtQuantityLine; }

}  // namespace

// The first pass places entries by quantity, then by name, then whole ones whose ID occurs once.
// The rest waits for the second pass, so the groups it may join are complete.
std::vector<TCGPosGroup> TCGPosGroup::GetCGGroupedEntries(const std::vector<TCGPosEntry>& entries) {
  std::vector<TCGPosGroup> groups;
  std::vector<const TCGPosEntry*> left;
  // An index rather than a pointer, because push_back() may move the groups.
  int collective = -1;
  const auto id_elsewhere = [&entries](const TCGPosEntry& entry) {
    for (const TCGPosEntry& other : entries) {
      // Compares addresses to leave out the entry itself, so it must be an element of entries, not
      // a copy.
      if (&other != &entry && other.ID == entry.ID) return true;
    }
    return false;
  };

  for (const TCGPosEntry& entry : entries) {
    TCGPosGroup* target = nullptr;
    if (!entry.QuantityID.IsNull()) {
      for (TCGPosGroup& group : groups) {
        if (SameValue(group.QuantityID, entry.QuantityID)) {
          target = &group;
          break;
        }
      }
    } else if (!entry.Group.isEmpty()) {
      for (TCGPosGroup& group : groups) {
        if (SameText(group.Group, entry.Group)) {
          target = &group;
          break;
        }
      }
    } else if (entry.IsWhole() && !id_elsewhere(entry)) {
      if (collective >= 0) {
        target = &groups[collective];
      } else {
        collective = static_cast<int>(groups.size());
        groups.push_back(GroupStartedBy(entry));
        groups.back().FMarkedAs100Percent = true;
        continue;
      }
    } else {
      left.push_back(&entry);
      continue;
    }
    if (target) {
      target->PEs.push_back(entry);
    } else {
      groups.push_back(GroupStartedBy(entry));
    }
  }

  // Shares of 60 and 40 percent for ID 1 and again for ID 2 give two groups: both 60s and both
  // 40s.
  for (const TCGPosEntry* entry : left) {
    TCGPosGroup* target = nullptr;
    for (size_t g = 0; g < groups.size() && !target; ++g) {
      TCGPosGroup& group = groups[g];
      // The collective group takes only entries from the first pass.
      if (static_cast<int>(g) == collective) continue;
      const bool same_kind =
          group.PosType == entry->PosType || (IsQuantityKind(group.PosType) && IsQuantityKind(entry->PosType));
      if (!same_kind || !SameValue(group.Value, entry->Value)) continue;
      // An ID may not join a group twice here: two halves of the same ID end up in two groups.
      bool holds_id = false;
      for (const TCGPosEntry& member : group.PEs) holds_id = holds_id || member.ID == entry->ID;
      if (!holds_id) target = &group;
    }
    if (target) {
      target->PEs.push_back(*entry);
    } else {
      groups.push_back(GroupStartedBy(*entry));
    }
  }
  return groups;
}

std::vector<TCGPosGroup> TCGPosGroup::GetCGGroupedEntries_(const std::vector<TCGPosEntry>& entries) {
  std::vector<TCGPosGroup> groups;
  for (const TCGPosEntry& entry : entries) {
    TCGPosGroup* target = nullptr;
    for (TCGPosGroup& group : groups) {
      if (SameText(group.Group, entry.Group)) {
        target = &group;
        break;
      }
    }
    if (target) {
      target->PEs.push_back(entry);
      continue;
    }
    TCGPosGroup group = GroupStartedBy(entry);
    // Entries of different quantities can share a name, so the group keeps no quantity of its own.
    group.QuantityID.Clear();
    if (entry.Group.isEmpty()) {
      // Entries without a name share one group, which goes to the front; the named ones follow in
      // order of first appearance.
      groups.insert(groups.begin(), std::move(group));
    } else {
      groups.push_back(std::move(group));
    }
  }
  return groups;
}

bool TCGPosGroup::IsWhole() const {
  // The mark tells the collective group from another unnamed group whose value is also 100
  // percent.
  return Group.isEmpty() && QuantityID.IsNull() && PosType == cgtPercent && !Value.IsNull() && Value.Value() == 100.0 &&
         FMarkedAs100Percent;
}
