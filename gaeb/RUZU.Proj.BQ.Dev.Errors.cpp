/*
 * Collects error lines about the items of a BQ and turns the outcome of reading a bid back into
 * such lines. Both collections own their entries through pointers and hold the items themselves
 * through ItemWatch handles, so an entry outlives its item and then reports a null item. For a
 * bid, TItemReadDataErrors gathers counts and unmatched, repeated or refused entries,
 * LostBidPrices compares the values of two bidders in one BQ, and BidOriginLines compares project
 * and BQ names. AddReadBackReport takes these three results and writes them into a TItemErrors, so
 * they must be complete before it is called.
 */
#include "gaeb/RUZU.Proj.BQ.Dev.Errors.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "foundation/FileText.h"
#include "gaeb/LangDevTexts.h"
#include "gaeb/RUZU.Proj.BQ.Dev.Head.h"
#include "model/ItemValues.h"
#include "model/RUZU.DB.Project.BQ.Bidd.h"
#include "model/RUZU.DB.Project.BQ.h"

namespace gaeb::internal {

// A weak handle of one item: an observer that forgets the item when the item is freed.
class ItemWatch : public TOPLink {
 public:
  // The item must not be null, since the link is registered on it at once; callers holding a
  // possibly null pointer test it first.
  explicit ItemWatch(TBQItem* item) : item_(item) { item->AddLink(this); }
  [[nodiscard]] TBQItem* Item() const { return item_; }
  void Notify(TOPObjectBase* obj, TOPLinkNotify kind, void* context) override {
    // The pointer is compared only by address, and it is cleared before the base class handles the
    // notice, so Item() already answers null from then on.
    if (kind == Destroy && obj == item_) item_ = nullptr;
    TOPLink::Notify(obj, kind, context);
  }

 private:
  TBQItem* item_;
};

}  // namespace gaeb::internal

using gaeb::internal::ItemWatch;

namespace {

QString TrimmedNo(TBQItem& item) { return item.FNo().AsString().trimmed(); }

QString KindText(TBQItem& item) { return item.FKindStr().AsString(); }

// Error kinds come in two forms, with and without an item. This one switches to the item form and
// leaves other kinds, such as comments, as they are; PlainForm is the reverse.
TItemErrorKind ItemForm(TItemErrorKind kind) {
  if (kind == iekError) return iekItemError;
  if (kind == iekCriticalError) return iekCriticalItemError;
  return kind;
}

TItemErrorKind PlainForm(TItemErrorKind kind) {
  if (kind == iekItemError) return iekError;
  if (kind == iekCriticalItemError) return iekCriticalError;
  return kind;
}

// Counts from 1 by walking back through the siblings, so the third child gives 3. The cost grows
// with the number of siblings before the item.
int SiblingPosition(TBQItem& item) {
  int position = 1;
  for (TBQItem* s = item.PrevSibling(); s; s = s->PrevSibling()) ++position;
  return position;
}

}  // namespace

// ---- TItemError -----------------------------------------------------------------------------------

TBQItem* TItemError::Item() const { return FItem ? FItem->Item() : nullptr; }

// Makes a watch of its own rather than sharing one through WatchFor. Passing null clears the
// handle and sets the ID to 0.
void TItemError::SetItem(TBQItem* item) {
  FItem = item ? std::make_shared<ItemWatch>(item) : nullptr;
  FID = item ? item->FID().AsLargeInt() : 0;
}

// ---- TItemErrors ----------------------------------------------------------------------------------

TItemErrors::TItemErrors() = default;
TItemErrors::~TItemErrors() = default;

