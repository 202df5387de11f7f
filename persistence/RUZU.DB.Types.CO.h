// The change-order record of an item or contract: number, phase, state, initiator, reasons and value,
// with the display texts of the three enumerations.
#pragma once

#include <cstdint>

#include <QString>
#include <QStringList>

#include "foundation/Utils.ZVBtypes.h"

enum TCOPhase : uint8_t { copUnknown, copCallChangOrder, copSupplBid, copSupplAgree };
enum TCOState : uint8_t {
  cosUnknown,
  cosRecog,
  cosFiled,
  cosOffered,
  cosWithdrawn,
  cosRejected,
  cosObjToRecj,
  cosFormAckn,
  cosApproved
};
enum TCOInit : uint8_t { coiUnknown, coiOwner, coiContractor };

struct TCOInfo {
  uint16_t CONo = 0;
  TCOPhase COPhase = copUnknown;
  TCOState COState = cosUnknown;
  TCOInit COInit = coiUnknown;
  QStringList COReas;  // entry 0 the caption, entry 1 the notice
  QString RefBoQCOInfo;
  TDateVal CODate;
  int64_t ZVBID = 0;
  TCurrency ZVBValue;

  void Clear() { *this = TCOInfo(); }
  // Display texts through the text lookup; the unknown members (and values outside the enumeration)
  // give the empty text without a lookup.
  [[nodiscard]] static QString GetCOPaseStr(TCOPhase phase);
  [[nodiscard]] static QString GetCOStateStr(TCOState state);
  [[nodiscard]] static QString GetCOInitStr(TCOInit init);
  void SetCOReasCap(const QString& text);     // COReas at least one entry long, entry 0 set
  void SetCOReasNotice(const QString& text);  // COReas at least two entries long, entry 1 set
  // The number from a decimal text (blanks around it allowed); 0 for any other text or a number
  // outside 0..65535.
  void SetCONoStr(const QString& text);
};
