// The bidder's values of a PRICES.json file and how they enter the open tender, the way the window
// enters them: unit prices or their components, discounts, free quantities, text additions and
// notes by the item's dotted number; the bidder's name and address and the VAT on the cover.
//
//   {"bidder": {"name": "...", "street": "...", "zip": "...", "city": "..."}, "vat": "19",
//    "items": [{"oz": "01.02.0010.", "up": "45.25", "upComponents": ["10.00", null, "35.25"],
//               "discount": "3" or {"kind": "percent" | "amount" | "lumpSum", "value": "250"},
//               "quantity": "12.5", "texts": [{"no": "1", "value": "..."}], "note": "..."}]}
//
// Amounts and quantities are decimal texts in the file notation ("-1234.5"); JSON numbers are
// taken as well. Every key is optional; a key the file does not know is refused, so a typing error
// never goes unnoticed.
#pragma once

#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "foundation/Currency.h"
#include "model/RUZU.DB.Types.BQ.h"

class TDProject;

namespace gaebcheck {

struct ItemPrices {
  QString oz;
  std::optional<Currency> up;
  bool has_components = false;
  std::vector<std::optional<Currency>> components;  // ukUP1 onwards; nothing clears a component
  struct Discount {
    TDiscountKind kind = dkPercent;
    double value = 0;
    QString text;  // the value as the file gives it
  };
  std::optional<Discount> discount;
  std::optional<double> quantity;
  struct Entry {
    QString no;
    QString value;
  };
  std::vector<Entry> texts;
  std::optional<QString> note;
};

struct BidPrices {
  std::optional<QString> name, street, zip, city;
  std::optional<double> vat;
  std::vector<ItemPrices> items;  // in the order of the file: items[i] of its list
};

// Reads the file's content; a German message in `error` (and nothing returned) when it is no
// JSON, or a value has the wrong shape or is no number in the file notation.
[[nodiscard]] std::optional<BidPrices> ParseBidPrices(const QByteArray& json, QString& error);

// Enters the values into the current bidder of the tender open in `ctl`. A German message in
// `error` and false, before any value is entered, when an item is missing or is named by two entries
// (by the item found: "1.10." and "01.0010." name one), the message naming both places ("items[0]"
// and "items[2]"); and when an item takes no such value (a unit price on a position whose unit price
// is the sum of its components, a quantity that is not free, a text addition the bidder may not fill,
// a note where the program takes none), and when a discount or the VAT rate is one no bid can mean,
// as given or as kept, each judged as the window judges it typed once every value is entered (a
// discount against the total it is taken off); values entered up to then stay. Each value is kept on
// the places typing takes it with; one that had more goes to `notes`, as typing names it with the
// figure kept ("Position 01.0010.: Der Wert "3,12345" (Nachlass) hat mehr Nachkommastellen als das
// Projekt und wurde als 3,123 übernommen."). A text addition takes an apostrophe as a double quote where
// the file marks additions with apostrophes, named in `notes` too.
bool ApplyBidPrices(TDProject& ctl, const BidPrices& prices, QString& error, QStringList& notes);

}  // namespace gaebcheck
