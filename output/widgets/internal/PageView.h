// The scrolling view of the preview: the pages of a PagedRtf in rows of one or more pages side by
// side, at a zoom, fitted to the width or to whole pages, or as thumbnails. The current page is the
// first page of the row at the top of the view. GUI thread only.
#pragma once

#include <cstdint>

#include <QAbstractScrollArea>

namespace output::widgets::internal {

class PagedRtf;

class PageView final : public QAbstractScrollArea {
  Q_OBJECT

 public:
  enum class Fit : uint8_t { kNone, kWidth, kWholePage };

  explicit PageView(QWidget* parent = nullptr);

  // Borrowed; the owner keeps it alive while the view shows it and calls DocumentChanged after
  // every load. nullptr shows nothing.
  void SetDocument(const PagedRtf* pages);
  void DocumentChanged();

  // `columns` 0 lays out as many pages side by side as the width takes; `zoom_percent` is ignored
  // when fitting. Keeps the current page.
  void SetMode(int zoom_percent, int columns, Fit fit, bool thumbnails);
  [[nodiscard]] int ZoomPercent() const { return zoom_; }
  [[nodiscard]] int Columns() const { return columns_; }
  [[nodiscard]] Fit FitKind() const { return fit_; }
  [[nodiscard]] bool Thumbnails() const { return thumbnails_; }

  // The pages side by side as laid out now (at least 1).
  [[nodiscard]] int ColumnsShown() const { return shown_columns_; }
  [[nodiscard]] int CurrentPage() const;
  // Scrolls the page's row to the top; the page is clamped to the document.
  void GoToPage(int page);
  // The paper of a page in viewport coordinates.
  [[nodiscard]] QRectF PageRect(int page) const;

 signals:
  // The first page of the top row changed (scrolling, zoom, a new document).
  void CurrentPageChanged(int page);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  void Relayout();
  void ReportPage();
  [[nodiscard]] double RowTop(int row) const;

  const PagedRtf* pages_ = nullptr;  // borrowed, see SetDocument
  int zoom_ = 100;
  int columns_ = 1;
  Fit fit_ = Fit::kNone;
  bool thumbnails_ = false;
  // Derived by Relayout.
  double scale_ = 1;   // pixels per twip
  double cell_w_ = 0;  // pixels of the widest page
  double row_h_ = 0;   // pixels of the tallest page
  int shown_columns_ = 1;
  int reported_ = -1;
};

}  // namespace output::widgets::internal
