/*
 * Shows the pages of a PagedRtf as a scrollable grid of equal cells. Relayout derives scale,
 * columns and scroll ranges from the mode, the page sizes and the viewport; the other methods work
 * on these cached values, so it must run after any of the three changes. The current page is not
 * stored but computed from the scroll position, which is why mode changes and resizing read it
 * before the new layout and scroll back to it afterwards. ReportPage tells listeners when it has
 * changed.
 */
#include "output/widgets/internal/PageView.h"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QScrollBar>

#include "output/widgets/internal/PagedRtf.h"

namespace output::widgets::internal {

namespace {
constexpr double kGap = 12;  // pixels around and between pages
}  // namespace

PageView::PageView(QWidget* parent) : QAbstractScrollArea(parent) {
  viewport()->setBackgroundRole(QPalette::Dark);
  viewport()->setAutoFillBackground(true);
  setFocusPolicy(Qt::StrongFocus);
}

// Only the pointer is kept, so the document must stay alive while the view uses it, and
// DocumentChanged must be called after its content changes.
void PageView::SetDocument(const PagedRtf* pages) {
  pages_ = pages;
  DocumentChanged();
}

void PageView::DocumentChanged() {
  Relayout();
  verticalScrollBar()->setValue(0);
  horizontalScrollBar()->setValue(0);
  // No page has this number, so the next report is sent even if the page is 0 as before.
  reported_ = -1;
  ReportPage();
  viewport()->update();
}

void PageView::SetMode(int zoom_percent, int columns, Fit fit, bool thumbnails) {
  const int page = CurrentPage();
  zoom_ = std::clamp(zoom_percent, 1, 1000);
  columns_ = std::max(columns, 0);
  fit_ = fit;
  thumbnails_ = thumbnails;
  Relayout();
  GoToPage(page);
  viewport()->update();
}

void PageView::Relayout() {
  const int count = pages_ != nullptr ? pages_->PageCount() : 0;
  // The largest width and height set one cell size for all pages, so rows and columns can be found
  // by plain arithmetic.
  double max_w = 0, max_h = 0;  // twips
  for (int p = 0; p < count; ++p) {
    const QSizeF s = pages_->PageSizeTwips(p);
    max_w = std::max(max_w, s.width());
    max_h = std::max(max_h, s.height());
  }
  // Without pages both would be 0, and the fits below divide by them.
  if (max_w <= 0 || max_h <= 0) {
    max_w = 11906;
    max_h = 16838;
  }
  const double vw = std::max(1, viewport()->width()), vh = std::max(1, viewport()->height());
  const int fixed_columns = columns_ > 0 ? columns_ : 1;
  switch (fit_) {
    case Fit::kWidth:
      // One column has two gaps: a view 1024 pixels wide leaves 1000 for the widest page.
      scale_ = (vw - (fixed_columns + 1) * kGap) / (fixed_columns * max_w);
      break;
    case Fit::kWholePage:
      scale_ = std::min((vw - (fixed_columns + 1) * kGap) / (fixed_columns * max_w), (vh - 2 * kGap) / max_h);
      break;
    case Fit::kNone:
      // An inch has 1440 twips: at 100% and 96 dpi, 12240 twips become 816 pixels.
      scale_ = zoom_ / 100.0 * logicalDpiX() / 1440.0;
      break;
  }
  // A view smaller than its gaps would give a negative scale.
  scale_ = std::max(scale_, 0.001);
  cell_w_ = max_w * scale_;
  row_h_ = max_h * scale_;
  if (columns_ > 0) {
    shown_columns_ = columns_;
  } else {
    // n columns need n cells and n + 1 gaps. With a width of 1000 and cells of 200 this is 988 /
    // 212, so 4 columns.
    shown_columns_ = std::max(1, static_cast<int>((vw - kGap) / (cell_w_ + kGap)));
  }
  // No more columns than pages, so that a few pages are still centred; at least 1, since other
  // methods divide by it.
  shown_columns_ = std::max(1, std::min(shown_columns_, std::max(count, 1)));
  // Rounded up: 7 pages in 3 columns take 3 rows.
  const int rows = count > 0 ? (count + shown_columns_ - 1) / shown_columns_ : 0;
  const double content_w = shown_columns_ * (cell_w_ + kGap) + kGap;
  const double content_h = rows * (row_h_ + kGap) + kGap;
  horizontalScrollBar()->setRange(0, std::max(0, static_cast<int>(std::ceil(content_w - vw))));
  horizontalScrollBar()->setPageStep(static_cast<int>(vw));
  // The last row may scroll to the top too, so every page can be the current one.
  const double last_row_top = rows > 0 ? RowTop(rows - 1) - kGap / 2 : 0;
  verticalScrollBar()->setRange(0, std::max(0, static_cast<int>(std::ceil(std::max(content_h - vh, last_row_top)))));
  verticalScrollBar()->setPageStep(static_cast<int>(vh));
  verticalScrollBar()->setSingleStep(std::max(1, static_cast<int>(row_h_ / 20)));
}

double PageView::RowTop(int row) const { return kGap + row * (row_h_ + kGap); }

int PageView::CurrentPage() const {
  const int count = pages_ != nullptr ? pages_->PageCount() : 0;
  if (count == 0) return 0;
  // The row whose area holds the top of the view, its gap included.
  const double y = verticalScrollBar()->value() + kGap / 2;
  const int row = std::max(0, static_cast<int>(y / (row_h_ + kGap)));
  return std::clamp(row * shown_columns_, 0, count - 1);
}

void PageView::GoToPage(int page) {
  const int count = pages_ != nullptr ? pages_->PageCount() : 0;
  page = std::clamp(page, 0, std::max(count - 1, 0));
  const int row = page / shown_columns_;
  verticalScrollBar()->setValue(static_cast<int>(std::floor(RowTop(row) - kGap / 2)));
  // Needed although scrolling reports as well: when the scroll value stays the same,
  // scrollContentsBy is not called, yet a new column count may have changed the page.
  ReportPage();
  viewport()->update();
}

QRectF PageView::PageRect(int page) const {
  if (pages_ == nullptr || page < 0 || page >= pages_->PageCount()) return {};
  const QSizeF s = pages_->PageSizeTwips(page);
  const int row = page / shown_columns_, column = page % shown_columns_;
  // Centred when the content is narrower than the view.
  const double content_w = shown_columns_ * (cell_w_ + kGap) + kGap;
  const double offset_x = std::max(0.0, (viewport()->width() - content_w) / 2);
  // A page narrower than the widest one is centred in its cell.
  const double x = offset_x + kGap + column * (cell_w_ + kGap) + (cell_w_ - s.width() * scale_) / 2;
  return QRectF(x - horizontalScrollBar()->value(), RowTop(row) - verticalScrollBar()->value(), s.width() * scale_,
                s.height() * scale_);
}

void PageView::paintEvent(QPaintEvent*) {
  if (pages_ == nullptr) return;
  QPainter painter(viewport());
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const QRectF visible = viewport()->rect();
  for (int p = 0; p < pages_->PageCount(); ++p) {
    const QRectF r = PageRect(p);
    // Pages above or beside the view are only skipped, because later ones may be visible. Tops
    // never decrease from page to page, so the first page below the view ends the loop.
    if (r.bottom() < visible.top() || r.left() > visible.right() || r.right() < visible.left()) continue;
    if (r.top() > visible.bottom()) break;
    painter.setPen(Qt::black);
    painter.drawRect(r.adjusted(-1, -1, 0, 0));
    pages_->PaintPage(painter, p, r);
    if (thumbnails_) {
      painter.setPen(Qt::white);
      painter.drawText(QRectF(r.left(), r.bottom(), r.width(), kGap), Qt::AlignCenter, QString::number(p + 1));
    }
  }
}

void PageView::resizeEvent(QResizeEvent* event) {
  // Read before Relayout, while the scroll value still matches the old row height and column
  // count.
  const int page = CurrentPage();
  QAbstractScrollArea::resizeEvent(event);
  Relayout();
  GoToPage(page);
}

void PageView::scrollContentsBy(int, int) {
  viewport()->update();
  ReportPage();
}

void PageView::ReportPage() {
  const int page = CurrentPage();
  if (page == reported_) return;
  // Set before the signal, so that a handler calling back into the view does not trigger the same
  // report again.
  reported_ = page;
  emit CurrentPageChanged(page);
}

}  // namespace output::widgets::internal
