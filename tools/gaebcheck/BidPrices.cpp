#include "tools/gaebcheck/BidPrices.h"

#include <algorithm>
#include <memory>

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QLocale>

#include "app/UProject.h"
#include "foundation/Exceptions.h"
#include "gaeb/LangDevTexts.h"
#include "gaeb/RUZU.Proj.BQ.Dev.Errors.h"
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB.h"
#include "model/BidValueRules.h"
#include "model/ItemText.h"
#include "model/ItemValues.h"
#include "model/RUZU.DB.Project.BQ.Bidd.h"
#include "model/RUZU.DB.Project.BQ.h"
#include "text/RUZU.Lib.TextParams.h"
#include "text/Utils.RTF.Std.h"
#include "tools/gaebcheck/Decimals.h"

using namespace Qt::StringLiterals;

namespace gaebcheck {

namespace {

// ---- Texts the user sees ----

QString TextNoJson(qsizetype offset) {
  return QStringLiteral("Die Preisdatei ist kein gültiges JSON (Fehler bei Zeichen %1).").arg(offset);
}
QString TextUnknownKey(const QString& path) {
  return QStringLiteral("Die Preisdatei enthält den unbekannten Eintrag \"%1\".").arg(path);
}
QString TextWrongShape(const QString& path, const QString& what) {
  return QStringLiteral("In der Preisdatei muss \"%1\" %2 sein.").arg(path, what);
}
QString TextNoAmount(const QString& path, const QString& value) {
  return QStringLiteral("\"%2\" in \"%1\" ist kein Betrag der Form \"-1234.5\" mit höchstens vier Nachkommastellen.")
      .arg(path, value);
}
QString TextNoNumber(const QString& path, const QString& value) {
  return QStringLiteral("\"%2\" in \"%1\" ist keine Zahl der Form \"-1234.5\".").arg(path, value);
}
QString TextNoItem(const QString& oz) {
  return QStringLiteral("Das LV enthält keine Position und keinen Abschnitt mit der Ordnungszahl \"%1\".").arg(oz);
}
QString TextAmbiguous(const QString& oz) {
  return QStringLiteral("Die Ordnungszahl \"%1\" kommt im LV mehrfach vor.").arg(oz);
}
QString TextNamedTwice(const QString& item, int first, const QString& first_oz, int second, const QString& second_oz) {
  return QStringLiteral(
             "Die Preisdatei nennt %1 zweimal: in \"items[%2]\" als \"%3\" und in \"items[%4]\" als \"%5\". "
             "Welcher Eintrag gilt, ist nicht zu entscheiden: bitte nur einen angeben.")
      .arg(item)
      .arg(first)
      .arg(first_oz)
      .arg(second)
      .arg(second_oz);
}
QString TextNoUP(const QString& oz) { return QStringLiteral("\"%1\" nimmt keinen Einheitspreis an.").arg(oz); }
QString TextUPIsSum(const QString& oz) {
  return QStringLiteral("Der Einheitspreis von \"%1\" ist die Summe seiner Anteile: bitte \"upComponents\" angeben.")
      .arg(oz);
}
QString TextNoComponent(const QString& oz, int number) {
  return QStringLiteral("\"%1\" hat keinen %2. Einheitspreisanteil.").arg(oz).arg(number);
}
QString TextNoDiscount(const QString& oz) { return QStringLiteral("\"%1\" nimmt keinen Nachlass an.").arg(oz); }
QString TextPercentOnly(const QString& oz) {
  return QStringLiteral("Auf \"%1\" ist nur ein Nachlass in Prozent möglich.").arg(oz);
}
QString TextDiscountNotMeant(const QString& oz, const QString& value) {
  return QStringLiteral(
             "Der Nachlass \"%2\" auf \"%1\" wurde nicht übernommen: ein Nachlass in Prozent beträgt höchstens 100 %.")
      .arg(oz, value);
}
QString TextTotalNegative(const QString& oz, const QString& value) {
  return QStringLiteral("Der Nachlass \"%2\" auf \"%1\" wurde nicht übernommen: die Summe würde damit negativ.")
      .arg(oz, value);
}
QString TextDiscountBeyondRange(const QString& oz, const QString& value) {
  return QStringLiteral(
             "Der Nachlass \"%2\" auf \"%1\" wurde nicht übernommen: Er oder die Summe nach ihm übersteigt %3, den "
             "größten Betrag, den das Programm rechnen kann.")
      .arg(oz, value, LargestAmountShown());
}
QString TextVATNotMeant(double value) {
  return QStringLiteral("Die MwSt. \"%1\" wurde nicht übernommen: ein MwSt.-Satz liegt zwischen 0 und unter 100 %.")
      .arg(QString::number(value, 'g', 15));
}
QString TextVATRoundedNotMeant(double value, const QString& kept) {
  return QStringLiteral(
             "Die MwSt. \"%1\" wurde nicht übernommen: Sie würde auf %2 % gerundet, ein MwSt.-Satz liegt aber "
             "zwischen 0 und unter 100 %.")
      .arg(QString::number(value, 'g', 15), kept);
}
QString TextPriceBeyondRange(const QString& oz, const QString& name, Currency value) {
  return QStringLiteral(
             "Der Wert \"%2\" (%3) von \"%1\" wurde nicht übernommen: Auf die Nachkommastellen des Projekts "
             "gerundet übersteigt er %4, den größten Betrag, den das Programm rechnen kann.")
      .arg(oz, AmountText(value), name, LargestAmountShown());
}
QString TextTotalBeyondRange(const QString& oz, Currency up, double quantity) {
  return QStringLiteral(
             "Der Einheitspreis \"%2\" von \"%1\" wurde nicht übernommen: Er ergibt mit der Menge %3 einen "
             "Gesamtpreis, der %4 übersteigt, den größten Betrag, den das Programm rechnen kann.")
      .arg(oz, AmountText(up), DecimalText(quantity), LargestAmountShown());
}
QString TextComponentsBeyondRange(const QString& oz) {
  return QStringLiteral(
             "Die Einheitspreisanteile von \"%1\" wurden nicht übernommen: Ihre Summe übersteigt %2, den größten "
             "Betrag, den das Programm rechnen kann.")
      .arg(oz, LargestAmountShown());
}
QString TextNoFreeQuantity(const QString& oz) { return QStringLiteral("\"%1\" hat keine freie Menge.").arg(oz); }
QString TextNoBidderTexts(const QString& oz) {
  return QStringLiteral("In \"%1\" darf der Bieter keine Textergänzungen eintragen.").arg(oz);
}
QString TextNoBidderEntry(const QString& oz, const QString& no) {
  return QStringLiteral("\"%1\" hat keine Textergänzung des Bieters mit der Nummer \"%2\".").arg(oz, no);
}
QString TextApostrophesQuoted(const QString& no) {
  return QStringLiteral(
             "In der Textergänzung \"%1\" steht jeder Apostroph als Anführungszeichen: Die Angebotsdatei kennzeichnet "
             "Textergänzungen mit Apostrophen.")
      .arg(no);
}
QString TextNoNote(const QString& oz) {
  return QStringLiteral("Zu \"%1\" nimmt das Programm keine Anmerkung an.").arg(oz);
}
QString TextNoBidder() { return QStringLiteral("Die Ausschreibung hat keinen Bieter, dem Preise gehören könnten."); }

// ---- Reading the file ----

// Walks the JSON with the path of the current value for the messages; the first fault is kept.
class Reader {
 public:
  explicit Reader(QString& error) : error_(error) {}
  [[nodiscard]] bool Failed() const { return failed_; }

