/*
 * Stores the place of a text entry in a compact identifier and converts it to and from absolute
 * line numbers. A position is either packed into the decimal digits of PropIdx and PropValue or
 * extended as an entry in Pos, and getters and setters pick the form by GetIsExtended. The numeric
 * setters go through Place, which drops a value, packs it or switches to the extended form when
 * the digits are too few. Lengths are kept as distances from the preceding part, so GetTextInfo
 * adds them up and SetTextInfo subtracts them again.
 */
#include "persistence/RUZU.DBD.types.h"

// Moves the four line numbers by the same amount, which may be negative, so their distances stay
// the same.
void TDBDTextInfo::MovePos(int32_t offset) {
  LineBeginSpeech += offset;
  LineBeginCompl += offset;
  LineEndCompl += offset;
  LineEndPost += offset;
}

// ---------------------------------------------------------------------------------------------------

void TDBDIdentifier::DoDirectExtend() {
  // Unlike SetExtended, this carries nothing over from the packed digits; an existing entry is
  // left alone.
  if (Pos.empty()) Pos.emplace_back();
}

QString TDBDIdentifier::GetT(int index) const { return index >= 0 && index < T.size() ? T[index] : QString(); }

// Keeps the last entry of T from being empty. False means the index is out of range; clearing a
// text that was not there succeeds.
bool TDBDIdentifier::SetT(int index, const QString& text) {
  if (index < 0 || index > kMaxTIndex) return false;
  if (!text.isEmpty()) {
    // Index 2 on an empty list gives three entries, the first two empty.
    if (T.size() <= index) T.resize(index + 1);
    T[index] = text;
    return true;
  }
  // Clearing index 2 of "a", "", "c" removes the gap before it as well and leaves just "a".
  if (index < T.size()) T[index].clear();
  while (!T.isEmpty() && T.last().isEmpty()) T.removeLast();
  return true;
}

// The bidder test matters for the extended form, where the flag can be set whatever PropID is; a
// packed bidder already needs a negative PropID.
bool TDBDIdentifier::GetIsNumericEntry() const {
  return GetIsValid() && PropID >= 0 && !GetIsBidder() && (DataType == ctFloat || DataType == ctInteger);
}

// ---- Positions ------------------------------------------------------------------------------------

int32_t TDBDIdentifier::GetLineBeginSpeech() const {
  if (!GetIsValid()) return -1;
  return GetIsExtended() ? Pos.front().LineBeginSpeech : PackedLine();
}

int32_t TDBDIdentifier::GetColBeginCompl() const {
  if (!GetIsValid()) return -1;
  // PropValue holds, from the right, two digits for the column, one for the begin and one for the
  // end: 2315 means column 15, begin 3, end 2.
  return GetIsExtended() ? Pos.front().ColBeginCompl : PropValue % 100;
}

int32_t TDBDIdentifier::GetBeginCompl() const {
  if (!GetIsValid()) return -1;
  return GetIsExtended() ? Pos.front().BeginCompl : PropValue / 100 % 10;
}

int32_t TDBDIdentifier::GetEndCompl() const {
  if (!GetIsValid()) return -1;
  return GetIsExtended() ? Pos.front().EndCompl : PropValue / 1000 % 10;
}

int32_t TDBDIdentifier::GetEndPost() const {
  if (!GetIsValid()) return -1;
  return GetIsExtended() ? Pos.front().EndPost : 0;
}

int32_t TDBDIdentifier::GetColBeginPost() const {
  // Gives 0 even for an invalid identifier, where the getters above give -1.
  return GetIsValid() && GetIsExtended() ? Pos.front().ColBeginPost : 0;
}

int32_t TDBDIdentifier::GetColEndPost() const { return GetIsValid() && GetIsExtended() ? Pos.front().ColEndPost : 0; }

bool TDBDIdentifier::GetIsBidder() const {
  if (!GetIsValid()) return false;
  return GetIsExtended() ? Pos.front().IsBidder : PropID < 0 && PropIdx / 10000 == 1;
}

// Swaps one group of digits and keeps the others: 2315 with unit 100, modulus 10 and value 7
// becomes 2315 + (7 - 3) * 100 = 2715. `value` has to lie from 0 to below `modulus`, or it would
// spill into the neighbouring digits; the limits passed to Place see to that.
void TDBDIdentifier::SetPackedDigits(int16_t& field, int32_t unit, int32_t modulus, int32_t value) {
  const int32_t old_digits = field / unit % modulus;
  field = static_cast<int16_t>(field + (value - old_digits) * unit);
}

// Nothing for an invalid identifier or a value below its minimum; the extended form takes any value;
// the packed form takes what fits its digits and otherwise extends first when it may.
TDBDIdentifier::Placement TDBDIdentifier::Place(int32_t value, int32_t minimum, bool fits_packed) {
  if (!GetIsValid() || value < minimum) return Placement::kDropped;
  if (GetIsExtended()) return Placement::kExtended;
  if (fits_packed) return Placement::kPacked;
  if (FDontExtend) return Placement::kDropped;
  // Moves the packed values into Pos, so that the caller then overwrites just its own field.
  SetExtended(true);
  return Placement::kExtended;
}

void TDBDIdentifier::SetLineBeginSpeech(int32_t value) {
  const Placement placement = Place(value, 1, value < 1000);
  if (placement == Placement::kPacked) SetPackedDigits(PropIdx, 1, 1000, value);
  if (placement == Placement::kExtended) Pos.front().LineBeginSpeech = value;
}

