// An item's text as the bidder sees it: the tender's text with the text additions filled in. The window,
// both printouts, the spreadsheet export, the bid writers of the three formats and the command-line tool
// form it here, so a value stands in its own addition wherever it is shown or written: the item's own set
// places every addition in the tender's text (the tendering party's keep the tender's value), and the
// bid's entries go into the bidder's additions by their numbers, never by their order. Every word of the
// tender before, between and after the additions stays. Main thread only, but for FinishItemAdditions,
// which a worker may run on what DraftItemAdditions took.
#pragma once

#include <functional>
#include <memory>

#include <QByteArray>
#include <QString>

#include "model/RUZU.DB.Project.BQ.h"

class TBQBiddData;
class TTextAccessor;
class TTextParams;

// The item's set of text additions with the bidder's entries of `bid` (none of the bidder's filled where
// `bid` is null or holds none); nullptr where the item's text has no additions. The caller owns it.
[[nodiscard]] std::unique_ptr<TTextParams> ItemAdditions(TBQItem& item, TBQBiddData* bid);

// The bid's entries into `additions`, the item's own set: each into the bidder's addition of its number.
// The bidder's entries are emptied where `bid` is null or holds none.
void TakeBidEntries(TTextParams& additions, TBQBiddData* bid);
// The same from the bid's stored set already read (TBQBiddData::CreateParams); null: none.
void TakeBidEntries(TTextParams& additions, TTextParams* entered);

// What forming the item's additions needs, taken on the main thread for a worker.
struct ItemAdditionsDraft {
  TBQItem::TTextParamsDraft Params;  // Params.Params null: the item's text has no additions
  QByteArray Bid;                    // the bid's stored set; empty: none of the bidder's entries
};
// `with_text`: the draft takes the item's text for the set's start (TBQItem::DraftTextParams); without it
// FinishItemAdditions reads the text through its `plain_text`.
[[nodiscard]] ItemAdditionsDraft DraftItemAdditions(TBQItem& item, TBQBiddData* bid, bool with_text);
// ItemAdditions from a draft; touches no item, so any thread may run it.
[[nodiscard]] std::unique_ptr<TTextParams> FinishItemAdditions(ItemAdditionsDraft draft,
                                                               const std::function<QString()>* plain_text);

// Puts the bidder's values of `additions` into the item's text that `ed` holds, each into its own
// addition, as native text (a rich editor keeps a value's formatting); a bidder's addition left empty
// keeps the tender's text there. Requires the item's own text in `ed`, not one filled in already: a
// building-data set finds its additions by the tender's lines and columns, and afterwards knows them
// where the values stand. The number of additions filled.
int PutInAdditions(TTextAccessor& ed, TTextParams& additions);
// The same on a plain text (the GAEB 90 writer's lines).
int PutInAdditions(QString& plain, TTextParams& additions);
