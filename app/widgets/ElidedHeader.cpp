#include "app/widgets/ElidedHeader.h"

#include <QStyle>
#include <QStyleOptionHeader>

int HeaderTitleRoom(const QHeaderView& header, const QStyleOptionHeader& option) {
  return header.style()->subElementRect(QStyle::SE_HeaderLabel, &option, &header).width();
}

TElidedHeader::TElidedHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
  setSectionsClickable(true);  // as an item view's own header
  setTextElideMode(Qt::ElideRight);
}

QString TElidedHeader::ShownTitle(int column) const {
  QStyleOptionHeaderV2 option;
  initStyleOption(&option);
  initStyleOptionForIndex(&option, column);
  return option.text;
}

void TElidedHeader::initStyleOptionForIndex(QStyleOptionHeader* option, int column) const {
  QHeaderView::initStyleOptionForIndex(option, column);
  // paintSection sets the section's rectangle after this: the room is taken from its width.
  const QRect rect = option->rect;
  option->rect = QRect(0, 0, sectionSize(column), height());
  option->text = option->fontMetrics.elidedText(option->text, textElideMode(), HeaderTitleRoom(*this, *option));
  option->rect = rect;
}