  bool Fail(const QString& message) {
    if (!failed_) error_ = message;
    failed_ = true;
    return false;
  }

  // True when every key of `object` is one of `known`.
  bool OnlyKeys(const QJsonObject& object, const QString& path, std::initializer_list<const char*> known) {
    for (auto it = object.begin(); it != object.end(); ++it) {
      bool found = false;
      for (const char* key : known) found = found || it.key() == QLatin1StringView(key);
      if (!found) return Fail(TextUnknownKey(path.isEmpty() ? it.key() : path + u'.' + it.key()));
    }
    return true;
  }

  std::optional<QString> Text(const QJsonValue& value, const QString& path) {
    if (value.isString()) return value.toString();
    Fail(TextWrongShape(path, QStringLiteral("ein Text")));
    return std::nullopt;
  }

  // A number in the file notation, as a text or a JSON number.
  std::optional<QString> NumberText(const QJsonValue& value, const QString& path) {
    if (value.isString()) return value.toString().trimmed();
    if (value.isDouble()) return QString::number(value.toDouble(), 'f', QLocale::FloatingPointShortest);
    Fail(TextWrongShape(path, QStringLiteral("eine Zahl")));
    return std::nullopt;
  }

  std::optional<Currency> Amount(const QJsonValue& value, const QString& path) {
    const std::optional<QString> text = NumberText(value, path);
    if (!text) return std::nullopt;
    std::optional<Currency> amount = ParseAmount(*text);
    if (!amount) Fail(TextNoAmount(path, *text));
    return amount;
  }

