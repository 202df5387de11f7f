// The messages of a device run (TItemErrors) and the statistics of a bid read back into a tender
// (TItemReadDataErrors). A run goes on after every problem: checks, readers and writers add an entry
// with its kind and, where it concerns one BQ item, the item and a prefix naming the item in words;
// the caller shows the collection at the end and counts the critical entries.
//
// Entries never own their item and never dangle: they keep the item's ID and a weak handle that
// reads nullptr once the item is freed (the project replaced while the error log still shows the
// entries). Formatting never raises: a template that does not fit its arguments is stored as it is.
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QHash>
#include <QString>
#include <QStringList>

#include "foundation/Currency.h"
#include "foundation/Exceptions.h"
#include "foundation/Utils.StrFct.h"
#include "model/RUZU.DB.Types.BQ.h"

class TBQItem;
class THeadedProjObj;

// The device framework's exceptions. EProjDeviceError is never raised itself.
class EProjDeviceError : public Exception {
 public:
  using Exception::Exception;
};
// A device was given no project.
class EOutOfParent : public EProjDeviceError {
 public:
  using EProjDeviceError::EProjDeviceError;
};
// Verification found critical errors and nobody handles them; the message is the collection's text.
class EReportErrors : public EProjDeviceError {
 public:
  using EProjDeviceError::EProjDeviceError;
};

// The two "Item" kinds carry an item; the two "Critical" kinds make a run fail.
enum TItemErrorKind : uint8_t { iekComment, iekError, iekItemError, iekCriticalItemError, iekCriticalError };

struct TItemErrorRec {
  TItemErrorKind Kind = iekComment;
  QString Error;
};

namespace gaeb::internal {
class ItemWatch;
}  // namespace gaeb::internal

// One entry. Copies share the weak handle of the item.
class TItemError {
 public:
  TItemError() = default;

  [[nodiscard]] TItemErrorKind Kind() const { return FKind; }
  void SetKind(TItemErrorKind kind) { FKind = kind; }
  // The item the entry is about; nullptr without item and once the item has been freed.
  [[nodiscard]] TBQItem* Item() const;
  // Also sets ID (0 for nullptr).
  void SetItem(TBQItem* item);
  // The item's ID, kept when the item is gone; 0 for entries without item.
  [[nodiscard]] int64_t ID() const { return FID; }
  void SetID(int64_t id) { FID = id; }
  [[nodiscard]] bool HasComment() const { return FHasComment; }
  void SetHasComment(bool value) { FHasComment = value; }
  [[nodiscard]] int32_t QuantityLine() const { return FQuantityLine; }
  void SetQuantityLine(int32_t value) { FQuantityLine = value; }
  [[nodiscard]] const QString& Field() const { return FField; }
  void SetField(const QString& value) { FField = value; }
  // The whole line as shown.
  [[nodiscard]] const QString& Error() const { return FError; }
  void SetError(const QString& value) { FError = value; }

 private:
  friend class TItemErrors;
  TItemErrorKind FKind = iekComment;
  std::shared_ptr<gaeb::internal::ItemWatch> FItem;  // weak handle; null without item
  int64_t FID = 0;
  bool FHasComment = false;
  int32_t FQuantityLine = 0;
  QString FField;
  QString FError;
};

class TItemErrors {
 public:
  struct TErrorRec {
    QString Error;
    bool IsError = false;
    int64_t ID = 0;
    TBQItem* Item = nullptr;
  };
  enum TFillError : uint8_t { feID, feItem };
  using TFillErrors = TOPSet<TFillError>;

  TItemErrors();
  ~TItemErrors();
  TItemErrors(const TItemErrors&) = delete;
  TItemErrors& operator=(const TItemErrors&) = delete;

  // The one add function behind the add family: `item` may be nullptr. With an item the line gets
  // the item's prefix and the kind its item form (iekError -> iekItemError, iekCriticalError ->
  // iekCriticalItemError); without, the plain form. `args` fill the template through SafeFormat;
  // a template that does not fit is stored unformatted. The entry is appended and returned
  // (owned by the collection).
  TItemError& AddEntry(TItemErrorKind kind, TBQItem* item, const QString& text, const std::vector<FormatArg>& args);

