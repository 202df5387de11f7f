// The index a GAEB device builds of a bid file while it reads the bid back into the open tender:
// positions and markup items, performance descriptions and sections by their comparable number
// (TCustomGAEBdevice::MakeCNo, letter case ignored), each record counting the BQ items that took it.
// At the end Analyze reports what no item took and what several items took.
//
// A format's records derive from BidRecord and name what Analyze reports of them (see the concepts
// below). Records never own their items; they keep the first item that took them. Main thread only.
#pragma once

#include <concepts>
#include <cstdint>
#include <map>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include <QString>
#include <QStringList>

#include "foundation/FileText.h"
#include "gaeb/LangDevTexts.h"
#include "gaeb/RUZU.Proj.BQ.Dev.Errors.h"
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB.h"
#include "model/RUZU.DB.Types.BQ.h"

class TBQItem;

namespace gaeb::internal {

// What every record of the index keeps: how many BQ items took it and the first of them.
class BidRecord {
 public:
  BidRecord() = default;
  BidRecord(const BidRecord&) = delete;
  BidRecord& operator=(const BidRecord&) = delete;

  [[nodiscard]] int32_t Readed() const { return readed_; }
  // The first item that took the record; nullptr while none has.
  [[nodiscard]] TBQItem* Item() const { return item_; }
  // One more item took the record; the first one is remembered.
  void MarkReaded(TBQItem& item) {
    ++readed_;
    if (item_ == nullptr) item_ = &item;
  }
  // Whether an item of the tender with the record's number met it, whether it took it or not (a
  // section without a discount is met but not taken).
  [[nodiscard]] bool Met() const { return met_; }
  void MarkMet() { met_ = true; }
  // A record of a number the bid gave before: kept apart, never found and never taken (the first
  // entry of a number stands).
  [[nodiscard]] bool IsRepeat() const { return repeat_; }
  void SetRepeat() { repeat_ = true; }
  // The kind of the tender's item of the record's number when it is another kind than the record's
  // (an item with a unit price where the tender has a markup item): the record is then not taken.
  // ikUnknown while no such item met the record.
  [[nodiscard]] TItemKind OtherKind() const { return other_kind_; }
  void SetOtherKind(TItemKind kind) { other_kind_ = kind; }

 private:
  int32_t readed_ = 0;
  TBQItem* item_ = nullptr;
  bool repeat_ = false;
  bool met_ = false;
  TItemKind other_kind_ = ikUnknown;
};

// What a position record of a bid carries, as a report names it: "EP 12,50" (the unit price), else
// "GP 1500,00" (a lump sum's total), else "Zuschlag 5 %" (a markup rate), else "ohne Preis". The
// texts are the file's (empty when absent); numbers are shown exactly, in the program's notation,
// so every format names the same value alike.
[[nodiscard]] QString BidEntryValue(const QString& up, const QString& total, const QString& rate);

// A record that continues a chain of records of its own type (sub-descriptions of a position,
// texts of a performance description) in file order. Each link owns the rest of the chain; the chain
// is freed link by link, so a file with a very long chain cannot exhaust the stack.
template <class T>
class BidChain {
 public:
  BidChain() = default;
  BidChain(const BidChain&) = delete;
  BidChain& operator=(const BidChain&) = delete;
  ~BidChain() {
    std::unique_ptr<T> link = std::move(next_);
    while (link) link = std::move(static_cast<BidChain&>(*link).next_);
  }

  // The next link; nullptr at the end of the chain.
  [[nodiscard]] T* Next() const { return next_.get(); }
  // The next link, created when missing.
  T& Add() {
    if (!next_) next_ = std::make_unique<T>();
    return *next_;
  }

 private:
  std::unique_ptr<T> next_;
};

// The link `index` steps after `first` (0 is `first` itself); nullptr when the chain is shorter.
template <class T>
[[nodiscard]] T* ChainAt(T* first, int index) {
  if (index < 0) return nullptr;
  T* link = first;
  for (; link != nullptr && index > 0; --index) link = link->Next();
  return link;
}

// A position or markup item record heading a chain of sub-description records. `Base` is the
// format's own record base, a BidRecord.
template <class Sub, class Base = BidRecord>
class BidPosRecord : public Base {
 public:
  // The first sub-description record; nullptr when there is none.
  [[nodiscard]] Sub* UBdata() const { return first_.get(); }
  // The first sub-description record, created when missing.
  Sub& Add() {
    if (!first_) first_ = std::make_unique<Sub>();
    return *first_;
  }