  std::optional<double> Decimal(const QJsonValue& value, const QString& path) {
    const std::optional<QString> text = NumberText(value, path);
    if (!text) return std::nullopt;
    std::optional<double> number = ParseDecimal(*text);
    if (!number) Fail(TextNoNumber(path, *text));
    return number;
  }

  void Discount(const QJsonValue& value, const QString& path, ItemPrices& item) {
    ItemPrices::Discount discount;
    if (!value.isObject()) {
      const std::optional<double> percent = Decimal(value, path);
      if (percent)
        item.discount = ItemPrices::Discount{dkPercent, *percent, NumberText(value, path).value_or(QString())};
      return;
    }
    const QJsonObject object = value.toObject();
    if (!OnlyKeys(object, path, {"kind", "value"})) return;
    const QString kind = object.value(u"kind").toString(QStringLiteral("percent"));
    if (kind == u"percent")
      discount.kind = dkPercent;
    else if (kind == u"amount")
      discount.kind = dkAbsolute;
    else if (kind == u"lumpSum")
      discount.kind = dkLumpSum;
    else
      Fail(TextWrongShape(path + QStringLiteral(".kind"), QStringLiteral("\"percent\", \"amount\" oder \"lumpSum\"")));
    const QJsonValue given = object.value(u"value");
    const std::optional<double> number = Decimal(given, path + QStringLiteral(".value"));
    if (!number) return;
    discount.value = *number;
    discount.text = NumberText(given, path).value_or(QString());
    item.discount = discount;
  }

  void Item(const QJsonValue& value, const QString& path, BidPrices& prices) {
    if (!value.isObject()) {
      Fail(TextWrongShape(path, QStringLiteral("ein Objekt")));
      return;
    }
    const QJsonObject object = value.toObject();
    if (!OnlyKeys(object, path, {"oz", "up", "upComponents", "discount", "quantity", "texts", "note"})) return;
    ItemPrices item;
    if (std::optional<QString> oz = Text(object.value(u"oz"), path + QStringLiteral(".oz"))) item.oz = *oz;
    if (object.contains(u"up")) item.up = Amount(object.value(u"up"), path + QStringLiteral(".up"));
    if (object.contains(u"upComponents")) {
      const QString where = path + QStringLiteral(".upComponents");
      const QJsonValue components = object.value(u"upComponents");
      if (!components.isArray()) Fail(TextWrongShape(where, QStringLiteral("eine Liste")));
      item.has_components = true;
      const QJsonArray list = components.toArray();
      for (qsizetype i = 0; i < list.size(); ++i) {
        if (list[i].isNull())
          item.components.emplace_back();
        else
          item.components.push_back(Amount(list[i], where + QStringLiteral("[%1]").arg(i)));
      }
    }
    if (object.contains(u"discount")) Discount(object.value(u"discount"), path + QStringLiteral(".discount"), item);
    if (object.contains(u"quantity"))
      item.quantity = Decimal(object.value(u"quantity"), path + QStringLiteral(".quantity"));
    if (object.contains(u"texts")) {
      const QString where = path + QStringLiteral(".texts");
      const QJsonValue texts = object.value(u"texts");
      if (!texts.isArray()) Fail(TextWrongShape(where, QStringLiteral("eine Liste")));
      const QJsonArray list = texts.toArray();
      for (qsizetype i = 0; i < list.size(); ++i) {
        const QString at = where + QStringLiteral("[%1]").arg(i);
        const QJsonObject entry = list[i].toObject();
        if (!list[i].isObject()) Fail(TextWrongShape(at, QStringLiteral("ein Objekt")));
        if (!OnlyKeys(entry, at, {"no", "value"})) return;
        const std::optional<QString> no = Text(entry.value(u"no"), at + QStringLiteral(".no"));
        const std::optional<QString> text = Text(entry.value(u"value"), at + QStringLiteral(".value"));
        if (no && text) item.texts.push_back({no->trimmed(), *text});
      }
    }
    if (object.contains(u"note")) item.note = Text(object.value(u"note"), path + QStringLiteral(".note"));
    prices.items.push_back(std::move(item));
  }