// Builds the text that tells a reader which item a line is about: its kind, then its number or a
// substitute. The branches are tried in order, and the first two need a parent that has a number.
QString TItemErrors::ItemPrefix(TBQItem& item) {
  QString prefix = TrimmedNo(item);
  TBQItem* parent = item.ParentItem();
  const TItemKind kind = item.Kind();
  const QString parent_no = parent ? TrimmedNo(*parent) : QString();
  // The parent's number is added to the item's own: number 2 under a parent numbered 10 gives "2
  // (Lb 10)".
  if (kind == ikSubDescr && parent && parent->IsSumDescr() && !parent_no.isEmpty()) {
    prefix = JoinWithBlank(prefix, QStringLiteral("(Lb ") + parent_no + u')');
  } else if (kind == ikPerformText && parent && parent->Kind() == ikPerformMain && !parent_no.isEmpty()) {
    // The position among the siblings replaces the item's own number here: the third child of a
    // parent numbered 5 becomes "3 (Ab 5)".
    prefix = QString::number(SiblingPosition(item)) + QStringLiteral(" (Ab ") + parent_no + u')';
  } else if (prefix.isEmpty()) {
    // An unnumbered item is found by the numbered item before it.
    TBQItem* before = item.PrevSibling();
    // Just one step back is tried. If that sibling is absent or unnumbered too, the parent serves
    // instead, and if the parent has no number either, the prefix stays with the kind alone.
    if (!before || TrimmedNo(*before).isEmpty()) before = parent;
    const QString before_no = before ? TrimmedNo(*before) : QString();
    if (!before_no.isEmpty())
      prefix = JoinWithBlank(prefix, LangProjObj::sERRCOM_BEFORE_NR_1s({KindText(*before) + u' ' + before_no}));
  }
  return JoinWithBlank(KindText(item), prefix);
}

// Lets the entries of one item share a single watch. The map holds weak handles, so a watch lives
// as long as some entry uses it, and an expired one is replaced on the next request.
std::shared_ptr<ItemWatch> TItemErrors::WatchFor(TBQItem* item) {
  if (!item) return nullptr;
  auto it = FWatches.find(item);
  if (it != FWatches.end()) {
    // A freed item's address may come back for a new item: the old handle then reads nullptr.
    std::shared_ptr<ItemWatch> watch = it->lock();
    if (watch && watch->Item() == item) return watch;
  }
  // Replaces a stale handle under the same key, if there was one.
  auto watch = std::make_shared<ItemWatch>(item);
  FWatches.insert(item, watch);
  return watch;
}

// The common way in for new entries, which keeps FCounts in step with FItems. It applies no limit:
// that test is in AddEntry, so inserted lines and copied entries get in even when the list is
// full.
TItemError& TItemErrors::Insert(size_t index, TItemError entry) {
  ++FCounts[entry.FKind];
  // Entries are allocated singly, so the returned reference stays valid when the vector grows or
  // shifts; it ends with Clear.
  auto owned = std::make_unique<TItemError>(std::move(entry));
  TItemError& added = *owned;
  // An index past the end is cut to the size, so it appends: index 9 in a list of 4 becomes 4.
  FItems.insert(FItems.begin() + static_cast<std::ptrdiff_t>(std::min(index, FItems.size())), std::move(owned));
  return added;
}

TItemError& TItemErrors::AddEntry(TItemErrorKind kind, TBQItem* item, const QString& text,
                                  const std::vector<FormatArg>& args) {
  // A limit of 0 or less means no limit. Critical kinds pass regardless: with a limit of 100 and
  // 100 entries held, an error is merely counted in FDropped, while a critical error becomes entry
  // 101.
  if (FMaxEntries > 0 && static_cast<int64_t>(FItems.size()) >= FMaxEntries && kind != iekCriticalError &&
      kind != iekCriticalItemError) {
    ++FDropped;
    // The caller still needs an entry to refer to. The scratch entry is reset at each drop, so
    // whatever a caller writes into it does not reach the list.
    FScratch = TItemError();
    return FScratch;
  }
  // Without arguments the text is taken literally, so a finished message containing format
  // characters passes unchanged.
  const QString message = args.empty() ? text : SafeFormat(text, args);
  TItemError entry;
  if (item) {
    const QString prefix = ItemPrefix(*item);
    // The separator appears only between two non-empty parts, so an empty message leaves the bare
    // prefix.
    entry.FError = prefix.isEmpty() || message.isEmpty() ? prefix + message : prefix + QStringLiteral(": ") + message;
    entry.FKind = ItemForm(kind);
    entry.FItem = WatchFor(item);
    // The ID is stored beside the watch because it must remain readable after the item is freed.
    entry.FID = item->FID().AsLargeInt();
  } else {
    entry.FError = message;
    entry.FKind = PlainForm(kind);
  }
  return Insert(FItems.size(), std::move(entry));
}

