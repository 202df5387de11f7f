// The number of an STLB-Bau text with its kinds and text forms (formatted "04/12/034.120.10",
// compact "04/1203412010", GAEB "1203412010      2"), and the apostrophe helpers of gap texts.
// Numbers that do not parse leave the fields empty or stUnknown; nothing raises.
#pragma once

#include <cstdint>

#include "foundation/DateTime.h"

#include <QString>
#include <QStringList>

enum TStLType : uint8_t { stUnknown, stSTLB, stSTLK, stSTLBZ, stStutLB, stRLK };

struct TStLNo {
  TStLType FTyp = stUnknown;
  QString FLB;       // three digits after normalising
  QString FVersion;  // GAEB numbers carry one digit
  QString Month;
  QString Year;
  QStringList T;  // further parts: the first of three digits, the others of two (StutLB: 1, 2, 4)

  void Clear() { *this = TStLNo(); }
  // Cleared, then the formatted number ("04/12/034.120.10") and the version as given.
  void Create(const QString& lib_no, const QString& version);
  void AddT(const QString& t) { T << t; }
  // The first day of the edition's month; a two-digit year below 71 lies in 2000-2070, others in
  // the 1900s. False when month or year is no integer or the date does not exist.
  bool TryGetDate(TDateTime& date) const;
  // The formatted number of a compact number ("04/1203412010" gives "04/12/034.120.10").
  static QString CorvanToFMTNo(const QString& no);
  // True for "1.23.4567", or with `old_format` for " 123 4567".
  static bool IsStutLB(const QString& nr, bool old_format);
  // The LB trimmed and padded to three digits; its value gives the kind.
  void SetLB(const QString& lb);
  void SetLibNo(const QString& lib_no);
  void SetCompactNo(const QString& no);
  void SetGAEBNo(const QString& no);
  [[nodiscard]] QString GetLibNo() const;
  [[nodiscard]] QString GetCompactNo() const;
  [[nodiscard]] QString GetGAEBNo() const;  // empty for StutLB and invalid numbers
  [[nodiscard]] bool IsValid() const;
  bool operator==(const TStLNo&) const = default;
};

// Every apostrophe becomes a double quote; in RTF an escape "\'" stays.
[[nodiscard]] QString ApostrophesToQuotes(const QString& text);
// The text between apostrophes, its own apostrophes as double quotes.
[[nodiscard]] QString QuoteStLText(const QString& text);
