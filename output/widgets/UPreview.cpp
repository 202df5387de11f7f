/*
 * Wraps a paged RTF document and the view that draws it in a dialog with page buttons, a page
 * edit, a zoom box and printing. Loading goes first into the document, then the view measures it
 * again, then the count, edit and buttons follow. Page changes made here go through GoToPage,
 * while scrolling in the view comes back through its CurrentPageChanged signal; both paths keep
 * edit and buttons in step. Keys reach HandleKey from the event filter or from keyPressEvent, and
 * seen_key_ keeps one event from acting twice. Printing paints with the document directly and
 * leaves the view alone.
 */
#include "output/widgets/UPreview.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "foundation/Stream.h"
#include "output/ULangPreview.h"
#include "output/widgets/internal/PagedRtf.h"

using namespace Qt::StringLiterals;
using output::widgets::internal::PagedRtf;
using output::widgets::internal::PageView;

namespace {

// The zoom box's entries in their fixed order; the effects below go by position.
const char16_t* const kZoomEntries[] = {u"500%", u"200%", u"150%",         u"100%",        u"75%",        u"50%",
                                        u"25%",  u"10%",  u"Seitenbreite", u"Ganze Seite", u"Zwei Seiten"};
// Index of "100%" in the table above; it must move along with the entries, as must the case
// numbers in ApplyZoom.
constexpr int kZoom100 = 3;

// A function-local static is built on first use, so the hook can be set during start-up whatever
// the order of static initialisation. All previews share it.
TwnPreview::PlacementHook& RestoreHook() {
  static TwnPreview::PlacementHook hook;
  return hook;
}
TwnPreview::PlacementHook& StoreHook() {
  static TwnPreview::PlacementHook hook;
  return hook;
}

}  // namespace

TwnPreview::TwnPreview(QWidget* parent) : TFormEx(parent), pages_(std::make_unique<PagedRtf>()) {
  setObjectName(u"wnPreview"_s);
  setWindowTitle(u"Vorschau"_s);
  setSizeGripEnabled(true);
  resize(900, 1000);

  auto* bar = new QHBoxLayout;
  auto make_button = [&](const QString& name, const QString& text, const QString& hint) {
    auto* b = new QToolButton(this);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(hint);
    bar->addWidget(b);
    return b;
  };
  btnFirst = make_button(u"btnFirst"_s, u"|<"_s, u"1. Seite"_s);
  btnPrev = make_button(u"btnPrev"_s, u"<"_s, u"Seite zurück"_s);
  edPage = new QLineEdit(this);
  edPage->setObjectName(u"edPage"_s);
  edPage->setMaximumWidth(60);
  bar->addWidget(edPage);
  lbPageCount = new QLabel(this);
  lbPageCount->setObjectName(u"lbPageCount"_s);
  bar->addWidget(lbPageCount);
  btnNext = make_button(u"btnNext"_s, u">"_s, u"Seite vor"_s);
  btnLast = make_button(u"btnLast"_s, u">|"_s, u"letzte Seite"_s);
  cbZoom = new QComboBox(this);
  cbZoom->setObjectName(u"cbZoom"_s);
  cbZoom->setEditable(true);
  // Typed values must not become entries, because ApplyZoom picks the effect by an entry's
  // position.
  cbZoom->setInsertPolicy(QComboBox::NoInsert);
  for (const char16_t* entry : kZoomEntries) cbZoom->addItem(QString::fromUtf16(entry));
  cbZoom->setCurrentIndex(kZoom100);
  bar->addWidget(cbZoom);
  btnPrint = new QPushButton(u"Drucken"_s, this);
  btnPrint->setObjectName(u"btnPrint"_s);
  btnPrint->setAutoDefault(false);  // Enter in the page edit goes to the page, never prints
  bar->addWidget(btnPrint);
  bar->addStretch(1);

  wpPreview = new PageView(this);
  wpPreview->setObjectName(u"wpPreview"_s);
  wpPreview->SetDocument(pages_.get());

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(bar);
  layout->addWidget(wpPreview, 1);

  connect(btnFirst, &QToolButton::clicked, this, [this] { GoToPage(0); });
  connect(btnPrev, &QToolButton::clicked, this, [this] { GoToPage(CurrentPage() - 1); });
  connect(btnNext, &QToolButton::clicked, this, [this] { GoToPage(CurrentPage() + 1); });
  connect(btnLast, &QToolButton::clicked, this, [this] { GoToPage(PageCount() - 1); });
  connect(edPage, &QLineEdit::returnPressed, this, &TwnPreview::PageEditEntered);
  connect(cbZoom, &QComboBox::textActivated, this, &TwnPreview::ApplyZoom);
  connect(btnPrint, &QPushButton::clicked, this, &TwnPreview::Print);
  // The view counts pages from 0, the edit from 1. Setting the text does not emit returnPressed,
  // so this cannot loop back into GoToPage.
  connect(wpPreview, &PageView::CurrentPageChanged, this, [this](int page) {
    edPage->setText(QString::number(page + 1));
    UpdateButtons(page);
  });

  // The preview sees the keys before the focused control.
  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);

  ChooseFileToOpen = [](QWidget* owner) { return QFileDialog::getOpenFileName(owner); };
  AskPrinter = [](QWidget* owner, QPrinter& printer, int pages, int& from, int& to) {
    QPrintDialog dialog(&printer, owner);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    // An empty document still gets the valid range 1 to 1.
    dialog.setMinMax(1, std::max(pages, 1));
    dialog.setFromTo(1, std::max(pages, 1));
    dialog.setPrintRange(QAbstractPrintDialog::AllPages);
    if (dialog.exec() != QDialog::Accepted) return false;
    // Anything but a page range is passed on as 0 and 0, which PrintPages takes as all pages.
    from = dialog.printRange() == QAbstractPrintDialog::PageRange ? dialog.fromPage() : 0;
    to = dialog.printRange() == QAbstractPrintDialog::PageRange ? dialog.toPage() : 0;
    return true;
  };
  UpdatePageCount();
  UpdateButtons(0);
  Loaded();
  // Runs last, so that a restored placement wins over the default size set above.
  if (RestoreHook()) RestoreHook()(*this);
}

