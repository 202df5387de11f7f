/*
 * Lists the positions behind a markup item and closes with their sum. ShowDlg hands project and
 * item to a form on the stack, then calls Prepare, which needs both. Prepare asks BidderMarkupRec
 * for the record and builds one row per entry from it; the sum row comes from the same record.
 * Project and item are borrowed pointers, so both must outlive the modal showing.
 */
#include "app/widgets/UBeZuPos.h"

#include <algorithm>

#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/UProject.h"
#include "model/ItemValues.h"
#include "model/RUZU.DB.Project.BQ.Bidd.h"
#include "model/RUZU.DB.Project.BQ.h"
#include "model/RUZU.DB.Project.h"
#include "output/Lang.Report.BQ.h"

using namespace Qt::StringLiterals;

namespace {

// Stored under kMarkRole in column 0, so code reading the list can tell the rows apart without
// looking at fonts or colours.
enum RowMark : int { kNormal = 0, kNotCounted = 1, kSum = 2 };
constexpr int kMarkRole = Qt::UserRole;
// Pixels for number, quantity, unit price and total: 490 together, within the form's initial width
// of 514. The loops over four columns need one entry for each.
constexpr int kColumnWidths[] = {100, 120, 120, 150};

// An amount with the decimals given and the sign of the tender's currency, as the sum row shows it.
QString Money(TDProject& proj, Currency value, const TDecs& decs) {
  // Without a project or a currency the amount is still formatted, just without the currency's
  // sign and format.
  TCurr* curr = proj.Project() != nullptr ? proj.Project()->Curr() : nullptr;
  return curr != nullptr ? decs.Fmt(value, curr->CurrShort(), curr->CurrFormat()) : decs.Fmt(value, true);
}

}  // namespace

TItemMarkupRec BidderMarkupRec(TDProject& proj, TBQItem& zu) {
  const TInt64 bidder = proj.BidderID();
  // A null bidder ID becomes nullopt, which selects the estimate's values instead of a bid.
  return MarkupListing(zu, TBQItem::ckEstimate, bidder.IsNull() ? std::nullopt : std::optional(bidder.Value()));
}

TwnBeZuPos::TwnBeZuPos(QWidget* parent) : TFormEx(parent), lvPos(new QTreeWidget(this)) {
  setObjectName(u"wnBeZuPos"_s);
  setWindowTitle(u"Bezuschlagte Positionen"_s);
  lvPos->setObjectName(u"lvPos"_s);
  lvPos->setRootIsDecorated(false);
  lvPos->setUniformRowHeights(true);
  lvPos->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvPos->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvPos->setHeaderLabels({u"Nr."_s, u"Menge"_s, u"EP"_s, u"GP"_s});
  lvPos->header()->setStretchLastSection(false);
  for (int column = 0; column < 4; ++column) {
    lvPos->setColumnWidth(column, kColumnWidths[column]);
    if (column > 0) lvPos->headerItem()->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
  }
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(lvPos);
  resize(514, 369);
  Loaded();
}

void TwnBeZuPos::ShowDlg(TDProject& proj, TBQItem* zu, QWidget* parent) {
  if (zu == nullptr) return;
  TwnBeZuPos form(parent);
  form.SetProject(&proj);
  form.SetItem(zu);
  form.Prepare();
  form.CenterToAct();
  form.exec();
}

void TwnBeZuPos::Prepare() {
  lvPos->clear();
  // The list is already cleared here, so a missing project or item leaves it empty rather than
  // showing old rows.
  if (FProject == nullptr || FItem == nullptr) return;
  const TItemMarkupRec rec = BidderMarkupRec(*FProject, *FItem);
  // No entries means no sum row either.
  if (rec.Items.empty()) return;

  QList<QTreeWidgetItem*> rows;
  rows.reserve(qsizetype(rec.Items.size()) + 1);
  QFont italic = lvPos->font();
  italic.setItalic(true);
  const QBrush grey = lvPos->palette().brush(QPalette::Disabled, QPalette::Text);
  for (const TItemMarkup& entry : rec.Items) {
    QStringList texts = {entry.No, QString(), QString(), QString()};
    if (!entry.Quantity.IsNull()) texts[1] = entry.QuantityDecs.Fmt(entry.Quantity.Value(), true);
    // The total needs both price and quantity. With a price but no quantity only the EP column is
    // filled; without a price both money columns stay blank.
    if (!entry.UP.IsNull()) {
      texts[2] = Money(*FProject, entry.UP.Value(), entry.UPDecs);
      // The position's total after its discount: its share in the markup base.
      if (!entry.Quantity.IsNull()) texts[3] = Money(*FProject, entry.GetTPDiscounted(), entry.TPDecs);
    }
    auto* row = new QTreeWidgetItem(texts);
    // The entry stays in the list even when its total does not count; only its mark and look
    // differ.
    const int mark = entry.IsTPAble ? kNormal : kNotCounted;
    row->setData(0, kMarkRole, mark);
    for (int column = 0; column < 4; ++column) {
      if (column > 0) row->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
      if (mark == kNotCounted) {
        row->setFont(column, italic);
        row->setForeground(column, grey);
      }
    }
    rows.append(row);
  }
  // The markup base, as the markup item's unit price shows it.
  const TCurrency sum = rec.GetSum(TItemMarkupRec::kDiscountedTotals);
  auto* sum_row = new QTreeWidgetItem(
      {LangReportLV::sCAP_Sum(), QString(), QString(), FProject->FmtCurr(sum.Value(), sum.IsNull(), true)});
  sum_row->setData(0, kMarkRole, kSum);
  QFont bold = lvPos->font();
  bold.setBold(true);
  for (int column = 0; column < 4; ++column) {
    sum_row->setFont(column, bold);
    if (column > 0) sum_row->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
  }
  rows.append(sum_row);
  // Until this call the rows have no parent; the tree takes ownership of them here.
  lvPos->addTopLevelItems(rows);
}
