/*
 * Writes a loaded project as one JSON object: header, number mask, component names, a flat list of
 * items, errors and, on request, the result of a read-back. WriteDump() runs the section functions
 * in a fixed order on one shared JsonWriter, and each of them writes a key followed by exactly one
 * complete value. Items() walks the BQs and passes each item to ItemWriter, which adds an estimate
 * view and a bid view where the item has them. ErrorLog and ReadBackStats copy their data out of
 * the model's lists beforehand, and the dump reads those copies.
 */
#include "tools/gaebcheck/BQDump.h"

#include <memory>

#include "app/UProject.h"
#include "gaeb/RUZU.Proj.BQ.Dev.Head.h"
#include "model/ItemText.h"
#include "model/RUZU.DB.Project.BQ.Bidd.h"
#include "model/RUZU.DB.Project.BQ.h"
#include "text/RUZU.Lib.TextParams.h"
#include "text/Utils.RTF.Std.h"
#include "tools/gaebcheck/Decimals.h"
#include "tools/gaebcheck/JsonWriter.h"

namespace gaebcheck {

namespace {

// ---- Names of the enumerations as the dump writes them ----

const char* ItemKindName(TItemKind kind) {
  // ikUnknown leaves the switch and shares the last return with values outside the enumeration.
  // The absent default lets the compiler warn about a kind without a name.
  switch (kind) {
    case ikBQ:
      return "bq";
    case ikStruct:
      return "section";
    case ikPosition:
      return "position";
    case ikPreRemark:
      return "preRemark";
    case ikRemark:
      return "remark";
    case ikSubDescr:
      return "subDescription";
    case ikMarkup:
      return "markup";
    case ikPerformMain:
      return "performDescription";
    case ikPerformText:
      return "performText";
    case ikSumRemark:
      return "sumRemark";
    case ikUnknown:
      break;
  }
  return "unknown";
}

const char* ErrorKindName(TItemErrorKind kind) {
  switch (kind) {
    case iekComment:
      return "comment";
    case iekError:
      return "error";
    case iekItemError:
      return "itemError";
    case iekCriticalItemError:
      return "criticalItemError";
    case iekCriticalError:
      return "criticalError";
  }
  return "unknown";
}

// These names serve as keys of the three arrays in ReadBack(), so they have to differ from each
// other.
const char* ReadBackKindName(TItemReadDataErrorKind kind) {
  switch (kind) {
    case rdeNoRead:
      return "notRead";
    case rdeMultiRead:
      return "readTwice";
    case rdeNotFound:
      return "notFound";
  }
  return "unknown";
}

const char* DiscountKindName(TDiscountKind kind) {
  switch (kind) {
    case dkPercent:
      return "percent";
    case dkAbsolute:
      return "amount";
    case dkLumpSum:
      return "lumpSum";
  }
  return "unknown";
}

const char* OZKindName(TBQOZinfo::TOZKind kind) {
  switch (kind) {
    case TBQOZinfo::ozkStruct:
      return "section";
    case TBQOZinfo::ozkPosition:
      return "position";
    case TBQOZinfo::ozkIndex:
      return "index";
  }
  return "unknown";
}

// ---- Texts ----

// Line breaks as "\n" only, trailing blanks and breaks dropped.
QString CleanLines(QString text) {
  // Pairs go first: if single \r were replaced before them, "a\r\nb" would become "a\n\nb".
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(u'\r', u'\n');
  // Only \n and blanks are cut, in any mix: "a \n " becomes "a", while a tab at the end stays. A
  // text of nothing else ends up empty.
  qsizetype end = text.size();
  while (end > 0 && (text[end - 1] == u'\n' || text[end - 1] == u' ')) --end;
  text.truncate(end);
  return text;
}

QString PlainOf(const QString& text) { return CleanLines(IsRTFText(text) ? RTFToText(text, true) : text); }

QString LongTextOf(const TBQItem& item) {
  // The raw bytes decide whether the text is RTF and go to the converter as they are; plain text
  // is read through AsString() instead. A null field gives an empty string, so "longText" is never
  // null.
  const TOPField field = item.FText();
  if (field.IsNull()) return {};
  const QByteArray bytes = field.AsAnsiString();
  return CleanLines(IsRTFTextA(bytes) ? RTFToTextA(bytes, true) : field.AsString());
}

// ---- Values ----

void Amount(JsonWriter& json, const char* key, const TOPField& field) {
  // A null field is written as JSON null, which keeps "no price" apart from a price of zero. The
  // value is read only when there is one.
  json.Key(key);
  json.StringOrNull(field.IsNull(), field.IsNull() ? QString() : AmountText(field.AsCurrency()));
}

// Same null rule as Amount(), but the number is read as a floating-point value and formatted by
// DecimalText().
void Decimal(JsonWriter& json, const char* key, const TOPField& field) {
  json.Key(key);
  json.StringOrNull(field.IsNull(), field.IsNull() ? QString() : DecimalText(field.AsFloat()));
}

void Text(JsonWriter& json, const char* key, const QString& value) {
  json.Key(key);
  json.String(value);
}

void Discount(JsonWriter& json, const TBQCalcDiscount& rec) {
  json.Key("discount");
  // Without a value the kind means nothing, so the whole discount becomes null instead of an
  // object.
  if (rec.Value.IsNull()) {
    json.Null();
    return;
  }
  json.BeginObject();
  json.Key("kind");
  json.String(QString::fromLatin1(DiscountKindName(rec.Kind)));
  json.Key("value");
  json.String(DecimalText(rec.Value.Value()));
  json.EndObject();
}

// The components ukUP1 .. of the `count` names of the BQ; `get` answers one kind's value or false.
template <class Get>
void Components(JsonWriter& json, int count, Get get) {
  json.Key("upComponents");
  json.BeginArray();
  for (int i = 0; i < count; ++i) {
    TUPKind kind = ukUP;
    Currency value;
    // `get` runs only for an index that maps to a kind. If either step fails, null is written, so
    // the array always has `count` entries and entry i belongs to name i: with three names and a
    // value for the second alone it is null, value, null.
    const bool known = UPComponentToUPKind(i, kind) && get(kind, value);
    json.StringOrNull(!known, known ? AmountText(value) : QString());
  }
  json.EndArray();
}

// ---- Sections of the document ----

void Address(JsonWriter& json, const char* key, const TProjAddress& address) {
  json.Key(key);
  json.BeginObject();
  Text(json, "name1", address.Name1());
  Text(json, "name2", address.Name2());
  Text(json, "street", address.Strasse());
  Text(json, "zip", address.PLZ());
  Text(json, "city", address.Ort());
  json.EndObject();
}

void Date(JsonWriter& json, const char* key, const TPHDateTime& date) {
  json.Key(key);
  // The date is written as the raw string it holds, without parsing or reformatting.
  json.StringOrNull(date.IsNull(), date.AsRawString());
}

void Header(JsonWriter& json, TDProject& ctl) {
  THeadedProjObj& header = ctl.ProjHeader();
  const TProjInfo& project = header.ProjInfo();
  const TLVInfo& lv = header.LVInfo();
  json.Key("header");
  json.BeginObject();
  json.Key("project");
  json.BeginObject();
  Text(json, "no", project.No());
  Text(json, "name", project.Cap());
  json.EndObject();
  json.Key("bq");
  json.BeginObject();
  Text(json, "no", lv.No().Value());
  Text(json, "name", lv.Cap().Value());
  json.EndObject();
  Address(json, "owner", header.AG());
  Address(json, "bidder", header.AN());
  json.Key("currency");
  json.BeginObject();
  Text(json, "code", project.Cur());
  Text(json, "label", project.CurLbl());
  json.EndObject();
  json.Key("vat");
  // Value() is asked only after the null test, so a missing rate becomes null and not a rate of
  // zero.
  json.StringOrNull(lv.VAT().IsNull(), lv.VAT().IsNull() ? QString() : DecimalText(lv.VAT().Value()));
  json.Key("vatPrescribed");
  json.Bool(ctl.IsMwStPreDescribed());
  json.Key("dates");
  json.BeginObject();
  Date(json, "file", lv.FileDate());
  Date(json, "creation", lv.CreateDate());
  Date(json, "submission", lv.Submission());
  Date(json, "acceptance", lv.AcceptDate());
  Date(json, "evaluationEnd", lv.EvalEnd());
  Date(json, "begin", lv.LVBegin());
  Date(json, "end", lv.LVEnd());
  json.EndObject();
  json.EndObject();
}

void Mask(JsonWriter& json, TDProject& ctl) {
  json.Key("mask");
  json.BeginArray();
  for (const TBQOZinfo::TOZrec& part : ctl.GAEBOZ()) {
    json.BeginObject();
    json.Key("kind");
    json.String(QString::fromLatin1(OZKindName(part.Kind)));
    json.Key("level");
    json.Int(part.Level);
    Text(json, "name", part.Name);
    json.Key("size");
    json.Int(part.Size);
    json.Key("alpha");
    json.Bool(part.IsAlpha);
    json.EndObject();
  }
  json.EndArray();
}

void Flags(JsonWriter& json, const TBQItem& item) {
  // Price kinds and removal are taken from the estimate view, also for items that have a bid.
  const TItemPriceKinds kinds = item.GetPriceKinds(TBQItem::ckEstimate);
  json.Key("flags");
  json.BeginArray();
  // The tests are independent of each other, so an item can carry several flags; without any, the
  // array is empty.
  if (kinds.Contains(ipkBase)) json.String(u"base");
  if (kinds.Contains(ipkAlternate)) json.String(u"alternative");
  if (kinds.Contains(ipkProvisTP)) json.String(u"provisional");
  if (kinds.Contains(ipkProvisNoTP)) json.String(u"provisionalWithoutTotal");
  if (item.IsLumpSumItem()) json.String(u"lumpSum");
  if (item.IsMarkuped()) json.String(u"markup");
  if (item.GetIsRemoved(TBQItem::ckEstimate)) json.String(u"removed");
  if (item.IsFreeQuantity()) json.String(u"freeQuantity");
  json.EndArray();
}

// Dumps one item's views. `components` is the number of UP components the BQ names.
class ItemWriter {
 public:
  // The bidder's ID is read once, so a writer goes on with the bidder the project had at
  // construction.
  ItemWriter(JsonWriter& json, TDProject& ctl) : json_(json), ctl_(ctl) {
    if (TBQBidder* bidder = ctl.Bidder()) bidder_id_ = bidder->FID().AsLargeInt();
  }