// Puts a line at a chosen place, taking the text as given with no item prefix. A negative index
// counts as 0; Insert handles one that is too large.
TItemError& TItemErrors::InsertErrorComment(const QString& error, int index) {
  TItemError entry;
  entry.FKind = iekComment;
  entry.FError = error;
  return Insert(static_cast<size_t>(std::max(index, 0)), std::move(entry));
}

TItemError& TItemErrors::InsertError(const QString& error, int index) {
  TItemError entry;
  entry.FKind = iekError;
  entry.FError = error;
  return Insert(static_cast<size_t>(std::max(index, 0)), std::move(entry));
}

TItemError& TItemErrors::InsertCritcalError(const QString& error, int index) {
  TItemError entry;
  entry.FKind = iekCriticalError;
  entry.FError = error;
  return Insert(static_cast<size_t>(std::max(index, 0)), std::move(entry));
}

// Copies share the watch of the original, so both lose the item at the same moment.
TItemError& TItemErrors::CreateFrom(const TItemError& ie) { return Insert(FItems.size(), ie); }

void TItemErrors::Add(const TItemErrors& errors) {
  const size_t count = errors.FItems.size();  // fixed first: `errors` may be this collection
  FItems.reserve(FItems.size() + count);
  // The entry is looked up afresh through the vector in each pass, which keeps this valid when the
  // collection is added to itself and grows meanwhile.
  for (size_t i = 0; i < count; ++i) CreateFrom(*errors.FItems[i]);
}

// Goes through Add, so the counts are rebuilt from the copied entries rather than taken over. The
// number of dropped entries starts anew.
std::unique_ptr<TItemErrors> TItemErrors::Clone() const {
  auto copy = std::make_unique<TItemErrors>();
  copy->FAddErrorToItem = FAddErrorToItem;
  copy->Add(*this);
  return copy;
}

// Entries, counts, watches and the dropped number describe the same content and must be reset
// together. The entry limit and FAddErrorToItem are settings and stay.
void TItemErrors::Clear() {
  FItems.clear();
  FCounts = {};
  FWatches.clear();
  FDropped = 0;
}

QString TItemErrors::Errors() const {
  QString text;
  // The line break also follows the last entry; an empty collection gives an empty text.
  for (const auto& entry : FItems) text += entry->FError + QStringLiteral("\r\n");
  return text;
}

std::vector<TItemErrors::TErrorRec> TItemErrors::GetErrorList(TFillErrors fill_kind) const {
  std::vector<TErrorRec> list;
  list.reserve(FItems.size());
  for (const auto& entry : FItems) {
    TErrorRec rec;
    rec.Error = entry->FError;
    // Both error levels count as errors here, with or without an item.
    rec.IsError = entry->FKind != iekComment;
    // ID and item are filled only on request; otherwise the record keeps its defaults. The item
    // may be null even when requested, if it has been freed.
    if (fill_kind.Contains(feID)) rec.ID = entry->FID;
    if (fill_kind.Contains(feItem)) rec.Item = entry->Item();
    list.push_back(std::move(rec));
  }
  return list;
}

// ---- TItemReadDataErrors --------------------------------------------------------------------------

TBQItem* TItemReadDataError::Item() const { return FItem ? FItem->Item() : nullptr; }

// Takes a snapshot of number, caption, kind and ID, so the report can still name the entry once
// the watch has lost the item.
void TItemReadDataError::AssignItem(TBQItem& item) {
  FNo = item.FNo().AsString();
  FCap = item.FCap().AsString();
  FItemKind = item.Kind();
  FID = item.FID().AsLargeInt();
  FItem = std::make_shared<ItemWatch>(&item);
}

void TItemReadDataErrors::Clear() {
  // The index holds plain pointers into FItems, so the two must be emptied together.
  FIndex.clear();
  FItemCount = {};
  FItems.clear();
}

TItemReadDataError& TItemReadDataErrors::Append(TItemReadDataErrorKind kind) {
  FItems.push_back(std::make_unique<TItemReadDataError>());
  FItems.back()->FKind = kind;
  return *FItems.back();
}

