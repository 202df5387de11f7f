// Value types shared by the standard-text parameter sets and the DBD identifiers: the data type of a
// text complement and one part of an item text as a parameter set splits it.
#pragma once

#include <cstdint>
#include <vector>

#include <QString>
#include <QStringList>

enum TComplementType : uint8_t { ctString, ctFloat, ctInteger };

// One part of an item text. A plain part carries its text in Body; a complement (an entry of the
// tendering party or of the bidder) carries its value in Body with the lead-in text in Caption and
// the text after it in Tail.
struct TTextPart {
  QString Caption;
  QString Body;
  QString Tail;
  QString Value;  // a further value, filled by some kinds
  bool Complement = false;
  TComplementType DataType = ctString;
  bool Bidder = false;  // a bidder complement rather than one of the tendering party
  int32_t KNr = 0;      // number of the complement
  QStringList Data;     // further data of the kind
  int32_t ArtChrIdent = 0;
  QString GUID;
};

using TTextParts = std::vector<TTextPart>;