  void Write(TBQItem& item, int components) {
    const TItemKind kind = item.Kind();
    json_.BeginObject();
    Text(json_, "oz", item.FNo().AsString());
    json_.Key("kind");
    json_.String(QString::fromLatin1(ItemKindName(kind)));
    json_.Key("level");
    json_.Int(item.Level());
    Flags(json_, item);
    // An estimate that already exists is preferred. Otherwise CalcDataEstimate() is called, but
    // only for kinds able to hold calculation data; for the others the pointer stays null and the
    // item gets neither quantity nor estimate.
    TBQCalcData* estimate = item.CalcDataIfMade(TBQItem::ckEstimate);
    if (estimate == nullptr && TBQItem::IsCalcDataAble(kind)) estimate = item.CalcDataEstimate();
    // For items that take no quantity both keys are left out; a quantity that is possible but not
    // set appears as null.
    if (item.IsQuantityAble() && estimate != nullptr) {
      Decimal(json_, "quantity", estimate->FQuantity());
      Text(json_, "unit", item.FUPUnit().AsString());
    }
    Text(json_, "shortText", CleanLines(item.CapFull()));
    Text(json_, "longText", LongTextOf(item));
    const bool priced = item.IsUPAble() || item.IsMarkupPos() || item.IsDiscountAble();
    if (estimate != nullptr && priced) {
      json_.Key("estimate");
      Estimate(item, *estimate, components);
    }
    TBQBiddData* bid = BidOf(item);
    // A remark, which is not priced, still gets a bid when the bidder has written something on it.
    // HasBidderText() stands last because it may have to build the item's text parameters.
    if (bid != nullptr && (priced || item.IsFreeQuantity() || HasBidderText(item, *bid))) {
      json_.Key("bid");
      Bid(item, *bid, components);
    }
    json_.EndObject();
  }