void TDBDIdentifier::SetColBeginCompl(int32_t value) {
  const Placement placement = Place(value, 1, value < 100);
  if (placement == Placement::kPacked) SetPackedDigits(PropValue, 1, 100, value);
  if (placement == Placement::kExtended) Pos.front().ColBeginCompl = value;
}

void TDBDIdentifier::SetBeginCompl(int32_t value) {
  const Placement placement = Place(value, 0, value <= 9);
  if (placement == Placement::kPacked) SetPackedDigits(PropValue, 100, 10, value);
  if (placement == Placement::kExtended) Pos.front().BeginCompl = value;
}

void TDBDIdentifier::SetEndCompl(int32_t value) {
  // Counted from the first line of the complement, not from the speech.
  const Placement placement = Place(value, 0, value <= 9);
  if (placement == Placement::kPacked) SetPackedDigits(PropValue, 1000, 10, value);
  if (placement == Placement::kExtended) Pos.front().EndCompl = value;
}

// The packed form has no room for the post text: only 0, which it already holds, stays packed.
void TDBDIdentifier::SetEndPost(int32_t value) {
  if (Place(value, 0, value == 0) == Placement::kExtended) Pos.front().EndPost = value;
}

void TDBDIdentifier::SetColBeginPost(int32_t value) {
  if (Place(value, 0, value == 0) == Placement::kExtended) Pos.front().ColBeginPost = value;
}

void TDBDIdentifier::SetColEndPost(int32_t value) {
  if (Place(value, 0, value == 0) == Placement::kExtended) Pos.front().ColEndPost = value;
}

void TDBDIdentifier::SetIsBidder(bool value) {
  if (!GetIsValid()) return;
  if (GetIsExtended()) {
    Pos.front().IsBidder = value;
  } else {
    // The remainder cuts off the old flag, so setting it twice does not add up.
    PropIdx = static_cast<int16_t>(PropIdx % 10000 + (value ? 10000 : 0));
  }
}

void TDBDIdentifier::SetExtended(bool value) {
  if (!GetIsValid() || GetIsExtended() == value) return;
  // Everything is read before anything is cleared, because the getters look at whichever form is
  // current.
  const bool bidder = GetIsBidder();
  const int32_t line = GetLineBeginSpeech();
  const int32_t col = GetColBeginCompl();
  const int32_t begin = GetBeginCompl();
  const int32_t end = GetEndCompl();
  const int32_t end_post = GetEndPost();
  const int32_t col_begin_post = GetColBeginPost();
  const int32_t col_end_post = GetColEndPost();

  PropIdx = 0;
  PropValue = 0;
  if (value) {
    Pos.assign(1, TDBDPosition());
  } else {
    Pos.clear();
  }
  // Carried over through the setters with extension forbidden, so the packed form drops what it
  // cannot hold instead of extending again.
  const bool dont_extend = FDontExtend;
  FDontExtend = true;
  SetIsBidder(bidder);
  SetLineBeginSpeech(line);
  SetColBeginCompl(col);
  SetBeginCompl(begin);
  SetEndCompl(end);
  SetEndPost(end_post);
  SetColBeginPost(col_begin_post);
  SetColEndPost(col_end_post);
  FDontExtend = dont_extend;
}

void TDBDIdentifier::GetTextInfo(TDBDTextInfo& info) const {
  info.Clear();
  info.IDX = -1;
  if (!GetIsValid()) return;
  // A PropID of -42 comes out as 42; SetTextInfo negates it again.
  info.ID = -PropID;
  info.DataType = DataType;
  info.Bidder = GetIsBidder();
  const int32_t line = GetLineBeginSpeech();
  if (line < 1) return;
  info.LineBeginSpeech = line;
  const int32_t begin = GetBeginCompl();
  if (begin == -1) return;
  info.LineBeginCompl = line + begin;
  const int32_t col = GetColBeginCompl();
  if (col == -1) return;
  // A column of 0, as cleared packed digits give it, becomes the first column.
  info.ColBeginCompl = col == 0 ? 1 : col;
  const int32_t end = GetEndCompl();
  if (end == -1) return;
  info.LineEndCompl = info.LineBeginCompl + end;
  const int32_t end_post = GetEndPost();
  if (end_post == -1) return;
  info.LineEndPost = info.LineEndCompl + end_post;
  info.ColBeginPost = GetColBeginPost();
  info.ColEndPost = GetColEndPost();
  info.Complement = true;
}

TDBDTextInfo TDBDIdentifier::GetTextInfo() const {
  TDBDTextInfo info;
  GetTextInfo(info);
  return info;
}

void TDBDIdentifier::SetTextInfo(const TDBDTextInfo& info) {
  DataType = info.DataType;
  PropID = static_cast<int16_t>(-info.ID);
  // The setters drop values below their minimum, so old digits would remain if they were not
  // cleared here.
  if (!GetIsExtended()) {
    PropIdx = 0;
    PropValue = 0;
  }
  SetIsBidder(info.Bidder);
  SetLineBeginSpeech(info.LineBeginSpeech);
  SetColBeginCompl(info.ColBeginCompl);
  // Turns absolute lines back into distances: 123 - 120 stores 3. Place drops a negative
  // difference.
  SetBeginCompl(info.LineBeginCompl - info.LineBeginSpeech);
  SetEndCompl(info.LineEndCompl - info.LineBeginCompl);
  SetEndPost(info.LineEndPost - info.LineEndCompl);
  SetColBeginPost(info.ColBeginPost);
  SetColEndPost(info.ColEndPost);
}

TDBDTextInfo TDBDIdentifierEx::GetTextInfo() const {
  // The identifier does not supply KNr, so it is added here.
  TDBDTextInfo info = ID.GetTextInfo();
  info.KNr = KNr;
  return info;
}