 private:
  QString& error_;
  bool failed_ = false;
};

// ---- Entering the values ----

// The items a dotted number can name: the BQ (by its own number, and always by an empty one),
// sections, positions and markup items, by their comparable number (letter case ignored).
class ItemLookup {
 public:
  explicit ItemLookup(TDProject& ctl) {
    for (TBQItem* bq = ctl.BQ(); bq != nullptr; bq = bq->NextSibling()) {
      bq->Enum(
          [this](TBQItem* item) {
            const TItemKind kind = item->Kind();
            if (kind != ikBQ && kind != ikStruct && kind != ikPosition && kind != ikMarkup) return;
            const QString key = Key(item->FNo().AsString());
            by_no_.insert(key, item);
            if (kind == ikBQ && !key.isEmpty()) by_no_.insert(QString(), item);
          },
          true);
    }
  }

  // nullptr with the message in `error` when no item or several carry the number. A BQ named like
  // one of its sections ("01" and "01.") yields to the section: the empty number names the BQ.
  TBQItem* Find(const QString& oz, QString& error) const {
    QList<TBQItem*> found = by_no_.values(Key(oz));
    const auto is_bq = [](const TBQItem* item) { return item->Kind() == ikBQ; };
    if (found.size() > 1 && !std::all_of(found.begin(), found.end(), is_bq)) found.removeIf(is_bq);
    if (found.size() == 1) return found.front();
    error = found.isEmpty() ? TextNoItem(oz) : TextAmbiguous(oz);
    return nullptr;
  }

 private:
  static QString Key(const QString& no) { return TCustomGAEBdevice::MakeCNo(no).toCaseFolded(); }