 private:
  // Null means no bidder, no list of bids on this item or no bid of this bidder in it; callers
  // have to test for it.
  TBQBiddData* BidOf(TBQItem& item) const {
    if (bidder_id_ == 0) return nullptr;
    TBQBiddDataList* list = item.BiddDataListIfMade();
    return list != nullptr ? list->GetBiddData(TBQBiddData::bdlkStandard, false, bidder_id_) : nullptr;
  }

  // A position whose unit price is split into the components the BQ names.
  static bool IsSplit(TBQItem& item, int components) {
    // Also false when the BQ names no components, and then "upComponents" is left out altogether.
    return components > 0 && item.IsUPAble() && !item.UPComponents().IsEmpty();
  }

  // Text additions or a note of the bidder on an item that takes no prices (a remark, say).
  static bool HasBidderText(TBQItem& item, TBQBiddData& bid) {
    // A note settles the question without creating the text parameters.
    if (!bid.FNotice().IsNull()) return true;
    std::unique_ptr<TTextParams> params = item.CreateTextParams();
    return params && params->BidderEntryCount() > 0;
  }

  void Estimate(TBQItem& item, TBQCalcData& view, int components) {
    json_.BeginObject();
    // For a markup position the estimate view holds the rate in its quantity field; a bid has
    // Markup() for it.
    if (item.IsMarkupPos()) Decimal(json_, "rate", view.FQuantity());
    if (item.IsUPAble() || item.IsMarkupPos()) Amount(json_, "up", view.FUP());
    if (IsSplit(item, components)) {
      Components(json_, components, [&view](TUPKind kind, Currency& value) {
        // Whether a component is set is asked separately, so one without a value comes out as null
        // rather than as an amount.
        if (view.GetUPValIsNull(kind)) return false;
        value = view.GetUPVal(kind);
        return true;
      });
    }
    if (item.IsDiscountAble()) Discount(json_, view.DiscountRec());
    Totals(item, view.FTP(), view.FTotalSum(), view.FTotalSumDiscounted());
    json_.EndObject();
  }

