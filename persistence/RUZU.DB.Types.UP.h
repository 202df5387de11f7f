// Unit-price components: the kinds of a unit-price value (the price itself, limits and the six
// components), the value records, and the German names that tell what a named component stands for.
// The data model stores kinds and components as their numbers, so the numbering is fixed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <QStringView>

#include "foundation/Currency.h"
#include "foundation/Utils.ZVBtypes.h"
#include "persistence/OP.Core.h"

// Stored as the numbers 0 to 10.
enum TUPKind : uint8_t { ukUP, ukMin, ukMax, ukUP110, ukUPMarkupCleared, ukUP1, ukUP2, ukUP3, ukUP4, ukUP5, ukUP6 };
using TUPKinds = TOPSet<TUPKind>;
// The six unit-price components ukUP1 .. ukUP6.
using TUPcomponent = TUPKind;
using TUPcomponents = TOPSet<TUPKind>;

struct TUP {
  Currency Value;
  TUPKind Kind = ukUP;
  [[nodiscard]] static TUP Create(TUPKind kind, Currency value) { return TUP{value, kind}; }
};

struct TUPn {
  TCurrency Value;
  TUPKind Kind = ukUP;
};

struct TUPUtils {
  // Sorts by Kind ascending; equal kinds keep no particular order.
  static void SortUPs(std::vector<TUP>& ups);
};

// The kind of number 0..10; false (kind unchanged) for any other number.
[[nodiscard]] bool IntToUPKind(int value, TUPKind& kind);
// Component number 0..5 to ukUP1..ukUP6; false (kind unchanged) for any other number.
[[nodiscard]] bool UPComponentToUPKind(int component, TUPKind& kind);
[[nodiscard]] constexpr int UPKindToIndex(TUPKind kind) { return kind; }
// ukUP1..ukUP6 to 0..5 (the kind's number minus 5, so negative for the other kinds).
[[nodiscard]] constexpr int UPKindToComponent(TUPKind kind) { return kind - ukUP1; }

// What a named unit-price component stands for, by its German name.
enum class UPNameGroup : uint8_t { kWages, kPlant, kMaterials, kOther };
// The names of one group ("Lohn", "Löhne" for wages, ...), slices of one table of 13 names.
[[nodiscard]] std::span<const QStringView> UPComponentNames(UPNameGroup group);
// The group whose names hold `name`, compared ignoring case (umlauts included: "LÖHNE" is wages);
// empty when no group has it.
[[nodiscard]] std::optional<UPNameGroup> FindUPNameGroup(QStringView name);