// The hook runs in the destructor's body, while the window and its controls still exist.
TwnPreview::~TwnPreview() {
  if (StoreHook()) StoreHook()(*this);
}

void TwnPreview::SetPlacementHooks(PlacementHook restore, PlacementHook store) {
  RestoreHook() = std::move(restore);
  StoreHook() = std::move(store);
}

void TwnPreview::ShowPreview(Stream& stream, QWidget* parent) {
  TwnPreview preview(parent);
  preview.LoadFromStream(stream);
  preview.exec();
}

void TwnPreview::LoadFromStream(Stream& stream) { LoadRTF(stream.ReadRest()); }

// The document must be loaded before the view hears of it, since DocumentChanged reads the new
// page count and sizes. GoToPage comes last because it clamps and sets the buttons by the new
// count.
void TwnPreview::LoadRTF(const QByteArray& rtf) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  pages_->Load(rtf);
  QApplication::restoreOverrideCursor();
  wpPreview->DocumentChanged();
  UpdatePageCount();
  GoToPage(0);
}

int TwnPreview::PageCount() const { return pages_->PageCount(); }

QString TwnPreview::HeaderText(int page) const {
  QString text;
  for (const output::widgets::internal::PageLine& line : pages_->PageLines(page))
    if (line.in_header) text += line.text + u'|';
  return text;
}

// The order of the clamps matters: without pages the upper bound is -1, and the outer max lifts it
// to 0. The edit is set here too, because the view reports only the first page of a row and only
// when it changes. With two columns, page 3 makes the view report 2, and the edit must still end
// up showing 4; a typed 99 is likewise corrected to the last page.
void TwnPreview::GoToPage(int page) {
  page = std::max(std::min(page, PageCount() - 1), 0);
  wpPreview->GoToPage(page);
  edPage->setText(QString::number(page + 1));
  UpdateButtons(page);
}

int TwnPreview::CurrentPage() const { return wpPreview->CurrentPage(); }

void TwnPreview::UpdatePageCount() { lbPageCount->setText(ULangPreview::sCAP_PageFmt_1d({int64_t{PageCount()}})); }

void TwnPreview::UpdateButtons(int page) {
  // Without pages the last index is -1, so page 0 counts as first and last and all four buttons
  // are disabled.
  const bool first = page <= 0, last = page >= PageCount() - 1;
  btnFirst->setEnabled(!first);
  btnPrev->setEnabled(!first);
  btnNext->setEnabled(!last);
  btnLast->setEnabled(!last);
}

void TwnPreview::PageEditEntered() {
  bool ok = false;
  const int typed = edPage->text().trimmed().toInt(&ok);
  // Text that is no number is ignored; a typed 0 becomes -1 and is clamped to the first page.
  if (ok) GoToPage(typed - 1);
}