  void Bid(TBQItem& item, TBQBiddData& bid, int components) {
    json_.BeginObject();
    if (item.IsMarkupPos()) Decimal(json_, "rate", bid.Markup());
    // The bid has a quantity of its own only where the bidder may choose it; otherwise the item's
    // "quantity" applies.
    if (item.IsFreeQuantity()) Decimal(json_, "quantity", bid.Quantity());
    if (item.IsUPAble() || item.IsMarkupPos()) Amount(json_, "up", bid.FUP());
    if (IsSplit(item, components)) {
      // GetUPVal_() fills the value and reports whether there is one, which is just what
      // Components() expects of `get`.
      Components(json_, components, [&bid](TUPKind kind, Currency& value) { return bid.GetUPVal_(kind, value); });
    }
    if (item.IsDiscountAble()) Discount(json_, bid.DiscountRec());
    Totals(item, bid.FTP(), bid.FTotalSum(), bid.FTotalSumDiscounted());
    Entries(item, bid);
    if (!bid.FNotice().IsNull()) Text(json_, "note", PlainOf(bid.FNotice().AsString()));
    json_.EndObject();
  }

  void Totals(TBQItem& item, const TOPField& tp, const TOPField& total, const TOPField& discounted) {
    // The BQ and its sections carry sums over their content, single items a total price. An item
    // that is only discountable gets none of these keys.
    if (item.IsBQorStruct()) {
      Amount(json_, "total", total);
      Amount(json_, "totalDiscounted", discounted);
    } else if (item.IsUPAble() || item.IsMarkupPos()) {
      Amount(json_, "tp", tp);
    }
  }

  // The bidder's text additions of the item, by number, with what the bid holds for them.
  void Entries(TBQItem& item, TBQBiddData& bid) {
    // The bid is passed along so that the entries hold this bidder's input; HasBidderText() only
    // counts entries and does without it.
    std::unique_ptr<TTextParams> params = ItemAdditions(item, &bid);
    if (!params || params->BidderEntryCount() == 0) return;
    json_.Key("texts");
    json_.BeginArray();
    // The index runs over all entries, since GetIsBidderEntry(), GetVarNr() and GetEntry() share
    // that numbering. With five entries, two of them the bidder's, two objects are written in
    // their original order.
    for (int i = 0; i < params->EntryCount(); ++i) {
      if (!params->GetIsBidderEntry(i)) continue;
      json_.BeginObject();
      Text(json_, "no", params->GetVarNr(i).trimmed());
      Text(json_, "value", PlainOf(params->GetEntry(i)));
      json_.EndObject();
    }
    json_.EndArray();
  }