  TItemError& AddComment(const QString& comment) { return AddEntry(iekComment, nullptr, comment, {}); }
  TItemError& AddComment(const QString& comment, const std::vector<FormatArg>& args) {
    return AddEntry(iekComment, nullptr, comment, args);
  }
  TItemError& AddComment(TBQItem* item, const QString& comment) { return AddEntry(iekComment, item, comment, {}); }
  TItemError& AddComment(TBQItem* item, const QString& comment, const std::vector<FormatArg>& args) {
    return AddEntry(iekComment, item, comment, args);
  }
  TItemError& AddError(const QString& error) { return AddEntry(iekError, nullptr, error, {}); }
  TItemError& AddError(const QString& error, const std::vector<FormatArg>& args) {
    return AddEntry(iekError, nullptr, error, args);
  }
  TItemError& AddError(TBQItem* item, const QString& error) { return AddEntry(iekError, item, error, {}); }
  TItemError& AddError(TBQItem* item, const QString& error, const std::vector<FormatArg>& args) {
    return AddEntry(iekError, item, error, args);
  }
  TItemError& AddCriticalError(const QString& error) { return AddEntry(iekCriticalError, nullptr, error, {}); }
  TItemError& AddCriticalError(const QString& error, const std::vector<FormatArg>& args) {
    return AddEntry(iekCriticalError, nullptr, error, args);
  }
  TItemError& AddCriticalError(TBQItem* item, const QString& error) {
    return AddEntry(iekCriticalError, item, error, {});
  }
  TItemError& AddCriticalError(TBQItem* item, const QString& error, const std::vector<FormatArg>& args) {
    return AddEntry(iekCriticalError, item, error, args);
  }

  // A bound on the entries that AddEntry keeps (0, the default: none). Beyond it an entry that is not
  // critical is only counted (DroppedCount) and AddEntry returns a scratch entry, overwritten by the
  // next one dropped; critical entries are always kept. A reader sets it for its run, so that a file
  // of millions of faulty records keeps no more messages than a file of its size keeps items.
  void SetMaxEntries(int64_t max) { FMaxEntries = max; }
  [[nodiscard]] int64_t MaxEntries() const { return FMaxEntries; }
  [[nodiscard]] int64_t DroppedCount() const { return FDropped; }

  // Entries without item at `index` (clamped into 0..FullCount); the text is stored unchanged.
  TItemError& InsertErrorComment(const QString& error, int index);
  TItemError& InsertError(const QString& error, int index);
  TItemError& InsertCritcalError(const QString& error, int index);

  // Appends copies of all entries of `errors` in order (`errors` may be this collection).
  void Add(const TItemErrors& errors);
  // A new collection with copies of all entries; the caller owns it.
  [[nodiscard]] std::unique_ptr<TItemErrors> Clone() const;
  // A new entry at the end with a copy of all fields of `ie`.
  TItemError& CreateFrom(const TItemError& ie);
  void Clear();

  // Requires 0 <= index < FullCount().
  [[nodiscard]] TItemError& GetItem(int index) const { return *FItems[static_cast<size_t>(index)]; }

  [[nodiscard]] int CommentCount() const { return FCounts[iekComment]; }
  [[nodiscard]] int ErrorCount() const { return FullCount() - CommentCount(); }
  [[nodiscard]] int ItemErrorCount() const { return FCounts[iekItemError] + FCounts[iekCriticalItemError]; }
  [[nodiscard]] int CriticalCount() const { return FCounts[iekCriticalItemError] + FCounts[iekCriticalError]; }
  [[nodiscard]] int FullCount() const { return static_cast<int>(FItems.size()); }
  // Every entry's text followed by CR LF, in order.
  [[nodiscard]] QString Errors() const;
  [[nodiscard]] std::vector<TErrorRec> GetErrorList(TFillErrors fill_kind) const;

  [[nodiscard]] bool AddErrorToItem() const { return FAddErrorToItem; }
  void SetAddErrorToItem(bool value) { FAddErrorToItem = value; }

  // The prefix naming `item` in a message line (kind text, number and context), as AddEntry puts it
  // before the message.
  [[nodiscard]] static QString ItemPrefix(TBQItem& item);

 private:
  TItemError& Insert(size_t index, TItemError entry);
  [[nodiscard]] std::shared_ptr<gaeb::internal::ItemWatch> WatchFor(TBQItem* item);

