// Records of DBD building-data texts: the identifier of a text complement or bidder entry with its
// position in the item text, the absolute position record, the identifier's extensions and the
// building price. Plain values: copying a record copies its arrays.
//
// An identifier keeps its position either packed into decimal digits of PropIdx and PropValue (while
// Pos is empty) or in the first element of Pos (the extended form):
//   LineBeginSpeech  PropIdx mod 1000 (1..999)    ColBeginCompl  PropValue mod 100 (1..99)
//   IsBidder         PropIdx div 10000 = 1        BeginCompl     hundreds digit of PropValue
//   EndPost, ColBeginPost, ColEndPost  always 0   EndCompl       thousands digit of PropValue
// The GAEB 90 writer relies on these digits to place a bidder's text addition.
#pragma once

#include <cstdint>
#include <vector>

#include <QString>
#include <QStringList>

#include "foundation/Utils.ZVBtypes.h"
#include "persistence/RUZU.DB.Types.UP.h"
#include "persistence/RUZU.Lib.Types.h"

struct TDBDExtraInfo {
  QString Caption;
  QString sType;
  QString Link;
};

struct TDBDDescriptor {
  QString Content;
};

struct TDBDDocNr {
  QString Caption;
  QString Content;
};

struct TDBDError {
  QString sType;
  QString sMessage;
};

struct TDBDIdExtension {
  QString PropertyCaption;
  QString PropertyValueCaption;
  bool IsRequired = false;
  QString sType;
  int32_t SortID = 0;
  std::vector<TDBDExtraInfo> ExtraInfos;
  std::vector<TDBDDescriptor> Descriptors;
  std::vector<TDBDDocNr> DocNrs;
  TTextParts Text;
};

// Absolute positions of one complement in a text: 1-based lines and columns.
struct TDBDTextInfo {
  bool Complement = false;
  bool Bidder = false;
  TComplementType DataType = ctString;
  int32_t ID = 0;
  int32_t LineBeginSpeech = 0;
  int32_t LineBeginCompl = 0;
  int32_t ColBeginCompl = 0;
  int32_t LineEndCompl = 0;
  int32_t LineEndPost = 0;
  int32_t ColBeginPost = 0;
  int32_t ColEndPost = 0;
  int32_t IDX = 0;
  QString KNr;

  void Clear() { *this = TDBDTextInfo(); }
  // Adds `offset` to the four line numbers; the columns stay.
  void MovePos(int32_t offset);
};

struct TDBDIdentifier {
  // The extended form of the position; lines relative as in the packed form.
  struct TDBDPosition {
    int32_t LineBeginSpeech = 0;
    int32_t ColBeginCompl = 0;
    int32_t BeginCompl = 0;
    int32_t EndCompl = 0;
    int32_t EndPost = 0;
    int32_t ColBeginPost = 0;
    bool IsBidder = false;
    int32_t ColEndPost = 0;
  };

  int16_t PropID = 0;  // negative: the complement number negated
  int16_t PropIdx = 0;
  int16_t PropValue = 0;
  bool OutlTextPart = false;
  std::vector<TDBDPosition> Pos;
  QStringList T;  // texts by index
  std::vector<TDBDIdExtension> Ext;
  TComplementType DataType = ctString;
  bool FDontExtend = false;
  QString FGUID;

  void Clear() { *this = TDBDIdentifier(); }
  [[nodiscard]] TDBDIdentifier Clone() const { return *this; }
  // Gives an empty Pos one zeroed element.
  void DoDirectExtend();

  // The largest text index any file can name: identifier indexes are 16-bit in every format.
  static constexpr int kMaxTIndex = 32767;
  // The text at `index`; empty outside the array.
  [[nodiscard]] QString GetT(int index) const;
  // A non-empty text grows the array as needed; an empty one clears the entry and drops empty
  // entries at the end. An index below 0 or above kMaxTIndex does nothing and answers false, so a
  // reader handing over an index from a file reports it as a bad value.
  bool SetT(int index, const QString& text);