void TItemReadDataErrors::AddCount(TItemKind kind) {
  // The kind is an array index, so values outside the table are ignored; ReadCount and
  // SetReadCount keep the same bound.
  if (kind < kItemKindCount) ++FItemCount[kind];
}

// Records a bid entry for which there is no item to attach, so number and kind come from the
// caller and the watch stays empty.
TItemReadDataError& TItemReadDataErrors::AddNoRead(const QString& no, TItemKind kind) {
  TItemReadDataError& entry = Append(rdeNoRead);
  entry.FNo = no;
  entry.FItemKind = kind;
  return entry;
}

TItemReadDataError& TItemReadDataErrors::AddRepeated(const QString& no, TItemKind kind, const QString& kept,
                                                     const QString& dropped) {
  TItemReadDataError& entry = AddNoRead(no, kind);
  entry.FDetail =
      LangGAEB::sERROR_BID_NR_REPEATED_4ssss({TBQItem::GetKindStr(kind), foundation::QuotedText(no),
                                              foundation::QuotedText(kept), foundation::QuotedText(dropped)});
  // Two entries of one position that say different things: either may be the one damaged.
  entry.FCritical = kept != dropped;
  return entry;
}

TItemReadDataError& TItemReadDataErrors::AddOtherKind(const QString& no, TItemKind kind, TItemKind bq_kind,
                                                      const QString& value) {
  // Filed as not read, although the number does exist in the BQ under another kind; the detail
  // text carries that difference into the report.
  TItemReadDataError& entry = AddNoRead(no, kind);
  entry.FDetail = LangGAEB::sERROR_BID_OTHER_KIND_4ssss({TBQItem::GetKindStr(kind), foundation::QuotedText(no),
                                                         foundation::QuotedText(value), TBQItem::GetKindStr(bq_kind)});
  return entry;
}

// Critical from the start, unlike a plain AddNoRead entry, which the caller would have to raise.
TItemReadDataError& TItemReadDataErrors::AddSectionNoRead(const QString& no) {
  TItemReadDataError& entry = AddNoRead(no, ikStruct);
  entry.FCritical = true;
  return entry;
}

TItemReadDataError& TItemReadDataErrors::AddNotFound(TBQItem& item) {
  TItemReadDataError& entry = Append(rdeNotFound);
  entry.AssignItem(item);
  return entry;
}

// Has the kind of an unread entry but a known item. The refused flag is what makes the report name
// that item and its former price.
TItemReadDataError& TItemReadDataErrors::AddRefused(TBQItem& item) {
  TItemReadDataError& entry = Append(rdeNoRead);
  entry.AssignItem(item);
  entry.FRefused = true;
  return entry;
}

TItemReadDataError& TItemReadDataErrors::AddMultiRead(TBQItem& item, int32_t count) {
  TItemReadDataError& entry = Append(rdeMultiRead);
  entry.AssignItem(item);
  entry.FReadCount = count;
  return entry;
}

// Call once per reading of an item. The first reading just leaves a null mark in the index; an
// error entry is made on the second.
void TItemReadDataErrors::AddReaded(TBQItem& item) {
  // Numbers are compared without regard to case, so "01a" and "01A" count as the same item.
  const QString key = item.FNo().AsString().toCaseFolded();
  auto it = FIndex.find(key);
  if (it == FIndex.end()) {
    FIndex.insert(key, nullptr);
    return;
  }
  // The entry starts at 0 and is raised right below, so FReadCount holds the readings after the
  // first: three readings give 2.
  if (!*it) *it = &AddMultiRead(item, 0);
  ++(*it)->FReadCount;
}

int TItemReadDataErrors::GetReadCount(TItemKinds kinds) const {
  int sum = 0;
  for (int k = 0; k < kItemKindCount; ++k)
    if (kinds.Contains(static_cast<TItemKind>(k))) sum += FItemCount[static_cast<size_t>(k)];
  return sum;
}

int32_t TItemReadDataErrors::ReadCount(TItemKind kind) const { return kind < kItemKindCount ? FItemCount[kind] : 0; }

void TItemReadDataErrors::SetReadCount(TItemKind kind, int32_t value) {
  if (kind < kItemKindCount) FItemCount[kind] = value;
}

