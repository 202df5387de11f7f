// An RTF document cut into pages, the way the printouts expect it: read into the rich-text model,
// each section laid out through Qt's text layout at the width of its page, cut into pages at line
// and row boundaries, and painted page by page by one painter for the screen and the printer.
//
// What the layout keeps of the RTF: the paper and margins of the document and of each section
// (clamped to sane sizes), "\page" and section breaks, page numbers per section (restart, start,
// continue; arabic, roman or letters), each section's page header and footer at "\headery" and
// "\footery" with "PAGE" fields filled and its lines, rectangles and text boxes at their page
// positions, "\keepn" and "\keep", table cells at their "\cellx" edges with their borders, pictures
// at their goal size. A field shows its result; a field without one shows nothing. Tabs go to the
// paragraph's stops and then to the default stops every "\deftab" from the margin; a line breaks
// before a tab that does not fit on it, as word processors break it (tabs in table cells excepted).
//
// Never fails on bad input: whatever the reader takes is laid out; a line or row taller than a page
// stands alone on its page and is cut. GUI thread only (Qt's text layout).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QPainter;

namespace output::widgets::internal {

enum class PageNumberStyle : uint8_t { kDecimal, kUpperRoman, kLowerRoman, kUpperLetter, kLowerLetter };

// "12", "XII", "xii", "L", "l" (letters: a..z, then aa..zz, ...). Numbers below 1 print as digits.
[[nodiscard]] QString FormatPageNumber(int number, PageNumberStyle style);

// One line of text as drawn on a page, for inspection: position in twips from the paper's corner.
struct PageLine {
  QString text;
  QRectF twips;
  bool in_header = false;  // header, footer or one of their text boxes
  QString marker;          // the bullet or number drawn in front of a list item's first line
  double text_x = 0;       // twips: where the first character that is no tab or blank stands
};

class PagedRtf {
 public:
  PagedRtf();
  ~PagedRtf();
  PagedRtf(const PagedRtf&) = delete;
  PagedRtf& operator=(const PagedRtf&) = delete;

  // Replaces the document. Text that is no RTF is shown as plain text.
  void Load(const QByteArray& rtf);
  // Formatting marks (tabs, blanks, line and paragraph ends) drawn or not; lays the document out again.
  void SetShowMarks(bool show);
  [[nodiscard]] bool ShowMarks() const { return show_marks_; }

  // At least 1 once loaded (an empty document has one empty page); 0 before.
  [[nodiscard]] int PageCount() const;
  // Paper size of a page in twips; requires 0 <= page < PageCount().
  [[nodiscard]] QSizeF PageSizeTwips(int page) const;
  // The number printed on a page ("PAGE" field), in its section's style.
  [[nodiscard]] QString PageNumberText(int page) const;
  // Paints the page scaled into `target` (device coordinates of the painter), white paper included.
  void PaintPage(QPainter& painter, int page, const QRectF& target) const;
  // The lines of text of a page, header first, then the body from top to bottom.
  [[nodiscard]] std::vector<PageLine> PageLines(int page) const;

 private:
  struct Impl;
  void Layout();

  QByteArray rtf_;
  bool show_marks_ = false;
  std::unique_ptr<Impl> impl_;
};

}  // namespace output::widgets::internal
