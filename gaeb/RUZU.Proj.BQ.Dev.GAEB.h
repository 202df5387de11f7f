// What the three GAEB formats share: the exchange phases with their texts and file-dialog captions.
#pragma once

#include <cstdint>

#include <QString>

// The exchange phase of a GAEB file. 83 is the tender with prices requested, 84 the bid.
enum TGAEBKind : uint8_t { gkUnknown, gkD80, gkD81, gkD82, gkD83, gkD84, gkD85, gkD86, gkD87, gkD88, gkD89 };
constexpr TGAEBKind kLastGAEBKind = gkD89;

// "80" to "89"; empty for gkUnknown and values outside the enumeration.
[[nodiscard]] QString GAEBKindText(TGAEBKind kind);
// The kind whose phase text equals `text` after trimming; gkUnknown for any other text.
[[nodiscard]] TGAEBKind GAEBKindFromText(const QString& text);
// The file-dialog caption of a phase: "Alle Dateien" for gkUnknown, "GAEB DA 80 - Dateien" ... (translatable).
[[nodiscard]] QString GAEBFilterCaption(TGAEBKind kind);
