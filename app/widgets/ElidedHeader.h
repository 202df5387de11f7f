// A horizontal header whose titles are cut with "…" where their column is too narrow for them: some
// styles clip a title at the column's edge without a mark ("Kennu" for "Kennung", "benöt" for
// "benötigte Daten"), which reads as another word. GUI thread only.
#pragma once

#include <QHeaderView>
#include <QString>

class QStyleOptionHeader;

class TElidedHeader final : public QHeaderView {
 public:
  explicit TElidedHeader(QWidget* parent);
  // The title of `column` as it is drawn at its present width: whole, or its first characters and "…".
  [[nodiscard]] QString ShownTitle(int column) const;

 protected:
  void initStyleOptionForIndex(QStyleOptionHeader* option, int column) const override;
};

// The width the style of `header` leaves for a title in the section `option` describes.
[[nodiscard]] int HeaderTitleRoom(const QHeaderView& header, const QStyleOptionHeader& option);