 private:
  std::unique_ptr<Sub> first_;
};

// What Analyze asks of the records:
// - a sub-description names its own number in a not-read entry (appended to the position's number
//   and ": ");
// - a position names its number in a not-read entry, given its comparable number, its kind, and
//   what it carries (BidEntryValue);
// - a section says whether it counts at all (only sections that carry a discount do).
template <class S>
concept BidSubRecordType = std::derived_from<S, BidRecord> && requires(const S& sub) {
  { sub.Next() } -> std::convertible_to<const S*>;
  { sub.ReportUbNr() } -> std::convertible_to<QString>;
};
template <class P>
concept BidPosRecordType = std::derived_from<P, BidRecord> && requires(const P& pos, const QString& cno) {
  { pos.ReportNo(cno) } -> std::convertible_to<QString>;
  { pos.ReportKind() } -> std::same_as<TItemKind>;
  { pos.ReportValue() } -> std::convertible_to<QString>;
  requires BidSubRecordType<std::remove_pointer_t<decltype(pos.UBdata())>>;
};
template <class S>
concept BidStructRecordType = std::derived_from<S, BidRecord> && requires(const S& rec) {
  { rec.IsAnalyzed() } -> std::same_as<bool>;
};

// Orders comparable numbers as the index lists them: by text, letter case ignored.
struct BidNumberLess {
  bool operator()(const QString& a, const QString& b) const { return QString::compare(a, b, Qt::CaseInsensitive) < 0; }
};

// The index itself. Owns its records; lookups hand out borrowed pointers that live until Clear or
// the index's end.
template <BidPosRecordType Pos, std::derived_from<BidRecord> AB, BidStructRecordType Struct>
class BidIndex {
 public:
  template <class Rec>
  using List = std::map<QString, std::unique_ptr<Rec>, BidNumberLess>;

  BidIndex() = default;
  BidIndex(const BidIndex&) = delete;
  BidIndex& operator=(const BidIndex&) = delete;

  // A new record under the comparable number of `no`. When that number is in the list already the
  // record is a repeat (IsRepeat): kept apart in file order, never found, and reported by Analyze as
  // an entry not taken, beside the first record of its number.
  Pos& AddPos(const QString& no) {
    auto rec = std::make_unique<Pos>();
    Pos& added = *rec;
    const QString cno = TCustomGAEBdevice::MakeCNo(no);
    if (!pos_.try_emplace(cno, std::move(rec)).second) {
      added.SetRepeat();
      pos_repeats_.emplace(cno, std::move(rec));
    }
    return added;
  }
  // A new record under the comparable number of `no`; nullptr when that number is in the list
  // already, which adds "Die Pos.Nr. %s ist mehrfach vorhanden." with `no` as given to the error list.
  AB* AddAB(const QString& no) { return Add(ab_, no); }
  Struct* AddStruct(const QString& no) { return Add(struct_, no); }

  // The record under the comparable number of `no`; nullptr when there is none.
  [[nodiscard]] Pos* GetPos(const QString& no) const { return Get(pos_, no); }
  [[nodiscard]] AB* GetABData(const QString& no) const { return Get(ab_, no); }
  [[nodiscard]] Struct* GetStruct(const QString& no) const { return Get(struct_, no); }

  // The lists in their order, keyed by comparable number.
  [[nodiscard]] const List<Pos>& Positions() const { return pos_; }
  [[nodiscard]] const List<AB>& PerformDescrs() const { return ab_; }
  [[nodiscard]] const List<Struct>& Structs() const { return struct_; }

  // Positions by distinct number; repeats not counted.
  [[nodiscard]] int PosCount() const { return static_cast<int>(pos_.size()); }
  [[nodiscard]] int ABCount() const { return static_cast<int>(ab_.size()); }
  [[nodiscard]] int StructCount() const { return static_cast<int>(struct_.size()); }
  [[nodiscard]] int ErrorCount() const { return static_cast<int>(errors_.size()); }
  // Requires 0 <= index < ErrorCount().
  [[nodiscard]] const QString& GetError(int index) const { return errors_[index]; }

  // Results of the last Analyze.
  [[nodiscard]] int32_t UBnotReaded() const { return ub_not_readed_; }
  [[nodiscard]] int32_t UBMultiReaded() const { return ub_multi_readed_; }
  [[nodiscard]] int32_t PosNotReaded() const { return pos_not_readed_; }
  [[nodiscard]] int32_t PosMultiReaded() const { return pos_multi_readed_; }

  // Frees every record and empties the lists and the error list.
  void Clear() {
    pos_.clear();
    pos_repeats_.clear();
    ab_.clear();
    struct_.clear();
    errors_.clear();
  }