  // Both references belong to the caller and must outlive the writer.
  JsonWriter& json_;
  TDProject& ctl_;
  int64_t bidder_id_ = 0;  // 0: no bidder, no bid views
};

void Items(JsonWriter& json, TDProject& ctl) {
  ItemWriter writer(json, ctl);
  json.Key("items");
  json.BeginArray();
  for (TBQItem* bq = ctl.BQ(); bq != nullptr; bq = bq->NextSibling()) {
    // Counted anew for each BQ, because sibling BQs can name different numbers of components; a BQ
    // without data counts as 0.
    const int components = bq->BQData() != nullptr ? bq->BQData()->UPNames()->UPCount() : 0;
    // Items go into one flat array in the order of the walk; their depth shows only in "level".
    bq->Enum([&](TBQItem* item) { writer.Write(*item, components); }, true);
  }
  json.EndArray();
}

void UPNames(JsonWriter& json, TDProject& ctl) {
  json.Key("upComponentNames");
  json.BeginArray();
  // The names are those of the first BQ; without a BQ or its data the array is empty but present.
  if (TBQItem* bq = ctl.BQ(); bq != nullptr && bq->BQData() != nullptr) {
    for (const QString& name : bq->BQData()->UPNames()->UPNames()) json.String(name);
  }
  json.EndArray();
}

void Errors(JsonWriter& json, const char* key, const ErrorLog* log) {
  json.Key(key);
  json.BeginArray();
  // A missing log gives an empty array, so the key is there in either case.
  if (log != nullptr) {
    for (const ErrorLine& line : log->Lines()) {
      json.BeginObject();
      json.Key("kind");
      json.String(QString::fromLatin1(ErrorKindName(line.kind)));
      Text(json, "no", line.no);
      Text(json, "message", CleanLines(line.text));
      json.EndObject();
    }
  }
  json.EndArray();
}

void ReadBack(JsonWriter& json, const ReadBackStats& stats, const ErrorLog* errors) {
  json.Key("readBack");
  json.BeginObject();
  json.Key("read");
  json.BeginObject();
  for (int kind = ikBQ; kind < kItemKindCount; ++kind) {
    // Kinds that were not read are left out, so a missing key stands for a count of 0.
    if (stats.read[static_cast<size_t>(kind)] == 0) continue;
    json.Key(ItemKindName(static_cast<TItemKind>(kind)));
    json.Int(stats.read[static_cast<size_t>(kind)]);
  }
  json.EndObject();
  // One pass over the entries per kind: all three arrays appear in this order even when empty, and
  // entries keep their sequence within a kind.
  for (const TItemReadDataErrorKind kind : {rdeNoRead, rdeNotFound, rdeMultiRead}) {
    json.Key(ReadBackKindName(kind));
    json.BeginArray();
    for (const ReadBackStats::Entry& entry : stats.entries) {
      if (entry.kind != kind) continue;
      json.BeginObject();
      Text(json, "no", entry.no);
      json.Key("kind");
      json.String(QString::fromLatin1(ItemKindName(entry.item_kind)));
      Text(json, "shortText", CleanLines(entry.cap));
      if (kind == rdeMultiRead) {
        json.Key("extraReads");
        json.Int(entry.read_count);
      }
      json.EndObject();
    }
    json.EndArray();
  }
  Errors(json, "errors", errors);
  json.EndObject();
}

}  // namespace

// Can be called repeatedly on a growing list and copies only what is new. After 3 entries were
// taken, a count of 5 adds indexes 3 and 4; a count of 2, or another list object, starts again at
// index 0. Call it before a list is cleared, or entries not yet taken are lost.
void ErrorLog::Take(const TItemErrors& errors) {
  if (&errors != last_ || errors.FullCount() < taken_) {
    last_ = &errors;
    taken_ = 0;
  }
  for (; taken_ < errors.FullCount(); ++taken_) {
    const TItemError& entry = errors.GetItem(taken_);
    ErrorLine line;
    line.kind = entry.Kind();
    // An error without an item keeps an empty number. Number and message are copied, so the lines
    // do not depend on the list afterwards.
    if (TBQItem* item = entry.Item()) line.no = item->FNo().AsString();
    line.text = entry.Error();
    lines_.push_back(std::move(line));
  }
}

bool ErrorLog::HasCritical() const {
  for (const ErrorLine& line : lines_) {
    // A critical error counts whether or not it is tied to an item.
    if (line.kind == iekCriticalError || line.kind == iekCriticalItemError) return true;
  }
  return false;
}

ReadBackStats ReadBackStats::From(const TItemReadDataErrors& errors) {
  ReadBackStats stats;
  for (int kind = 0; kind < kItemKindCount; ++kind)
    stats.read[static_cast<size_t>(kind)] = errors.ReadCount(static_cast<TItemKind>(kind));
  for (int i = 0; i < errors.Count(); ++i) {
    const TItemReadDataError& error = errors.GetItem(i);
    // The values are assigned by position, so their sequence has to follow the declaration of
    // Entry.
    stats.entries.push_back({error.Kind(), error.No(), error.Cap(), error.ItemKind(), error.ReadCount()});
  }
  return stats;
}

void WriteDump(JsonWriter& json, TDProject& ctl, const DumpSource& source) {
  json.BeginObject();
  Text(json, "format", ctl.LoaderTitle());
  Text(json, "version", ctl.LoaderVersion());
  Text(json, "phase", GAEBKindText(source.phase));
  Header(json, ctl);
  Mask(json, ctl);
  UPNames(json, ctl);
  Items(json, ctl);
  Errors(json, "errors", source.errors);
  // Without read-back statistics the key is missing altogether, and read_back_errors is not looked
  // at.
  if (source.read_back != nullptr) ReadBack(json, *source.read_back, source.read_back_errors);
  json.EndObject();
}

}  // namespace gaebcheck
