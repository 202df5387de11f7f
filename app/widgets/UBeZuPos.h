// The positions a markup item charges on, with the bidder's quantity, unit price and total price
// after the position's discount, and a closing "Summe" row of the totals that count: the markup base. Positions whose
// total does not count are shown in grey italics, the sum row bold. GUI thread only.
#pragma once

#include "foundation/widgets/FormsEx.h"
#include "model/RUZU.DB.Project.BQ.Calc.h"

class QTreeWidget;
class TBQItem;
class TDProject;

// The markup record of `zu` with the values of the controller's bidder (MarkupListing):
// each position's quantity (its own, or the smaller of it and the quantity the markup names), unit
// price, discount and whether its total counts come from the bid; without a bidder the estimate's.
// Empty for an item that is no markup item.
[[nodiscard]] TItemMarkupRec BidderMarkupRec(TDProject& proj, TBQItem& zu);

class TwnBeZuPos : public TFormEx {
  Q_OBJECT

 public:
  // Shows the positions of the markup item `zu` of the controller's tender modally; nothing for
  // nullptr.
  static void ShowDlg(TDProject& proj, TBQItem* zu, QWidget* parent = nullptr);

  explicit TwnBeZuPos(QWidget* parent = nullptr);

  [[nodiscard]] TDProject* Project() const { return FProject; }
  void SetProject(TDProject* project) { FProject = project; }
  [[nodiscard]] TBQItem* Item() const { return FItem; }
  void SetItem(TBQItem* item) { FItem = item; }
  // Fills the list; the data word of column 0 holds the row's mark (0 normal, 1 total does not
  // count, 2 the sum row).
  void Prepare();

  QTreeWidget* lvPos;

 private:
  TDProject* FProject = nullptr;  // borrowed for one showing
  TBQItem* FItem = nullptr;       // borrowed
};
