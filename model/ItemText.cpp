/*
 * An item's filled additions are formed at once (ItemAdditions) or from a draft
 * (DraftItemAdditions, then FinishItemAdditions). Both ways end in TakeBidEntries, which lays the
 * bid's entries over the item's own set. PutInAdditions then writes such a set into the text.
 */
#include "model/ItemText.h"

#include <utility>

#include "model/RUZU.DB.Project.BQ.Bidd.h"
#include "text/RUZU.Lib.TextParams.h"
#include "text/Utils.Text.Access.h"

std::unique_ptr<TTextParams> ItemAdditions(TBQItem& item, TBQBiddData* bid) {
  std::unique_ptr<TTextParams> additions = item.CreateTextParams();
  if (additions) TakeBidEntries(*additions, bid);
  return additions;
}

void TakeBidEntries(TTextParams& additions, TTextParams* entered) {
  // By number (a building-data complement by its identifier): a bid that leaves an addition out does not
  // move the next value into it.
  if (entered != nullptr)
    additions.AssignEqual(entered, true);
  else
    additions.ClearBidderEntries();
}

void TakeBidEntries(TTextParams& additions, TBQBiddData* bid) {
  const std::unique_ptr<TTextParams> entered = bid != nullptr ? bid->CreateParams() : nullptr;
  // get() is a TTextParams pointer even when null, so this calls the overload above, not itself.
  TakeBidEntries(additions, entered.get());
}

ItemAdditionsDraft DraftItemAdditions(TBQItem& item, TBQBiddData* bid, bool with_text) {
  ItemAdditionsDraft draft;
  draft.Params = item.DraftTextParams(with_text);
  // The bid's bytes are fetched only when there are additions to fill; an empty Bid later means no
  // entries.
  if (draft.Params.Params && bid != nullptr && !bid->FParams().IsNull()) draft.Bid = bid->FParams().AsBytes();
  return draft;
}

std::unique_ptr<TTextParams> FinishItemAdditions(ItemAdditionsDraft draft, const std::function<QString()>* plain_text) {
  // Only Params is moved out of the draft here; Bid is still needed below.
  std::unique_ptr<TTextParams> additions = TBQItem::FinishTextParams(std::move(draft.Params), plain_text);
  if (!additions) return nullptr;
  const std::unique_ptr<TTextParams> entered = draft.Bid.isEmpty() ? nullptr : TBQBiddData::ParamsFromBytes(draft.Bid);
  TakeBidEntries(*additions, entered.get());
  return additions;
}

int PutInAdditions(TTextAccessor& ed, TTextParams& additions) { return additions.ReplaceEntries(ed, true); }

int PutInAdditions(QString& plain, TTextParams& additions) { return additions.ReplaceEntries(plain, true); }