  QMultiHash<QString, TBQItem*> by_no_;
};

// The item of each entry, in the order of the file. An item named by two entries is refused with both
// places, whether they spell its number alike or not ("1.10." and "01.0010."): the bid could hold only
// one of them, and which one the bidder meant is not to be guessed.
std::optional<std::vector<TBQItem*>> FindItems(const ItemLookup& lookup, const BidPrices& prices, QString& error) {
  std::vector<TBQItem*> items;
  QHash<const TBQItem*, int> named_at;
  for (const ItemPrices& item_prices : prices.items) {
    TBQItem* item = lookup.Find(item_prices.oz, error);
    if (item == nullptr) return std::nullopt;
    const int at = static_cast<int>(items.size());
    if (const auto first = named_at.constFind(item); first != named_at.cend()) {
      error = TextNamedTwice(TItemErrors::ItemPrefix(*item), *first, prices.items[*first].oz, at, item_prices.oz);
      return std::nullopt;
    }
    named_at.insert(item, at);
    items.push_back(item);
  }
  return items;
}

// A bidder's entry number matches a text addition's number when both name the same integer; an "A"
// or "B" after the number says whose entry it is and does not count.
bool SameEntryNo(QString entry, QString wanted) {
  for (QString* no : {&entry, &wanted}) {
    *no = no->trimmed();
    if (no->endsWith(u'A', Qt::CaseInsensitive) || no->endsWith(u'B', Qt::CaseInsensitive)) no->chop(1);
  }
  bool entry_ok = false;
  bool wanted_ok = false;
  const int a = entry.toInt(&entry_ok);
  const int b = wanted.toInt(&wanted_ok);
  return entry_ok && wanted_ok && a == b;
}

// The file marks an addition with apostrophes (in STLB-Bau and text-addition texts, and every addition in
// GAEB 90): the addition takes one in the value as a double quote, as the addition editor types it, and
// the change is named in `notes`.
bool ApplyTexts(TDProject& ctl, TBQItem& item, TBQBiddData& bid, const ItemPrices& prices, QString& error,
                QStringList& notes) {
  std::unique_ptr<TTextParams> params = ctl.IsBTEAllowed(&item) ? item.CreateTextParams() : nullptr;
  if (!params || params->BidderEntryCount() == 0) {
    error = TextNoBidderTexts(prices.oz);
    return false;
  }
  TakeBidEntries(*params, &bid);
  for (const ItemPrices::Entry& entry : prices.texts) {
    int index = -1;
    for (int i = 0; i < params->EntryCount() && index < 0; ++i) {
      if (params->GetIsBidderEntry(i) && params->GetIsEntryEditAble(i) && SameEntryNo(params->GetVarNr(i), entry.no))
        index = i;
    }
    if (index < 0) {
      error = TextNoBidderEntry(prices.oz, entry.no);
      return false;
    }
    QString value = entry.value;
    if (BidderTextPlainOnly()) value.replace(u'\'', u'"');
    params->SetEntry(index, value);
    if (entry.value.contains(u'\'') && params->GetEntry(index) != entry.value)
      notes << TItemErrors::ItemPrefix(item) + u": "_s + TextApostrophesQuoted(entry.no);
  }
  bid.WriteParams(params.get());
  return true;
}

bool Refuse(QString& error, const QString& message) {
  error = message;
  return false;
}

// `value` as the bid keeps it, on `places`; empty where the money range cannot hold it there (a price
// that would be dropped without a word).
std::optional<Currency> KeptOn(const TDecs& places, Currency value) {
  try {
    return places.Round(value);
  } catch (const EOverflow&) {
    return std::nullopt;
  }
}

// A value of `item` (nullptr: of the cover) given as `text` for the field `name` and kept on `places`
// as `kept`: where it had more places it goes to `notes`, as typing names it and with the figure kept
// ("Position 01.0010.: Der Wert "3,12345" (Nachlass) hat mehr Nachkommastellen als das Projekt und
// wurde als 3,123 übernommen."); `by_file`: the places are those the bid file carries.
template <class Kept>
void NoteRounded(QStringList& notes, TBQItem* item, const QString& text, const QString& name, const TDecs& places,
                 Kept kept, bool by_file) {
  const std::optional<TRoundedValue> rounded = RoundedValue(text, places, kept);
  if (!rounded) return;
  const QString note = TDProject::RoundedValueNote(rounded->Given, name, rounded->Kept, by_file);
  notes << (item != nullptr ? TItemErrors::ItemPrefix(*item) + u": "_s + note : note);
}

// Each value is kept on the places typing takes it with, and named in `notes` where it had more.
bool ApplyItem(TDProject& ctl, TBQItem& item, TBQBiddData& bid, const ItemPrices& prices, QString& error,
               QStringList& notes) {
  const QString& oz = prices.oz;
  if (prices.up) {
    if (!item.IsUPAble()) return Refuse(error, TextNoUP(oz));
    if (!bid.UPMask().Contains(ukUP) || TBQUPNameList::CountUPs(bid.UPMask()) >= 2)
      return Refuse(error, TextUPIsSum(oz));
    const TDecs places = bid.UPDecs();
    const std::optional<Currency> kept = KeptOn(places, *prices.up);
    if (!kept) return Refuse(error, TextPriceBeyondRange(oz, u"EP"_s, *prices.up));
    bid.FUP().SetAsCurrency(*kept);
    NoteRounded(notes, &item, AmountText(*prices.up), LangGAEB::sVAL_EP(), places, *kept, false);
  }
  if (prices.has_components) {
    if (!item.IsUPAble()) return Refuse(error, TextNoUP(oz));
    const TUPKinds mask = bid.UPMask();
    // The places the bid file carries a component with, so that the unit price, their sum, is the one
    // the file states.
    const TDProject::TTypedPlaces places = ctl.TypedUPComponentPlaces(item.FUPUnit().AsString());
    TBQOptBQData* bq_data = item.BQ() != nullptr ? item.BQ()->BQData() : nullptr;
    for (size_t i = 0; i < prices.components.size(); ++i) {
      TUPKind kind = ukUP;
      if (!UPComponentToUPKind(static_cast<int>(i), kind) || !mask.Contains(kind))
        return Refuse(error, TextNoComponent(oz, static_cast<int>(i) + 1));
      const std::optional<Currency>& given = prices.components[i];
      if (!given) {
        bid.ClearUPVal(kind);
        continue;
      }
      const std::optional<Currency> kept = KeptOn(places.Decs, *given);
      if (!kept) return Refuse(error, TextPriceBeyondRange(oz, QStringLiteral("EP-Anteil %1").arg(i + 1), *given));
      bid.SetUPVal(kind, *kept);
      NoteRounded(notes, &item, AmountText(*given),
                  bq_data != nullptr ? bq_data->UPNames()->GetUPName_(kind) : QString(), places.Decs, *kept,
                  places.ByFile);
    }
  }
  if (prices.discount) {
    if (!item.IsDiscountAble()) return Refuse(error, TextNoDiscount(oz));
    if (prices.discount->kind != dkPercent && !item.IsBQorStruct()) return Refuse(error, TextPercentOnly(oz));
    // Kept on its places; judged as given and as kept once every value is entered (JudgeDiscounts).
    bid.SetDiscountKind(prices.discount->kind);
    const TDiscountJudgement alone = JudgeDiscountValue(ItemValues(item, &bid, nullptr, TBQItem::ckEstimate),
                                                        prices.discount->kind, prices.discount->value);
    bid.FDiscount().SetAsFloat(alone.Taken);
    NoteRounded(notes, &item, prices.discount->text, LangGAEB::sVAL_DISCOUNT(), alone.Decs, alone.Taken,
                alone.Kind == dkPercent && ctl.TypedDiscountPlaces().ByFile);
  }
  if (prices.quantity) {
    if (!item.IsFreeQuantity()) return Refuse(error, TextNoFreeQuantity(oz));
    const TDecs places = bid.QuantityDecs();
    const double kept = places.Round(*prices.quantity);
    bid.Quantity().SetAsFloat(kept);
    NoteRounded(notes, &item, DecimalText(*prices.quantity), LangGAEB::sVAL_QUANTITY(), places, kept, false);
  }
  if (!prices.texts.empty() && !ApplyTexts(ctl, item, bid, prices, error, notes)) return false;
  if (prices.note) {
    if (!ctl.IsItemNoticeAble(&item)) return Refuse(error, TextNoNote(oz));
    // The note editor keeps rich text.
    bid.FNotice().SetAsString(QString::fromLatin1(TextToRTF(*prices.note, QByteArray(), true)));
  }
  bid.Post();
  return true;
}

// A unit price whose total the money range cannot hold, as the window refuses it typed, or components
// whose sum it cannot hold: the position would have no total (or no price) and drop out of every sum.
// Judged once every value is entered (a free quantity may follow the price).
bool JudgeTotals(const ItemLookup& lookup, int64_t bidder_id, const BidPrices& prices, QString& error) {
  for (const ItemPrices& item_prices : prices.items) {
    if (!item_prices.up && !item_prices.has_components && !item_prices.quantity) continue;
    TBQItem* item = lookup.Find(item_prices.oz, error);
    if (item == nullptr) return false;
    const ItemValues values(*item, item->GetBiddData(bidder_id), nullptr, TBQItem::ckEstimate);
    const std::optional<double> quantity = values.RoundedQuantity();
    const std::optional<Currency> up = values.UP();
    if (quantity && up && !values.TP()) return Refuse(error, TextTotalBeyondRange(item_prices.oz, *up, *quantity));
    // Components that each fit but whose sum, the unit price, the money range cannot hold.
    if (!up && std::any_of(item_prices.components.begin(), item_prices.components.end(),
                           [](const std::optional<Currency>& part) { return part.has_value(); }))
      return Refuse(error, TextComponentsBeyondRange(item_prices.oz));
  }
  return true;
}

// The rule every way in takes (model/BidValueRules.h), as the window refuses a discount typed: each
// discount of the file, as given and as kept, against the total it is taken off, once every value is
// entered. The first that no bid can mean is named, with the value as the file gives it.
bool JudgeDiscounts(const ItemLookup& lookup, int64_t bidder_id, const BidPrices& prices, QString& error) {
  for (const ItemPrices& item_prices : prices.items) {
    if (!item_prices.discount) continue;
    TBQItem* item = lookup.Find(item_prices.oz, error);
    if (item == nullptr) return false;
    const TDiscountJudgement judged =
        JudgeEnteredDiscount(ItemValues(*item, item->GetBiddData(bidder_id), nullptr, TBQItem::ckEstimate),
                             item_prices.discount->kind, item_prices.discount->value);
    const QString& oz = item_prices.oz;
    const QString& value = item_prices.discount->text;
    switch (judged.Verdict) {
      case TDiscountVerdict::kTaken:
        continue;
      case TDiscountVerdict::kPercentAbove100:
        return Refuse(error, TextDiscountNotMeant(oz, value));
      case TDiscountVerdict::kTotalBelowZero:
        return Refuse(error, TextTotalNegative(oz, value));
      case TDiscountVerdict::kBeyondRange:
        return Refuse(error, TextDiscountBeyondRange(oz, value));
    }
  }
  return true;
}

}  // namespace

std::optional<BidPrices> ParseBidPrices(const QByteArray& json, QString& error) {
  QJsonParseError parse_error;
  const QJsonDocument document = QJsonDocument::fromJson(json, &parse_error);
  if (parse_error.error != QJsonParseError::NoError) {
    error = TextNoJson(parse_error.offset);
    return std::nullopt;
  }
  Reader reader(error);
  if (!document.isObject()) {
    reader.Fail(TextWrongShape(QStringLiteral("(Wurzel)"), QStringLiteral("ein Objekt")));
    return std::nullopt;
  }
  const QJsonObject root = document.object();
  BidPrices prices;
  if (!reader.OnlyKeys(root, QString(), {"bidder", "vat", "items"})) return std::nullopt;
  if (root.contains(u"bidder")) {
    const QJsonValue bidder = root.value(u"bidder");
    if (!bidder.isObject()) reader.Fail(TextWrongShape(QStringLiteral("bidder"), QStringLiteral("ein Objekt")));
    const QJsonObject object = bidder.toObject();
    reader.OnlyKeys(object, QStringLiteral("bidder"), {"name", "street", "zip", "city"});
    const auto text = [&](const char* key, std::optional<QString>& target) {
      if (object.contains(QLatin1StringView(key)))
        target = reader.Text(object.value(QLatin1StringView(key)), QStringLiteral("bidder.") + QLatin1StringView(key));
    };
    text("name", prices.name);
    text("street", prices.street);
    text("zip", prices.zip);
    text("city", prices.city);
  }
  if (root.contains(u"vat")) prices.vat = reader.Decimal(root.value(u"vat"), QStringLiteral("vat"));
  if (root.contains(u"items")) {
    const QJsonValue items = root.value(u"items");
    if (!items.isArray()) reader.Fail(TextWrongShape(QStringLiteral("items"), QStringLiteral("eine Liste")));
    const QJsonArray list = items.toArray();
    for (qsizetype i = 0; i < list.size(); ++i) reader.Item(list[i], QStringLiteral("items[%1]").arg(i), prices);
  }
  if (reader.Failed()) return std::nullopt;
  return prices;
}

bool ApplyBidPrices(TDProject& ctl, const BidPrices& prices, QString& error, QStringList& notes) {
  TBQBidder* bidder = ctl.Bidder();
  if (bidder == nullptr) {
    error = TextNoBidder();
    return false;
  }
  // The rate as given and as kept on the places of VAT rates: 99.999 would be kept as 100,00.
  const TDecs vat_places = ctl.VATPlaces();
  const double vat = prices.vat ? vat_places.Round(*prices.vat) : 0;
  if (prices.vat) {
    if (!IsVATRateMeant(*prices.vat, vat_places)) {
      error = IsVATRateMeant(*prices.vat)
                  ? TextVATRoundedNotMeant(*prices.vat, KeptVATRateShown(*prices.vat, vat_places))
                  : TextVATNotMeant(*prices.vat);
      return false;
    }
    NoteRounded(notes, nullptr, DecimalText(*prices.vat), LangGAEB::sVAL_MWST(), vat_places, vat, false);
  }
  const int64_t bidder_id = bidder->FID().AsLargeInt();
  const ItemLookup lookup(ctl);
  const std::optional<std::vector<TBQItem*>> items = FindItems(lookup, prices, error);
  if (!items) return false;
  for (size_t i = 0; i < items->size(); ++i) {
    TBQItem& item = *(*items)[i];
    if (!ApplyItem(ctl, item, *item.GetBiddData(bidder_id), prices.items[i], error, notes)) return false;
  }
  if (!JudgeTotals(lookup, bidder_id, prices, error) || !JudgeDiscounts(lookup, bidder_id, prices, error)) return false;
  TProjAddress& an = ctl.ProjHeader().AN();
  if (prices.name) an.SetName1(*prices.name);
  if (prices.street) an.SetStrasse(*prices.street);
  if (prices.zip) an.SetPLZ(*prices.zip);
  if (prices.city) an.SetOrt(*prices.city);
  if (prices.vat) ctl.ProjHeader().LVInfo().VAT().SetValue(vat);
  return true;
}

}  // namespace gaebcheck
