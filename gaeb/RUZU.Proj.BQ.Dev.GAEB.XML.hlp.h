// The index of a DA XML bid (phase 84) that the device builds when it reads the bid back into the open
// tender: positions and markup items, performance descriptions and sections by their comparable
// number, remarks by their ID. Each record keeps the element of the file it stands for and counts the
// BQ items that took it; Analyze reports what no item took and what several items took. The records
// hold handles into the bid's document, which must stay loaded as long as the index lives. Main
// thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include <QString>
#include <QStringList>

#include "gaeb/RUZU.Proj.BQ.Dev.Errors.h"
#include "gaeb/internal/BidIndex.h"
#include "model/RUZU.DB.Types.BQ.h"
#include "text/Utils.XML.h"

// The element of the bid file a record stands for.
class TXD84data {
 public:
  [[nodiscard]] XmlNode Entry() const { return FEntry; }
  void SetEntry(XmlNode entry) { FEntry = entry; }

 private:
  XmlNode FEntry;
};

// One "SubDescr" of a position, heading the rest of the position's sub-descriptions.
class TXUBData : public gaeb::internal::BidRecord, public gaeb::internal::BidChain<TXUBData>, public TXD84data {
 public:
  // "SubDNo" of the element, "SubDNr" when that is empty; trimmed.
  [[nodiscard]] QString ReportUbNr() const;
};

// One "Item" or "MarkupItem" with the chain of its sub-descriptions.
class TXPosData : public gaeb::internal::BidPosRecord<TXUBData>, public TXD84data {
 public:
  // The number as the file gives it, dotted like the BQ's numbers ("01.0010."); set by the reader.
  [[nodiscard]] QString ReportNo(const QString&) const { return FNo; }
  void SetNo(const QString& no) { FNo = no; }
  // ikMarkup for a "MarkupItem", else ikPosition.
  [[nodiscard]] TItemKind ReportKind() const;
  // Its "UP", else "IT", else "Markup" (gaeb::internal::BidEntryValue).
  [[nodiscard]] QString ReportValue() const;

 private:
  QString FNo;
};

// One "Description" of a "PerfDescr", heading the performance texts after it.
class TXABData : public gaeb::internal::BidRecord, public gaeb::internal::BidChain<TXABData>, public TXD84data {};

// One "BoQCtgy".
class TXStructData : public gaeb::internal::BidRecord, public TXD84data {
 public:
  // Only sections whose "Totals" carry a discount are reported by Analyze.
  [[nodiscard]] bool IsAnalyzed() const;
};

// One "Remark".
class TXRemarkData : public gaeb::internal::BidRecord, public TXD84data {};

// Whether the "Totals"-like element carries a discount an item of that kind takes: "DiscountPcnt"
// for every kind, for the BQ and sections also "DiscountAmt" or "TotalLSUM" (a number each).
[[nodiscard]] bool HasDiscountOf(XmlNode totals, TItemKind kind);

class TXD84Helper {
 public:
  TXD84Helper() = default;
  TXD84Helper(const TXD84Helper&) = delete;
  TXD84Helper& operator=(const TXD84Helper&) = delete;

  // A new record under the comparable number of `no` (TCustomGAEBdevice::MakeCNo, letter case
  // ignored); nullptr when that number is indexed already, which adds "Die Pos.Nr. %s ist mehrfach
  // vorhanden." with `no` as given to the messages. Records belong to the index.
  TXStructData* AddStruct(const QString& no) { return FIndex.AddStruct(no); }
  // A position's record is made also for a number indexed already: a repeat (BidIndex::AddPos).
  TXPosData& AddPos(const QString& no) { return FIndex.AddPos(no); }
  TXABData* AddAB(const QString& no) { return FIndex.AddAB(no); }
  // The same for a remark's ID, taken as it is (exact case).
  TXRemarkData* AddRemark(const QString& id);

  // The record under the comparable number of `no` (the ID for remarks); nullptr when none.
  [[nodiscard]] TXStructData* GetStruct(const QString& no) const { return FIndex.GetStruct(no); }
  [[nodiscard]] TXPosData* GetPos(const QString& no) const { return FIndex.GetPos(no); }
  [[nodiscard]] TXABData* GetABData(const QString& no) const { return FIndex.GetABData(no); }
  [[nodiscard]] TXRemarkData* GetRemark(const QString& id) const;

  [[nodiscard]] int PosCount() const { return FIndex.PosCount(); }
  [[nodiscard]] int ABCount() const { return FIndex.ABCount(); }
  [[nodiscard]] int StructCount() const { return FIndex.StructCount(); }
  [[nodiscard]] int RemarkCount() const { return static_cast<int>(FRemarks.size()); }
  // The duplicate numbers, then the duplicate remark IDs, each in file order.
  [[nodiscard]] int ErrorCount() const { return FIndex.ErrorCount() + static_cast<int>(FRemarkErrors.size()); }
  // Requires 0 <= index < ErrorCount().
  [[nodiscard]] QString GetError(int index) const;

  // Frees every record and forgets every message.
  void Clear();
  // Reports into `errors` the positions (with their sub-descriptions) and the sections with a
  // discount that no item or several items took, in key order, and sets the four counters.
  // Performance descriptions and remarks are not reported.
  void Analyze(TItemReadDataErrors& errors) { FIndex.Analyze(errors); }
  [[nodiscard]] int32_t UBnotReaded() const { return FIndex.UBnotReaded(); }
  [[nodiscard]] int32_t UBMultiReaded() const { return FIndex.UBMultiReaded(); }
  [[nodiscard]] int32_t PosNotReaded() const { return FIndex.PosNotReaded(); }
  [[nodiscard]] int32_t PosMultiReaded() const { return FIndex.PosMultiReaded(); }

 private:
  gaeb::internal::BidIndex<TXPosData, TXABData, TXStructData> FIndex;
  std::map<QString, std::unique_ptr<TXRemarkData>> FRemarks;  // by ID
  QStringList FRemarkErrors;
};