  std::vector<std::unique_ptr<TItemError>> FItems;
  std::array<int, 5> FCounts{};  // entries per kind
  // One weak handle per item named, shared by its entries.
  QHash<const TBQItem*, std::weak_ptr<gaeb::internal::ItemWatch>> FWatches;
  bool FAddErrorToItem = false;
  int64_t FMaxEntries = 0;
  int64_t FDropped = 0;
  TItemError FScratch;  // what AddEntry returns for an entry beyond FMaxEntries
};

enum TItemReadDataErrorKind : uint8_t { rdeNoRead, rdeMultiRead, rdeNotFound };
using TItemReadDataErrorKinds = TOPSet<TItemReadDataErrorKind>;
using TItemKindCountAr = std::array<int32_t, kItemKindCount>;

class TItemReadDataError {
 public:
  [[nodiscard]] TItemReadDataErrorKind Kind() const { return FKind; }
  [[nodiscard]] const QString& No() const { return FNo; }
  [[nodiscard]] const QString& Cap() const { return FCap; }
  [[nodiscard]] TItemKind ItemKind() const { return FItemKind; }
  [[nodiscard]] int32_t ReadCount() const { return FReadCount; }
  // Why an entry of the bid was not taken, when it is more than a number the tender lacks (a
  // number the bid repeats, an entry of another kind than the tender's item): the whole line the
  // report shows. Empty otherwise.
  [[nodiscard]] const QString& Detail() const { return FDetail; }
  // Whether the report names the entry critically: a number the bid gives twice with different
  // values, of which the read-back cannot tell the right one; a section that the tender lacks, whose
  // discount or whose positions' prices are lost where no figure need show them (an alternative's,
  // which no sum adds).
  [[nodiscard]] bool Critical() const { return FCritical; }
  // An entry of the bid that its item met but did not take, because a price of it could not be taken
  // (a value too large or no number, a total the money range cannot hold): a not-read entry with
  // the item, which is now without price.
  [[nodiscard]] bool Refused() const { return FRefused; }
  // All 64 bits of the item's ID.
  [[nodiscard]] int64_t ID() const { return FID; }
  // The item of an entry made from one (not found, read several times); nullptr for the entries of
  // the bid's numbers and once the item has been freed.
  [[nodiscard]] TBQItem* Item() const;

 private:
  friend class TItemReadDataErrors;
  void AssignItem(TBQItem& item);

  TItemReadDataErrorKind FKind = rdeNoRead;
  QString FNo;
  QString FCap;
  TItemKind FItemKind = ikUnknown;
  int32_t FReadCount = 0;
  int64_t FID = 0;
  std::shared_ptr<gaeb::internal::ItemWatch> FItem;  // weak handle; null without item
  QString FDetail;
  bool FRefused = false;
  bool FCritical = false;
};

class TItemReadDataErrors {
 public:
  TItemReadDataErrors() = default;
  TItemReadDataErrors(const TItemReadDataErrors&) = delete;
  TItemReadDataErrors& operator=(const TItemReadDataErrors&) = delete;

  // Empties the index, zeroes every counter, removes every entry.
  void Clear();
  void AddCount(TItemKind kind);
  TItemReadDataError& AddNoRead(const QString& no, TItemKind kind);
  // Not-read entries with their reason: a later entry of a number the bid gave before (`kept` and
  // `dropped` name what the first and this entry carry; Critical when they differ), and an entry of
  // kind `kind` that met the tender's item of kind `bq_kind` (`value`: what it carries).
  TItemReadDataError& AddRepeated(const QString& no, TItemKind kind, const QString& kept, const QString& dropped);
  TItemReadDataError& AddOtherKind(const QString& no, TItemKind kind, TItemKind bq_kind, const QString& value);
  // A not-read section of the bid whose discount, or the prices of whose positions, are lost: Critical.
  TItemReadDataError& AddSectionNoRead(const QString& no);
  TItemReadDataError& AddNotFound(TBQItem& item);
  // A not-read entry for the bid's entry of `item` that the item did not take (Refused).
  TItemReadDataError& AddRefused(TBQItem& item);
  TItemReadDataError& AddMultiRead(TBQItem& item, int32_t count);
  // The first read of a number (letter case ignored) is only remembered; the first repetition makes
  // one rdeMultiRead entry, and every repetition adds 1 to its ReadCount (the reads beyond the first).
  void AddReaded(TBQItem& item);