int TItemReadDataErrors::GetErrorCount(TItemKinds kinds, TItemReadDataErrorKind kind) const {
  return GetErrorCount(kinds, TItemReadDataErrorKinds{kind});
}

int TItemReadDataErrors::GetErrorCount(TItemKinds kinds, TItemReadDataErrorKinds error_kinds) const {
  // An entry counts when both its error kind and its item kind are in the given sets.
  return static_cast<int>(std::count_if(FItems.begin(), FItems.end(), [&](const auto& entry) {
    return error_kinds.Contains(entry->FKind) && kinds.Contains(entry->FItemKind);
  }));
}

// ---- The report of a bid read back -----------------------------------------------------------------

bool AddReadBackReport(TItemErrors& errors, const TItemReadDataErrors& stats, const QStringList& origin,
                       const std::vector<TLostBidPrice>& lost) {
  // Nothing to tell at all: the list stays untouched, without even the summary comment, and false
  // says so.
  if (errors.FullCount() == 0 && stats.Count() == 0 && origin.isEmpty() && lost.empty()) return false;
  std::array<int64_t, 3> counts{};  // by TItemReadDataErrorKind
  for (int i = 0; i < stats.Count(); ++i) ++counts[stats.GetItem(i).Kind()];
  // Markups are counted with the positions, and the total below adds sub-descriptions and sections
  // to that.
  const int64_t positions = int64_t{stats.ReadCount(ikPosition)} + stats.ReadCount(ikMarkup);
  const int64_t entries = positions + stats.ReadCount(ikSubDescr) + stats.ReadCount(ikStruct);
  int line = 0;
  // The origin lines and the summary go to the front, ahead of errors already collected. With two
  // origin lines they take places 0 and 1 and the summary place 2; the later lines are appended at
  // the end.
  for (const QString& text : origin) errors.InsertError(text, line++);
  errors.InsertErrorComment(LangGAEB::sCOMMENT_BID_READ_5ddddd(
                                {entries, positions, counts[rdeNoRead], counts[rdeMultiRead], counts[rdeNotFound]}),
                            line);
  // The price each item had, until a line names it.
  QHash<const TBQItem*, QString> unnamed;
  // This map ensures that a lost price is reported once: whichever line names it takes it out, and
  // what remains is listed at the end.
  for (const TLostBidPrice& price : lost)
    if (price.item != nullptr) unnamed.insert(price.item, price.before);
  int64_t unpriced_not_found = 0;
  for (int i = 0; i < stats.Count(); ++i) {
    const TItemReadDataError& entry = stats.GetItem(i);
    TBQItem* item = entry.Item();
    // An item freed since is still named by the number it had.
    const auto add = [&](TItemErrorKind kind, const QString& message, const std::vector<FormatArg>& args = {}) {
      if (item != nullptr) {
        errors.AddEntry(kind, item, message, args);
      } else {
        // The message is formatted before the number is put in front and is passed with no
        // arguments, so characters in the number are not read as format codes.
        errors.AddEntry(kind, nullptr,
                        JoinWithBlank(TBQItem::GetKindStr(entry.ItemKind()), entry.No().trimmed()) +
                            QStringLiteral(": ") + SafeFormat(message, args),
                        {});
      }
    };
    // The price the item had before and has no more; empty when it had none.
    const auto lost_price = [&]() -> std::optional<QString> {
      const auto it = item != nullptr ? unnamed.constFind(item) : unnamed.constEnd();
      if (it == unnamed.constEnd()) return std::nullopt;
      // The text must be copied before the erase, which invalidates the iterator.
      QString before = *it;
      unnamed.erase(it);
      return before;
    };
    switch (entry.Kind()) {
      case rdeNotFound:
        // Prices concern positions and markups; any other kind that was not found gets the general
        // message without a look at the lost prices.
        if (entry.ItemKind() != ikPosition && entry.ItemKind() != ikMarkup) {
          // The bid's bidder starts empty: what the bid does not carry, the item no longer has.
          add(iekError, LangGAEB::sERROR_BID_ENTRIES_NOT_FOUND());
        } else if (const std::optional<QString> before = lost_price()) {
          add(iekError, LangGAEB::sERROR_BID_PRICE_NOT_FOUND_1s(), {*before});
        } else {
          ++unpriced_not_found;  // it had no price before either: counted, not named
        }
        break;
      case rdeNoRead:
        if (entry.Refused()) {
          // A bid whose price was not taken is critical, as one whose price was taken rounded.
          if (const std::optional<QString> before = lost_price())
            add(iekCriticalError, LangGAEB::sERROR_BID_ENTRY_REFUSED_WAS_1s(), {*before});
          else
            add(iekCriticalError, LangGAEB::sERROR_BID_ENTRY_REFUSED());
        } else {
          // These entries have no item, so the text itself must name the entry: the prepared
          // detail if there is one, otherwise kind and number.
          errors.AddEntry(entry.Critical() ? iekCriticalError : iekError, nullptr,
                          !entry.Detail().isEmpty()
                              ? entry.Detail()
                              : LangGAEB::sERROR_BID_ENTRY_NOT_IN_BQ_2ss(
                                    {TBQItem::GetKindStr(entry.ItemKind()), foundation::QuotedText(entry.No())}),
                          {});
        }
        break;
      case rdeMultiRead:
        add(iekError, LangGAEB::sERROR_BID_ENTRY_READ_TWICE_1d(), {int64_t{entry.ReadCount()}});
        break;
    }
  }
  // Prices the bid's own entries left out, in the order of the BQ.
  for (const TLostBidPrice& price : lost) {
    // The list is walked instead of the map because the map has no defined order. An item missing
    // from the map was named above or already in this loop.
    const auto it = price.item != nullptr ? unnamed.constFind(price.item) : unnamed.constEnd();
    if (it == unnamed.constEnd()) continue;
    errors.AddError(price.item, LangGAEB::sERROR_BID_PRICE_MISSING_1s(), {*it});
    unnamed.erase(it);
  }
  if (unpriced_not_found > 0) errors.AddComment(LangGAEB::sCOMMENT_BID_UNPRICED_NOT_FOUND_1d(), {unpriced_not_found});
  return true;
}

