// The print preview: shows an RTF document page by page (our own layout, no external converter),
// zooms, goes to pages and prints a page range. The document lives in the form; the stream it was
// read from stays the caller's. GUI thread only.
#pragma once

#include <functional>
#include <memory>

#include "foundation/widgets/FormsEx.h"
#include "output/widgets/internal/PageView.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPrinter;
class QPushButton;
class QToolButton;
class Stream;

namespace output::widgets::internal {
class PagedRtf;
}  // namespace output::widgets::internal

class TwnPreview final : public TFormEx {
 public:
  explicit TwnPreview(QWidget* parent = nullptr);
  ~TwnPreview() override;

  // Creates the preview, loads the stream from its position, shows it modally and frees it.
  static void ShowPreview(Stream& stream, QWidget* parent = nullptr);
  // Reads the RTF from the stream's position to its end and shows page 1.
  void LoadFromStream(Stream& stream);
  void LoadRTF(const QByteArray& rtf);

  [[nodiscard]] int PageCount() const;
  // The lines of text of the page's header and footer (zero-based page) as laid out, each followed by
  // "|"; empty for a page that does not exist. For inspection.
  [[nodiscard]] QString HeaderText(int page) const;
  // Zero-based; clamped to the last page and then to the first.
  void GoToPage(int page);
  [[nodiscard]] int CurrentPage() const;
  // Applies an entry of the zoom box or a typed number, as the box does.
  void ApplyZoom(const QString& text);
  // Prints pages `from` to `to` (one-based, inclusive; 0 and 0: all) to a set-up printer.
  void PrintPages(QPrinter& printer, int from, int to) const;
  [[nodiscard]] output::widgets::internal::PageView& View() const { return *wpPreview; }

  // The window placement: restored when a preview is made, stored when it goes. Set at start-up to
  // the program's settings; without hooks the preview opens at its default size.
  using PlacementHook = std::function<void(QWidget& form)>;
  static void SetPlacementHooks(PlacementHook restore, PlacementHook store);

  // Seams for the choosers, replaced by tests. Open: the RTF file for "O", empty when cancelled.
  // Print: asks for printer and range (preset 1 to `pages`, all); false when cancelled.
  std::function<QString(QWidget* parent)> ChooseFileToOpen;
  std::function<bool(QWidget* parent, QPrinter& printer, int pages, int& from, int& to)> AskPrinter;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // True when the key was one of the preview's own (page keys, "O", "X").
  bool HandleKey(QKeyEvent& event);
  void UpdatePageCount();
  void UpdateButtons(int page);
  void PageEditEntered();
  void OpenFile();
  void Print();

  std::unique_ptr<output::widgets::internal::PagedRtf> pages_;
  output::widgets::internal::PageView* wpPreview;
  QToolButton *btnFirst, *btnPrev, *btnNext, *btnLast;
  QLineEdit* edPage;
  QLabel* lbPageCount;
  QComboBox* cbZoom;
  QPushButton* btnPrint;
  const QEvent* seen_key_ = nullptr;  // the last key event the filter saw, compared only
};
