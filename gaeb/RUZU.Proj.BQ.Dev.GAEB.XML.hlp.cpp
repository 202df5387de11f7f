/*
 * Derives what a bid record reports from its XML element at each call, so a record needs no copies
 * of the file's values. Beside FIndex, which handles everything known by a number, the helper
 * keeps remarks in a map of its own with its own messages. GetError joins both message lists, and
 * Clear has to empty both stores together.
 */
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB.XML.hlp.h"

#include "foundation/FileText.h"
#include "gaeb/LangDevTexts.h"
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB.XML.con.h"

QString TXUBData::ReportUbNr() const {
  QString no = GAEBChildText(Entry(), u"SubDNo").trimmed();
  if (no.isEmpty()) no = GAEBChildText(Entry(), u"SubDNr").trimmed();
  return no;
}

TItemKind TXPosData::ReportKind() const { return GAEBNameIs(Entry(), u"MarkupItem") ? ikMarkup : ikPosition; }

QString TXPosData::ReportValue() const {
  return gaeb::internal::BidEntryValue(GAEBChildText(Entry(), u"UP"), GAEBChildText(Entry(), u"IT"),
                                       GAEBChildText(Entry(), u"Markup"));
}

bool TXStructData::IsAnalyzed() const { return HasDiscountOf(GAEBChild(Entry(), u"Totals"), ikStruct); }

bool HasDiscountOf(XmlNode totals, TItemKind kind) {
  if (totals.IsNull()) return false;
  double value = 0;
  if (ValGetNumber(GAEBChildText(totals, u"DiscountPcnt"), value)) return true;
  // A position with only "DiscountAmt" therefore has no discount here, while a section with the
  // same "Totals" has one.
  if (kind != ikBQ && kind != ikStruct) return false;
  return ValGetNumber(GAEBChildText(totals, u"DiscountAmt"), value) ||
         ValGetNumber(GAEBChildText(totals, u"TotalLSUM"), value);
}

TXRemarkData* TXD84Helper::AddRemark(const QString& id) {
  // A new ID starts with a null pointer that is filled below; a repeated ID leaves the first
  // record untouched.
  auto [it, inserted] = FRemarks.try_emplace(id);
  if (!inserted) {
    FRemarkErrors.append(LangProjObj::sERROR_NR_DOUBLE_1s({foundation::QuotedText(id)}));
    return nullptr;
  }
  it->second = std::make_unique<TXRemarkData>();
  return it->second.get();
}

TXRemarkData* TXD84Helper::GetRemark(const QString& id) const {
  const auto it = FRemarks.find(id);
  return it == FRemarks.end() ? nullptr : it->second.get();
}

QString TXD84Helper::GetError(int index) const {
  // With two number messages, index 2 reads FRemarkErrors[0].
  if (index < FIndex.ErrorCount()) return FIndex.GetError(index);
  return FRemarkErrors[index - FIndex.ErrorCount()];
}

void TXD84Helper::Clear() {
  FIndex.Clear();
  FRemarks.clear();
  FRemarkErrors.clear();
}