// Looks the text up among the entries, ignoring case, and picks the mode by position; other text
// must be a whole number of at least 1, or the view stays as it is.
void TwnPreview::ApplyZoom(const QString& text) {
  const QString typed = text.trimmed();
  int entry = -1;
  for (int i = 0; i < cbZoom->count(); ++i) {
    if (cbZoom->itemText(i).compare(typed, Qt::CaseInsensitive) == 0) {
      entry = i;
      break;
    }
  }
  using Fit = PageView::Fit;
  // Large entries show one column, 50% and 25% pass 0 columns for as many as fit, and 10% adds
  // page numbers. The fitting entries hand back the current percentage, since the view works out
  // their scale from its own size.
  switch (entry) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
      wpPreview->SetMode(cbZoom->itemText(entry).remove(u'%').toInt(), 1, Fit::kNone, false);
      return;
    case 5:
    case 6:
      wpPreview->SetMode(cbZoom->itemText(entry).remove(u'%').toInt(), 0, Fit::kNone, false);
      return;
    case 7:
      wpPreview->SetMode(10, 0, Fit::kNone, true);
      return;
    case 8:
      wpPreview->SetMode(wpPreview->ZoomPercent(), 1, Fit::kWidth, false);
      return;
    case 9:
      wpPreview->SetMode(wpPreview->ZoomPercent(), 1, Fit::kWholePage, false);
      return;
    case 10:
      wpPreview->SetMode(wpPreview->ZoomPercent(), 2, Fit::kWholePage, false);
      return;
    default:
      break;
  }
  // A plain number: the same bands as the entries.
  bool ok = false;
  const int zoom = typed.toInt(&ok);
  if (!ok || zoom < 1) return;
  // For example, 10 gives numbered thumbnails, 30 as many columns as fit, and 60 a single column.
  if (zoom <= 10)
    wpPreview->SetMode(zoom, 0, Fit::kNone, true);
  else if (zoom <= 50)
    wpPreview->SetMode(zoom, 0, Fit::kNone, false);
  else
    wpPreview->SetMode(zoom, 1, Fit::kNone, false);
}

bool TwnPreview::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    // Noted before handling, so that keyPressEvent recognises the same event if the control passes
    // it on.
    seen_key_ = event;
    if (HandleKey(*static_cast<QKeyEvent*>(event))) return true;
  }
  return TFormEx::eventFilter(watched, event);
}

void TwnPreview::keyPressEvent(QKeyEvent* event) {
  // A key a control passed on to the form was handled when the filter saw it.
  if (event != seen_key_ && HandleKey(*event)) return;
  TFormEx::keyPressEvent(event);
}

// True swallows the key. "O" and "X" return false even after acting, so the focused control still
// gets them; without the seen_key_ check in keyPressEvent, a passed-on "X" would toggle the marks
// twice and cancel itself out.
bool TwnPreview::HandleKey(QKeyEvent& event) {
  // Paging moves by a whole row: with three columns, page down goes from page index 0 to 3.
  const int step = wpPreview->ColumnsShown();
  // Shift is left out of the mask, so a capital letter works as well, while Ctrl+O does not.
  const bool plain = !(event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
  switch (event.key()) {
    case Qt::Key_PageUp:
      GoToPage(CurrentPage() - step);
      return true;
    case Qt::Key_PageDown:
      GoToPage(CurrentPage() + step);
      return true;
    case Qt::Key_Home:
      GoToPage(0);
      return true;
    case Qt::Key_End:
      GoToPage(PageCount() - 1);
      return true;
    case Qt::Key_O:
      if (plain) OpenFile();
      return false;
    case Qt::Key_X:
      if (plain) {
        pages_->SetShowMarks(!pages_->ShowMarks());
        // Remembered first, because DocumentChanged scrolls back to the top.
        const int page = CurrentPage();
        wpPreview->DocumentChanged();
        GoToPage(page);
      }
      return false;
    default:
      return false;
  }
}

void TwnPreview::OpenFile() {
  // A missing chooser counts as cancelled.
  const QString name = ChooseFileToOpen ? ChooseFileToOpen(this) : QString();
  if (name.isEmpty()) return;
  // A file that cannot be read is reported; the page count follows the new document.
  RunGuarded([&] {
    // The file is read before LoadRTF is called, so a read that throws leaves the shown document
    // in place.
    MemoryStream file;
    file.LoadFromFile(name);
    LoadRTF(file.Bytes());
  });
}

void TwnPreview::PrintPages(QPrinter& printer, int from, int to) const {
  const int count = PageCount();
  if (from <= 0 && to <= 0) {
    from = 1;
    to = count;
  }
  // In a document of five pages, 3 to 99 prints 3 to 5, and 7 to 9 leaves an empty range that
  // returns before a print job is begun.
  from = std::max(from, 1);
  to = std::min(to, count);
  if (from > to) return;
  // Puts the origin at the corner of the paper, so that the page rectangle below covers the whole
  // sheet.
  printer.setFullPage(true);
  QPainter painter;
  for (int p = from - 1; p < to; ++p) {
    const QSizeF twips = pages_->PageSizeTwips(p);
    // A point is 20 twips. The size is set before begin or newPage, because it takes effect with
    // the page started next; this lets pages of different sizes follow each other.
    printer.setPageSize(QPageSize(QSizeF(twips.width() / 20.0, twips.height() / 20.0), QPageSize::Point));
    printer.setPageMargins(QMarginsF(0, 0, 0, 0));
    if (p == from - 1) {
      if (!painter.begin(&printer)) return;
    } else {
      printer.newPage();
    }
    // Width and height are read anew for each page, as they follow the size just set.
    pages_->PaintPage(painter, p, QRectF(0, 0, printer.width(), printer.height()));
  }
  painter.end();
}

void TwnPreview::Print() {
  QPrinter printer(QPrinter::HighResolution);
  int from = 0, to = 0;
  if (!AskPrinter || !AskPrinter(this, printer, PageCount(), from, to)) return;
  PrintPages(printer, from, to);
}