  [[nodiscard]] int GetReadCount(TItemKinds kinds) const;
  // Kinds outside the enumeration read 0 and write nothing.
  [[nodiscard]] int32_t ReadCount(TItemKind kind) const;
  void SetReadCount(TItemKind kind, int32_t value);
  [[nodiscard]] int GetErrorCount(TItemKinds kinds, TItemReadDataErrorKind kind) const;
  [[nodiscard]] int GetErrorCount(TItemKinds kinds, TItemReadDataErrorKinds error_kinds) const;

  [[nodiscard]] int Count() const { return static_cast<int>(FItems.size()); }
  // Require 0 <= index < Count().
  [[nodiscard]] const TItemReadDataError& GetItem(int index) const { return *FItems[static_cast<size_t>(index)]; }
  void SetItem(int index, const TItemReadDataError& value) { *FItems[static_cast<size_t>(index)] = value; }

 private:
  TItemReadDataError& Append(TItemReadDataErrorKind kind);

  std::vector<std::unique_ptr<TItemReadDataError>> FItems;
  // Numbers read so far (case-folded), each with its rdeMultiRead entry once repeated.
  QHash<QString, TItemReadDataError*> FIndex;
  TItemKindCountAr FItemCount{};
};

// A position or markup item that had a price in the bid before a read-back and has none after it:
// the item and the price it had, as the report names it ("300,00 €"; a markup item's rate "5 %").
struct TLostBidPrice {
  TBQItem* item = nullptr;
  QString before;
};

// What a bid read back tells the user, added to the messages of the run (`errors`, the reading
// device's): first the lines of `origin` (BidOriginLines) as errors; then a comment with the
// statistics, each count the number of entries of its kind: the entries of the bid read (positions,
// markup items, sub-descriptions, sections with a discount) and the positions and markup items among
// them, the entries no item took, the entries several items took, the items of the tender the bid
// lacks; then the device's own messages; then one line per entry of `stats`: an entry the bid's item
// did not take (Refused) names the item, critical, and what it is now without; a number the bid
// gives twice with different values and a section with a discount that the tender lacks (Critical)
// are named critically; an item the bid lacks names the item and the price
// it lost when it is in `lost` (a position that had no price before is only counted, in one comment at the end; a
// sub-description names what it is now without); an entry taken by several items names the item; an entry of the bid no
// item took names its kind and number, or gives its Detail. Each item of `lost` no line named yet is named with the
// price it had. Adds nothing when `errors`, `stats`, `origin` and `lost` hold no entry; whether there
// is anything to show afterwards.
bool AddReadBackReport(TItemErrors& errors, const TItemReadDataErrors& stats, const QStringList& origin = {},
                       const std::vector<TLostBidPrice>& lost = {});

// The names of a bid's header that its read-back compares with the tender's.
enum class TBidName : uint8_t { kProjectNo, kProjectCap, kBQNo, kBQCap };
// A name of the tender as a bid of the format read carries it (TCustomGAEBdevice::CarriedBidName).
using TCarriedBidName = std::function<QString(TBidName)>;

// The report's first lines when a bid read back into the open tender belongs to another project or
// BQ: one line for the project and one for the BQ where the bid's header (`bid`) gives a number or
// caption that differs from the tender's header (`tender`; a value either leaves empty is no
// difference), then one naming what was taken over all the same: the name of the bidder `bidder` of
// the BQ `bq` and the BQ's discount in its bid data. The tender's names are compared as the bid's
// format carries them (`carried`: taken, cut and with the characters the file cannot hold replaced
// as its writer writes them), so that the tender's own bid never reads as another's, and named as the
// tender's header gives them; without `carried` they are compared as the header gives them. Empty
// when the bid is the tender's.
[[nodiscard]] QStringList BidOriginLines(const THeadedProjObj& tender, const THeadedProjObj& bid, TBQItem& bq,
                                         int64_t bidder, const TCarriedBidName& carried = {});

// The positions and markup items of `bq` that have a price in the bid of the bidder `before` and
// none in that of the bidder `after` (a markup item: its rate), in the order of the BQ, each with
// the price it had: a unit price as `price` names it, a rate with its places and " %". Looks up the
// bid data without making any.
[[nodiscard]] std::vector<TLostBidPrice> LostBidPrices(TBQItem& bq, int64_t before, int64_t after,
                                                       const std::function<QString(Currency)>& price);
