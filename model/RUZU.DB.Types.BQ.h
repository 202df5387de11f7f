// The value types of the BQ model: item kinds, price kinds, discount kinds and the reference link
// by which one item names another (a position or a performance description) in its fields and texts.
#pragma once

#include <cstdint>

#include <QString>

#include "persistence/OP.Core.h"

enum TItemKind : uint8_t {
  ikUnknown,
  ikBQ,
  ikStruct,
  ikPosition,
  ikPreRemark,
  ikRemark,
  ikSubDescr,
  ikMarkup,
  ikPerformMain,
  ikPerformText,
  ikSumRemark
};
using TItemKinds = TOPSet<TItemKind>;
constexpr int kItemKindCount = ikSumRemark + 1;

enum TItemPriceKind : uint8_t {
  ipkBase,
  ipkAlternate,
  ipkToggleBaseAlter,
  ipkProvisTP,
  ipkProvisNoTP,
  ipkPriceRequest,
  ipkToggleProvis
};
using TItemPriceKinds = TOPSet<TItemPriceKind>;

enum TDiscountKind : uint8_t { dkPercent, dkAbsolute, dkLumpSum };

enum TRefItemKind : uint8_t { rikNone, rikPos, rikPerform };

// A reference to another item: its kind, the key as written (a number) and, when known, the
// referred item's ID as text. Text form: "<P=" or "<A=", the key, ">".
struct TRefLink {
  TRefItemKind Kind = rikNone;
  QString Ref;
  QString ID;

  // "<P=" / "<A=" (begin) or ">" (end); empty for rikNone.
  [[nodiscard]] static QString GetRefLinkStr(TRefItemKind kind, bool begin);
  [[nodiscard]] static TRefLink Create(TRefItemKind kind, const QString& ref);
  // Reads the text form (markers in any letter case, blanks around the key); a text that is no
  // link, or whose key is empty, gives kind rikNone with an empty key.
  [[nodiscard]] static TRefLink Create(const QString& text);

  // Same kind, and the keys equal ignoring case (a left key must not be empty), or an ID of one
  // side equal to the key or ID of the other. Not symmetric in every corner: the left side's key
  // and ID are asked first.
  friend bool operator==(const TRefLink& left, const TRefLink& right);
};