  // Position getters answer -1 for an invalid identifier (the post columns 0). Setters do nothing
  // for an invalid identifier and ignore values out of range (below 1 for LineBeginSpeech and
  // ColBeginCompl, below 0 for the others). A value the packed form cannot hold switches to the
  // extended form first, or is dropped when extending is not allowed.
  [[nodiscard]] int32_t GetLineBeginSpeech() const;
  void SetLineBeginSpeech(int32_t value);
  [[nodiscard]] int32_t GetColBeginCompl() const;
  void SetColBeginCompl(int32_t value);
  [[nodiscard]] int32_t GetBeginCompl() const;
  void SetBeginCompl(int32_t value);
  [[nodiscard]] int32_t GetEndCompl() const;
  void SetEndCompl(int32_t value);
  [[nodiscard]] int32_t GetEndPost() const;
  void SetEndPost(int32_t value);
  [[nodiscard]] int32_t GetColBeginPost() const;
  void SetColBeginPost(int32_t value);
  [[nodiscard]] int32_t GetColEndPost() const;
  void SetColEndPost(int32_t value);
  [[nodiscard]] bool GetIsBidder() const;
  void SetIsBidder(bool value);
  void SetIsPlannerComplement(bool value) { SetIsBidder(!value); }

  // A complement (negative PropID) or a typed entry.
  [[nodiscard]] bool GetIsValid() const { return PropID < 0 || DataType != ctString; }
  [[nodiscard]] bool GetIsComplement() const { return PropID < 0; }
  [[nodiscard]] bool GetIsExtended() const { return !Pos.empty(); }
  [[nodiscard]] bool GetIsPlannerComplement() const { return GetIsComplement() && !GetIsBidder(); }
  [[nodiscard]] bool GetIsNumericEntry() const;
  [[nodiscard]] bool GetCanExtend() const { return !FDontExtend; }
  void SetCanExtend(bool value) { FDontExtend = !value; }
  // Converts a valid identifier to the other form, carrying every position value that the target
  // form can hold.
  void SetExtended(bool value);

  // The absolute positions; IDX is -1. An invalid identifier gives a cleared record.
  void GetTextInfo(TDBDTextInfo& info) const;
  [[nodiscard]] TDBDTextInfo GetTextInfo() const;
  void SetTextInfo(const TDBDTextInfo& info);

 private:
  [[nodiscard]] int32_t PackedLine() const { return PropIdx % 1000; }
  // Replaces the digits of `field` at `unit` (modulus digits wide) by `value`.
  static void SetPackedDigits(int16_t& field, int32_t unit, int32_t modulus, int32_t value);
  enum class Placement : uint8_t { kDropped, kPacked, kExtended };
  // Where a new position value goes; switches to the extended form when the packed one cannot hold it.
  Placement Place(int32_t value, int32_t minimum, bool fits_packed);
};

struct TDBDIdentifierEx {
  TDBDIdentifier ID;
  QString Text;
  QString KNr;

  void Clear() { *this = TDBDIdentifierEx(); }
  [[nodiscard]] TDBDIdentifierEx Clone() const { return *this; }
  [[nodiscard]] TDBDTextInfo GetTextInfo() const;
};

struct TDBDPrice {
  int32_t GroupID = 0;
  int32_t GroupIndex = 0;
  QString Caption;
  QString RegionID;
  TDouble Price;
  QString Currency;
  TDouble Factor;
  TDouble UnitTime;
  TUPKind UPKind = ukUP;
  QString UPName;

  void Clear() { *this = TDBDPrice(); }
};

struct TDBDExtInfo {
  bool IsValid = false;
  bool IsComlete = false;
  QString WCtgCaption;
  QString GroupCaption;
  std::vector<TDBDError> Errors;
  std::vector<TDBDExtraInfo> ExtraInfos;
  QString QuantityLine;

  void Clear() { *this = TDBDExtInfo(); }
};
