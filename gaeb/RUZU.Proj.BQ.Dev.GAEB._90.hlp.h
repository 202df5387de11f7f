// The index of a GAEB 90 bid (phase 84) read back into the open tender: one record per position or
// markup item, sub-description, performance text and discounted section of the bid file, each with
// the values and text lines the file gives it, found by the item's comparable number.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include <QString>

#include "foundation/Utils.ZVBtypes.h"
#include "gaeb/internal/BidIndex.h"
#include "model/RUZU.DB.Types.BQ.h"
#include "persistence/RUZU.DB.Types.UP.h"

// What every record keeps beside its readers: the records 26 that followed it, each as columns 1-60
// right-trimmed, joined by CR LF, and the length they have in the file (more than the text's when
// the text was cut to the reader's bound).
class T9D84data : public gaeb::internal::BidRecord {
 public:
  [[nodiscard]] const QString& Text() const { return FText; }
  [[nodiscard]] qsizetype TextLength() const { return FTextLength; }
  void SetText(const QString& text, qsizetype length) {
    FText = text;
    FTextLength = length;
  }

 private:
  QString FText;
  qsizetype FTextLength = 0;
};

// A unit-price text of one kind as the file gave it.
struct TUPStr {
  TUPKind Kind = ukUP;
  QString Val;
};

// A sub-description of a position, in file order.
class T9UBData : public T9D84data, public gaeb::internal::BidChain<T9UBData> {
 public:
  int32_t FUBNr = 0;  // columns 3-4
  [[nodiscard]] QString ReportUbNr() const { return QString::number(FUBNr); }
};

// A performance text of a performance description, in file order.
class T9ABData : public T9D84data, public gaeb::internal::BidChain<T9ABData> {};

// A position or markup item of the bid.
class T9PosData : public gaeb::internal::BidPosRecord<T9UBData> {
 public:
  [[nodiscard]] const QString& Text() const { return FText; }
  [[nodiscard]] qsizetype TextLength() const { return FTextLength; }
  void SetText(const QString& text, qsizetype length) {
    FText = text;
    FTextLength = length;
  }
  // The text stored for a kind; empty when none.
  [[nodiscard]] QString GetEP(TUPKind kind) const;
  // Replaces the text of that kind, or appends one when the kind is absent and the value not empty.
  void SetEP(TUPKind kind, const QString& value);

  QString FGP;          // total price as read
  QString FMarkupBase;  // a markup item's base as read
  // Values of the record that are no number: each its text and its caption, named on the item.
  std::vector<std::pair<QString, QString>> FNoNumbers;
  std::vector<TUPStr> FUPs;
  TDouble FZuschlag;  // markup percentage
  TDouble FDiscount;  // percent
  QString FFreeQuantity;
  QString FNo;  // the dotted number as read
  QString FText;
  qsizetype FTextLength = 0;

  [[nodiscard]] QString ReportNo(const QString&) const { return FNo; }
  [[nodiscard]] TItemKind ReportKind() const { return FZuschlag.IsNull() ? ikPosition : ikMarkup; }
  // Its unit price, else its total, else its markup rate (gaeb::internal::BidEntryValue).
  [[nodiscard]] QString ReportValue() const;
  // Whether the record carries a value of another kind than `kind` (ikPosition or ikMarkup): a
  // markup rate for a position, a price for a markup item. A record with neither fits both.
  [[nodiscard]] bool IsOtherKindThan(TItemKind kind) const;
};

// A section that carries a discount in the bid.
class T9StructData : public T9D84data {
 public:
  TDiscountKind FDiscountKind = dkPercent;
  TDouble FDiscount;
  [[nodiscard]] bool IsAnalyzed() const { return !FDiscount.IsNull(); }
};

using T9D84Helper = gaeb::internal::BidIndex<T9PosData, T9ABData, T9StructData>;
