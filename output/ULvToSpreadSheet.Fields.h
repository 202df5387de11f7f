// The column list of the spreadsheet export dialog without its window: the 20 default fields, the
// list as stored in the settings (folder "Items" of the list's settings folder: one structure per
// field, named by the kind, holding caption and tick state) and storing it back, where a list equal
// to the defaults stores nothing at all.
#pragma once

#include <vector>

#include <QString>
#include <QStringList>

#include "output/USS_Device.h"

class TCustomEntry;
class TProject;

struct TFieldItem {
  TExpFieldKind Kind = efkGliederung;
  QString Caption;
  bool Checked = true;
  bool Enabled = true;  // false for price parts the BQ has no component for
  friend bool operator==(const TFieldItem&, const TFieldItem&) = default;
};
using TFieldItems = std::vector<TFieldItem>;

// The settings folder holding the list.
[[nodiscard]] QString FieldItemsFolderName();  // "Items"

// The defaults in field order, all ticked. Price part n is enabled when the BQ names more than n - 1
// unit-price components; its caption is "EP" + " " + the component's name, or + n when disabled.
[[nodiscard]] TFieldItems DefaultFieldItems(const QStringList& up_names);
// The component names of the project's first BQ; empty without project or BQ.
[[nodiscard]] QStringList FirstBQUPNames(TProject* project);

// The stored list read from the "Items" folder (nullptr: none): fields in stored order, the first of
// each kind only, properties that name no kind skipped, the missing kinds appended in field order.
// Every field takes its default's Enabled; price parts and empty captions take the default caption.
// No field read gives the defaults.
[[nodiscard]] TFieldItems LoadFieldItems(const TFieldItems& defaults, const TCustomEntry* items_folder);
// Whether the list is the defaults: same kinds in the same order, same ticks, same captions except
// for the price parts.
[[nodiscard]] bool IsDefaultFieldList(const TFieldItems& items, const TFieldItems& defaults);
// Writes the list into the "Items" folder below `list_folder` (created, emptied); a default list
// removes that folder and every ancestor that became empty instead. `list_folder` may be deleted
// then: callers look it up again.
void StoreFieldItems(const TFieldItems& items, const TFieldItems& defaults, TCustomEntry& list_folder);