namespace {

// Whether the bid gives a value that differs from the tender's; an empty value on either side says
// nothing.
bool Differs(const QString& bid, const QString& tender) {
  // Surrounding blanks do not count: " 12 " and "12" agree.
  return !bid.trimmed().isEmpty() && !tender.trimmed().isEmpty() && bid.trimmed() != tender.trimmed();
}

// The line on a project or BQ whose number or caption differ (`text` the message with the bid's and
// the tender's texts); only what differs is named. The tender's texts are compared as the bid's
// format carries them (`carried`) and named as they are. Nothing when both agree.
void AddDifference(QStringList& lines, const QString& bid_no, const QString& bid_cap, const QString& tender_no,
                   const QString& tender_cap, const QString& carried_no, const QString& carried_cap,
                   QString (*text)(const std::vector<FormatArg>&)) {
  // Example: the tender's caption is "New town hall", the format carries "New town", and the bid
  // says "New town". The captions agree and no line results, although the full texts differ.
  const bool no = Differs(bid_no, carried_no);
  const bool cap = Differs(bid_cap, carried_cap);
  if (!no && !cap) return;
  // The side that agrees is passed as an empty text, so a differing number with an equal caption
  // shows just the two numbers.
  lines << text(
      {foundation::QuotedText(JoinWithBlank(no ? bid_no.trimmed() : QString(), cap ? bid_cap.trimmed() : QString())),
       foundation::QuotedText(
           JoinWithBlank(no ? tender_no.trimmed() : QString(), cap ? tender_cap.trimmed() : QString()))});
}

// A missing bid record and an unset discount give the same text, so the caller need not tell them
// apart.
QString DiscountText(TBQItem& bq, int64_t bidder) {
  TBQBiddData* data = bq.GetBiddData(bidder);
  if (data == nullptr || data->FDiscount().IsNull()) return LangGAEB::sVAL_NO_DISCOUNT();
  const TDiscountKind kind = data->DiscountKind();
  // A percentage is shown with the discount's own decimals, other kinds with those of the total
  // price.
  const TDecs decs = kind == dkPercent ? data->DiscountDecs() : data->TPDecs();
  // The bid's number as it came (a lump sum may be as large as the file makes it), its kind after it.
  return foundation::QuotedText(decs.Fmt(data->FDiscount().AsFloat(), false)) + QStringLiteral(" (") +
         TBQCalcData::GetDiscountStr(kind) + u')';
}

}  // namespace