  // Reports into `errors`, in list order: each position record no item took (not read; one that
  // met an item of another kind names both kinds) or several took (read more than once), the
  // repeats of its number (not read, naming what the first and the repeat carry), then the
  // sub-descriptions of the first; then each section record no item took that carries a discount, or
  // that no item met and that holds positions no item took, critically, and each with a discount several items took.
  // Performance descriptions are not reported.
  void Analyze(TItemReadDataErrors& errors) {
    ub_not_readed_ = ub_multi_readed_ = pos_not_readed_ = pos_multi_readed_ = 0;
    for (const auto& [cno, pos] : pos_) {
      const QString no = pos->ReportNo(cno);
      if (pos->Readed() == 0 && pos->OtherKind() != ikUnknown) {
        ++pos_not_readed_;
        errors.AddOtherKind(no, pos->ReportKind(), pos->OtherKind(), pos->ReportValue());
      } else if (pos->Readed() == 0) {
        ++pos_not_readed_;
        errors.AddNoRead(no, pos->ReportKind());
      } else if (pos->Readed() > 1) {
        ++pos_multi_readed_;
        errors.AddMultiRead(*pos->Item(), pos->Readed());
      }
      const auto [first_repeat, end_repeat] = pos_repeats_.equal_range(cno);
      for (auto it = first_repeat; it != end_repeat; ++it) {
        ++pos_not_readed_;
        errors.AddRepeated(no, it->second->ReportKind(), pos->ReportValue(), it->second->ReportValue());
      }
      for (const auto* sub = pos->UBdata(); sub != nullptr; sub = sub->Next()) {
        if (sub->Readed() == 0) {
          ++ub_not_readed_;
          errors.AddNoRead(no + QStringLiteral(": ") + sub->ReportUbNr(), ikSubDescr);
        } else if (sub->Readed() > 1) {
          ++ub_multi_readed_;
          errors.AddMultiRead(*sub->Item(), sub->Readed());
        }
      }
    }
    for (const auto& [cno, rec] : struct_) {
      if (rec->Readed() == 0 && (rec->IsAnalyzed() || (!rec->Met() && HoldsPositionsNotTaken(cno)))) {
        // The discount the bid gives is lost, or the prices of positions numbered within the section
        // (where a format numbers a position by its sections); an alternative's show in no figure.
        // A section without a discount is counted where it is named.
        if (!rec->IsAnalyzed()) errors.AddCount(ikStruct);
        errors.AddSectionNoRead(cno);
      } else if (rec->IsAnalyzed() && rec->Readed() > 1) {
        errors.AddMultiRead(*rec->Item(), rec->Readed());
      }
    }
  }

 private:
  template <class Rec>
  Rec* Add(List<Rec>& list, const QString& no) {
    auto [it, inserted] = list.try_emplace(TCustomGAEBdevice::MakeCNo(no));
    if (!inserted) {
      errors_.append(LangProjObj::sERROR_NR_DOUBLE_1s({foundation::QuotedText(no)}));
      return nullptr;
    }
    it->second = std::make_unique<Rec>();
    return it->second.get();
  }
  // Whether a position record no item took has a number within the section of comparable number
  // `cno` ("1.13." holds "1.13.10."). The list is ordered by text, so they follow one another.
  [[nodiscard]] bool HoldsPositionsNotTaken(const QString& cno) const {
    if (cno.isEmpty()) return false;
    for (auto it = pos_.lower_bound(cno); it != pos_.end() && it->first.startsWith(cno, Qt::CaseInsensitive); ++it)
      if (it->second->Readed() == 0) return true;
    return false;
  }
  template <class Rec>
  static Rec* Get(const List<Rec>& list, const QString& no) {
    const auto it = list.find(TCustomGAEBdevice::MakeCNo(no));
    return it == list.end() ? nullptr : it->second.get();
  }

  List<Pos> pos_;  // positions and markup items, the first of each number
  // Later records of a number pos_ has, in file order per number.
  std::multimap<QString, std::unique_ptr<Pos>, BidNumberLess> pos_repeats_;
  List<AB> ab_;          // performance descriptions, each heading the chain of its texts
  List<Struct> struct_;  // sections
  QStringList errors_;   // duplicate numbers, in file order
  int32_t ub_not_readed_ = 0;
  int32_t ub_multi_readed_ = 0;
  int32_t pos_not_readed_ = 0;
  int32_t pos_multi_readed_ = 0;
};

}  // namespace gaeb::internal
