/*
 * Turns a change order's phase, state and initiator into display text and fills its number and
 * reason list from text. The three getters share one bounds-checked lookup over tables of text
 * functions, so a text is fetched at the time of the call. The setters write straight into the
 * record and keep caption and notice at their fixed places in COReas.
 */
#include "persistence/RUZU.DB.Types.CO.h"

#include <array>

#include "foundation/FormatSettings.h"
#include "persistence/Lang.RUZU.DB.Types.CO.h"

namespace {

using TextFunc = QString (*)();

// Indexed by the enumeration value; the unknown member has no text.
constexpr std::array<TextFunc, 4> kPhaseTexts = {nullptr, &LangRUZUDBTypesCO::sCAP_CAPhase_CallChangsOrder,
                                                 &LangRUZUDBTypesCO::sCAP_CAPhase_SupplBidd,
                                                 &LangRUZUDBTypesCO::sCAP_CAPhase_SupplAgree};
// The value of TCOState is the index, so the order must follow the enumeration: cosOffered is 3
// and picks the fourth entry.
constexpr std::array<TextFunc, 9> kStateTexts = {nullptr,
                                                 &LangRUZUDBTypesCO::sCAP_CAState_Recog,
                                                 &LangRUZUDBTypesCO::sCAP_CAState_Filed,
                                                 &LangRUZUDBTypesCO::sCAP_CAState_Offered,
                                                 &LangRUZUDBTypesCO::sCAP_CAState_Withdrawn,
                                                 &LangRUZUDBTypesCO::sCAP_CAState_Rejected,
                                                 &LangRUZUDBTypesCO::sCAP_CAState_ObjToRejc,
                                                 &LangRUZUDBTypesCO::sCAP_CAState_FormAckn,
                                                 &LangRUZUDBTypesCO::sCAP_CAState_Approved};
constexpr std::array<TextFunc, 3> kInitTexts = {nullptr, &LangRUZUDBTypesCO::sCAP_CAInit_Owner,
                                                &LangRUZUDBTypesCO::sCAP_CAInit_Contractor};

template <size_t N>
QString TextOf(const std::array<TextFunc, N>& table, size_t index) {
  // The bound is tested before the entry is read and the entry before it is called, so state 0 and
  // state 9 both give the empty text.
  return index < N && table[index] ? table[index]() : QString();
}

}  // namespace

QString TCOInfo::GetCOPaseStr(TCOPhase phase) { return TextOf(kPhaseTexts, phase); }
QString TCOInfo::GetCOStateStr(TCOState state) { return TextOf(kStateTexts, state); }
QString TCOInfo::GetCOInitStr(TCOInit init) { return TextOf(kInitTexts, init); }

// Only an empty list grows, so a notice already in entry 1 stays.
void TCOInfo::SetCOReasCap(const QString& text) {
  if (COReas.isEmpty()) COReas.append(QString());
  COReas[0] = text;
}

// On an empty list two entries are added and the caption stays empty; a caption already set is
// kept.
void TCOInfo::SetCOReasNotice(const QString& text) {
  while (COReas.size() < 2) COReas.append(QString());
  COReas[1] = text;
}

// A text that cannot be used replaces an earlier number by 0 instead of keeping it. Reading goes
// through 32 bits so that the range can be tested before narrowing: "70000" gives 0, not 4464.
void TCOInfo::SetCONoStr(const QString& text) {
  int32_t number = 0;
  // A number that does not fit the 16-bit field would land wrapped; it counts as no number.
  CONo = TryStrToInt(text.trimmed(), number) && number >= 0 && number <= 0xFFFF ? static_cast<uint16_t>(number) : 0;
}
