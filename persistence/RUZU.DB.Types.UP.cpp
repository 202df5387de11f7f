/*
 * Converts stored numbers into unit-price kinds with a range check, sorts value records by kind
 * and finds the group of a German component name. The name search walks the same slices that
 * UPComponentNames hands out, so one table serves both listing and lookup.
 */
#include "persistence/RUZU.DB.Types.UP.h"

#include <algorithm>
#include <array>

namespace {

// The names in group order: wages [0, 2), plant [2, 7), materials [7, 11), other [11, 13).
constexpr std::array<QStringView, 13> kNames = {
    u"Lohn",     u"Löhne",       u"Maschine", u"Maschinen", u"Maschineneinsatz", u"Gerät",    u"Geräte",
    u"Material", u"Materialien", u"Stoff",    u"Stoffe",    u"Sonstige",         u"Sonstiges"};

struct Slice {
  size_t first;
  size_t count;
};
// Indexed by UPNameGroup: {2, 5} for plant covers names 2 to 6. A name added to one group shifts
// the start of the later slices; the assertion below checks just the end of the last one.
constexpr std::array<Slice, 4> kSlices = {{{0, 2}, {2, 5}, {7, 4}, {11, 2}}};
static_assert(kSlices[3].first + kSlices[3].count == kNames.size());

}  // namespace

void TUPUtils::SortUPs(std::vector<TUP>& ups) {
  std::sort(ups.begin(), ups.end(), [](const TUP& a, const TUP& b) { return a.Kind < b.Kind; });
}

bool IntToUPKind(int value, TUPKind& kind) {
  if (value < ukUP || value > ukUP6) return false;
  kind = static_cast<TUPKind>(value);
  return true;
}

bool UPComponentToUPKind(int component, TUPKind& kind) {
  // The upper limit is 10 - 5 = 5; component 3 becomes 5 + 3 = 8, which is ukUP4.
  if (component < 0 || component > ukUP6 - ukUP1) return false;
  kind = static_cast<TUPKind>(ukUP1 + component);
  return true;
}

// The group indexes kSlices directly, so it must be one of the four members. The span points into
// the static table and copies nothing.
std::span<const QStringView> UPComponentNames(UPNameGroup group) {
  const Slice& slice = kSlices[static_cast<size_t>(group)];
  return std::span<const QStringView>(kNames).subspan(slice.first, slice.count);
}

std::optional<UPNameGroup> FindUPNameGroup(QStringView name) {
  for (size_t g = 0; g < kSlices.size(); ++g) {
    const auto group = static_cast<UPNameGroup>(g);
    for (const QStringView candidate : UPComponentNames(group)) {
      if (candidate.compare(name, Qt::CaseInsensitive) == 0) return group;
    }
  }
  return std::nullopt;
}