QStringList BidOriginLines(const THeadedProjObj& tender, const THeadedProjObj& bid, TBQItem& bq, int64_t bidder,
                           const TCarriedBidName& carried) {
  // Without a conversion function the tender's text is compared as it is.
  const auto as_carried = [&carried](TBidName name, const QString& value) { return carried ? carried(name) : value; };
  const QString project_no = tender.ProjInfo().No();
  const QString project_cap = tender.ProjInfo().Cap();
  const QString bq_no = tender.LVInfo().No().Value();
  const QString bq_cap = tender.LVInfo().Cap().Value();
  QStringList lines;
  AddDifference(lines, bid.ProjInfo().No(), bid.ProjInfo().Cap(), project_no, project_cap,
                as_carried(TBidName::kProjectNo, project_no), as_carried(TBidName::kProjectCap, project_cap),
                &LangGAEB::sERROR_BID_OTHER_PROJECT_2ss);
  AddDifference(lines, bid.LVInfo().No().Value(), bid.LVInfo().Cap().Value(), bq_no, bq_cap,
                as_carried(TBidName::kBQNo, bq_no), as_carried(TBidName::kBQCap, bq_cap),
                &LangGAEB::sERROR_BID_OTHER_BQ_2ss);
  // The closing line on the bidder and discount taken makes sense just after a difference, so
  // matching names return an empty list.
  if (lines.isEmpty()) return lines;
  TBQOptBQData* data = bq.BQData();
  TBQBidder* taken = data != nullptr ? data->Bidders()->FindBidder(bidder) : nullptr;
  // A bidder that cannot be found is shown as an empty quoted name, and the line is still written.
  lines << LangGAEB::sERROR_BID_OTHER_TAKEN_2ss(
      {foundation::QuotedText(taken != nullptr ? taken->FName().AsString() : QString()), DiscountText(bq, bidder)});
  return lines;
}

// Finds the items that had a value under bidder `before` and have none under `after`. A changed
// value is not a loss: 12.50 turned into 13.00 is not listed.
std::vector<TLostBidPrice> LostBidPrices(TBQItem& bq, int64_t before, int64_t after,
                                         const std::function<QString(Currency)>& price) {
  std::vector<TLostBidPrice> lost;
  // Null stands for an item without bid data, whether the list is absent or has nothing for this
  // bidder.
  const auto bid_of = [](TBQItem& item, int64_t bidder) -> TBQBiddData* {
    TBQBiddDataList* list = item.BiddDataListIfMade();
    return list != nullptr ? list->GetBiddData(TBQBiddData::bdlkStandard, false, bidder) : nullptr;
  };
  bq.Enum(
      [&](TBQItem* item) {
        const bool markup = item->IsMarkupPos();
        // Items that carry neither a markup nor a unit price have nothing to lose here.
        if (!markup && !item->IsUPAble()) return;
        TBQBiddData* old_bid = bid_of(*item, before);
        if (old_bid == nullptr) return;
        // Both sides are evaluated with the same calculation kind, so a difference comes from the
        // bid data and not from the way of calculating.
        const ItemValues was(*item, old_bid, nullptr, TBQItem::ckEstimate);
        // Without bid data (an item the read-back never met) nothing is priced.
        const ItemValues now(*item, bid_of(*item, after), nullptr, TBQItem::ckEstimate);
        if (markup) {
          // A markup has its rate in the quantity, so that is compared in place of a unit price
          // and shown as a percentage, such as "5 %".
          const std::optional<double> rate = was.Quantity();
          if (rate && !now.Quantity())
            lost.push_back({item, was.QuantityDecs().Fmt(*rate, false) + QStringLiteral(" %")});
        } else {
          const std::optional<Currency> up = was.UP();
          // The caller's function turns the amount into text here, so the result holds finished
          // wording and the report needs no currency format.
          if (up && !now.UP()) lost.push_back({item, price(*up)});
        }
      },
      true);
  return lost;
}
