#include "app/USumDevice.h"

#include <optional>

#include "foundation/Currency.h"
#include "foundation/Utils.ZVBtypes.Decs.h"
#include "gaeb/RUZU.Proj.BQ.Dev.Head.h"
#include "model/RUZU.DB.Project.BQ.Bidd.h"
#include "model/RUZU.DB.Project.BQ.Calc.h"
#include "model/RUZU.DB.Project.BQ.h"
#include "model/RUZU.DB.Project.BQObj.h"
#include "model/RUZU.DB.Project.h"
#include "output/Lang.Report.BQ.h"

namespace {

class TSumDeviceDescriptor final : public TProjectDeviceClass {
 public:
  TSumDeviceDescriptor() : TProjectDeviceClass(QStringLiteral("TSumDevice"), &TProjectDevice::ClassType()) {}
  [[nodiscard]] std::unique_ptr<TProjectDevice> Create(TProject* owner) const override {
    return std::make_unique<TSumDevice>(owner);
  }
  // Only the cascading write walk, so that every item is visited before and after its children.
  [[nodiscard]] bool Supports(TProjDevKind kind) const override { return kind == pdkWriteCascade; }
};

}  // namespace

const TProjectDeviceClass& TSumDevice::ClassType() {
  static const TSumDeviceDescriptor descriptor;
  return descriptor;
}

TSumDevice::TSumDevice(TProject* owner) : TProjectDevice(owner, ClassType()) {}

void TSumDevice::WriteItem(TBQItem& item, bool begin) {
  const TItemKind kind = item.Kind();
  if (begin) {
    if (kind == ikBQ) {
      FCount = 1;
    } else if (kind == ikStruct) {
      ++FCount;
    }
    return;
  }
  if ((kind != ikBQ && kind != ikStruct) || FRows == nullptr || Project() == nullptr) return;
  if (kind == ikBQ) FRows->reserve(FRows->size() + size_t(FCount));

  const ItemValues values = ValuesOf(item);
  const Currency amount = values.TotalSum().value_or(Currency());
  const bool sum_able = values.IsSumAble();
  // A total beyond the money range is never shown as 0.
  QString text = values.TotalSumOutOfRange() ? LangReportLV::sCAP_TooLarge() : Project()->FmtCurr(true, amount);
  if (!sum_able) text = u'(' + text + u')';
  AddRow(LangReportLV::sCAP_Sum() + u' ' + item.FKindStr().AsString(), item.FNo().AsString(), item.FCap().AsString(),
         text, kind == ikBQ);
  if (kind == ikBQ && item.NextSibling() == nullptr) AddSummaryRows(item);
}

void TSumDevice::AddSummaryRows(TBQItem& bq) {
  TProject& project = *Project();
  const ItemValues values = ValuesOf(bq);
  const Currency total = values.TotalSum().value_or(Currency());
  const Currency discounted = values.TotalSumDiscounted().value_or(Currency());
  // A total beyond the money range is said to be so, and so is every amount formed from it.
  const bool total_out = values.TotalSumOutOfRange();
  const bool discounted_out = values.TotalSumDiscountedOutOfRange();
  const QString too_large = LangReportLV::sCAP_TooLarge();
  const auto shown = [&](const Currency& amount, bool out_of_range) {
    return out_of_range ? too_large : project.FmtCurr(true, amount);
  };
  if (total_out || discounted_out ? values.Discount().has_value() : total - discounted != Currency()) {
    AddRow(LangReportLV::sCAP_Discount(), {}, {}, shown(total - discounted, total_out || discounted_out), false);
    AddRow(LangReportLV::sCAP_SumAfterDiscount(), {}, {}, shown(discounted, discounted_out), true);
  }
  // The rate that applies and the VAT and gross of the net by the rules of every view and file.
  const TDouble applicable = VATRate(bq);
  const double rate = applicable.IsNull() ? 0 : applicable.Value();
  // A VAT or gross the money range cannot hold, of a net it holds, is too large too: never none, never
  // the net.
  const std::optional<Currency> vat = values.VatOf(discounted, rate);
  const std::optional<Currency> gross = values.GrossOf(discounted, rate);
  const TDecs vat_decs = project.GetDecs_(TProject::dkVAT, QString(), -1);
  AddRow(LangReportLV::sCAP_VAT_1s({vat_decs.Fmt(rate, true)}), {}, {},
         shown(vat.value_or(Currency()), discounted_out || !vat), false);
  AddRow(LangReportLV::sCAP_Gross(), {}, {}, shown(gross.value_or(Currency()), discounted_out || !gross), true);
}

void TSumDevice::AddRow(const QString& caption, const QString& no, const QString& text, const QString& amount,
                        bool bold) {
  FRows->push_back(TSumRow{caption, no, text, amount, bold});
}

std::vector<TSumRow> TSumDevice::Collect(TProject& project, const THeadedProjObj& header, TInt64 bidder_id) {
  std::vector<TSumRow> rows;
  TSumDevice device(&project);
  device.Assign(&header);
  device.SetRows(&rows);
  device.SetDevCalcKind(dckBidder);
  device.SetBidderID(bidder_id);
  TBQObj* content = project.Content();
  TBQItemList* bqs = content != nullptr ? content->BQs() : nullptr;
  if (bqs == nullptr) return rows;
  for (TBQItem* bq = bqs->FirstChild(); bq != nullptr; bq = bq->NextSibling()) device.WriteBQ(*bq);
  return rows;
}
