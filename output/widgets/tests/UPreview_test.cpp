/*
 * Drives a print preview form with generated RTF documents and checks what it then reports. A form
 * shown at a fixed size loads a document from memory, gets key presses, typed page numbers, zoom
 * texts and button clicks, and is read back through its page count, current page, layout and the
 * PDF files it prints. Callbacks set on the form stand in for the file and printer dialogs, so no
 * test waits for a user. The error presenter and the placement hooks are static and outlive a
 * form, so the tests that set them also clear them.
 */
#include "output/widgets/UPreview.h"

#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "foundation/Stream.h"

namespace {

using namespace Qt::StringLiterals;
using output::widgets::internal::PageView;

// A document of `pages` pages with "Seite n" in the header.
QByteArray PagesDoc(int pages) {
  QByteArray body;
  // The break goes before each page but the first, so n pages need n - 1 breaks: for 2 the body is
  // "Seite 1\par\page Seite 2\par".
  for (int i = 1; i <= pages; ++i)
    body += (i > 1 ? "\\page " : "") + QByteArray("Seite ") + QByteArray::number(i) + "\\par";
  // RTF measures in twips, 1440 to the inch, so 11905 by 16837 is an upright A4 page.
  return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fnil Arial;}}\\paperh16837\\paperw11905\\margl1417\\margt566\\margr850"
         "\\margb566\r\n\\pard\\plain{\\pgnrestart{{\\header Kopf {\\field{\\*\\fldinst PAGE}}\\par}" +
         body + "}\\sect}}";
}

class PreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The size is fixed because the number of pages that fit side by side depends on the room in
    // the window.
    preview_.resize(900, 1000);
    preview_.show();
  }
  void Load(int pages) {
    MemoryStream stream(PagesDoc(pages));
    preview_.LoadFromStream(stream);
  }
  void Key(QWidget* target, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    // sendEvent() delivers before it returns and leaves the event with the caller, so the event
    // can live on the stack and its effect can be checked at once.
    QApplication::sendEvent(target, &press);
  }
  void EnterPage(const QString& text) {
    // Found by object name: if the form renames the edit, this pointer is null.
    auto* edit = preview_.findChild<QLineEdit*>(u"edPage"_s);
    edit->setText(text);
    Key(edit, Qt::Key_Return);
  }
  QString CountLabel() { return preview_.findChild<QLabel*>(u"lbPageCount"_s)->text(); }
  // The page objects of a PDF.
  static int PdfPages(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return -1;
    // [^s] keeps the page tree's "/Type /Pages" out of the count. Latin-1 turns each byte into one
    // character, so the binary parts of the PDF do no harm.
    return static_cast<int>(QString::fromLatin1(f.readAll()).count(QRegularExpression(u"/Type\\s*/Page[^s]"_s)));
  }

  TwnPreview preview_;
};

TEST_F(PreviewTest, LoadingShowsTheCountAndThePageEditGoesToPages) {
  Load(2);
  EXPECT_EQ(CountLabel(), u"von 2"_s);
  EXPECT_EQ(preview_.CurrentPage(), 0);
  struct Case {
    const char16_t* typed;
    int page;
  };
  // Typed numbers count from 1, CurrentPage() from 0. Out-of-range numbers go to the nearest page:
  // "9" to index 1, "-3" to 0. The order matters: "x" is expected to leave the page that " 2 "
  // chose.
  const Case cases[] = {{u"2", 1}, {u"9", 1}, {u"0", 0}, {u" 2 ", 1}, {u"x", 1}, {u"-3", 0}, {u"", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.typed).toStdString());
    EnterPage(QString::fromUtf16(c.typed));
    EXPECT_EQ(preview_.CurrentPage(), c.page);
  }
}

TEST_F(PreviewTest, OpeningAnotherFileShowsItsPageCount) {
  Load(2);
  QTemporaryDir dir;
  const QString name = dir.filePath(u"drei.rtf"_s);
  MemoryStream(PagesDoc(3)).SaveToFile(name);
  int chosen = 0;
  // The callback refers to locals of the test but stays set on the fixture's form, so no file may
  // be opened after the test body ends.
  preview_.ChooseFileToOpen = [&](QWidget*) {
    ++chosen;
    return name;
  };
  Key(&preview_.View(), Qt::Key_O);
  EXPECT_EQ(chosen, 1);  // once, though the view passes the key on to the form
  EXPECT_EQ(preview_.PageCount(), 3);
  EXPECT_EQ(CountLabel(), u"von 3"_s);
  // Cancelled: nothing changes.
  preview_.ChooseFileToOpen = [](QWidget*) { return QString(); };
  Key(&preview_.View(), Qt::Key_O);
  EXPECT_EQ(preview_.PageCount(), 3);
  // A file that cannot be read: its German message, the document stays.
  std::vector<QString> errors;
  TFormEx::SetErrorPresenter([&](QWidget*, const QString& message) { errors.push_back(message); });
  const QString missing = dir.filePath(u"fehlt.rtf"_s);
  preview_.ChooseFileToOpen = [&](QWidget*) { return missing; };
  Key(&preview_.View(), Qt::Key_O);
  // Cleared before the ASSERT, which leaves the test when it fails and would otherwise leave a
  // presenter that refers to the dead `errors`.
  TFormEx::SetErrorPresenter({});
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].startsWith(u"Datei \""_s + missing + u"\" kann nicht geöffnet werden."_s))
      << errors[0].toStdString();
  EXPECT_EQ(preview_.PageCount(), 3);
  EXPECT_EQ(CountLabel(), u"von 3"_s);
}

TEST_F(PreviewTest, ZoomEntriesAndTypedNumbersChooseTheLayout) {
  Load(4);
  struct Case {
    const char16_t* text;
    int zoom, columns;
    PageView::Fit fit;
    bool thumbnails;
  };
  // The cases build on each other: "abc" keeps the 60 before it, and the two fit entries keep the
  // zoom of 3 while setting one column. Columns() is 0 where the view chooses the number itself,
  // here at 50 percent and below.
  const Case cases[] = {
      {u"200%", 200, 1, PageView::Fit::kNone, false},        {u"10%", 10, 0, PageView::Fit::kNone, true},
      {u"25", 25, 0, PageView::Fit::kNone, false},           {u"60", 60, 1, PageView::Fit::kNone, false},
      {u"abc", 60, 1, PageView::Fit::kNone, false},  // nothing changes
      {u"50%", 50, 0, PageView::Fit::kNone, false},          {u"3", 3, 0, PageView::Fit::kNone, true},
      {u"seitenbreite", 3, 1, PageView::Fit::kWidth, false}, {u"Ganze Seite", 3, 1, PageView::Fit::kWholePage, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
    preview_.ApplyZoom(QString::fromUtf16(c.text));
    const PageView& view = preview_.View();
    EXPECT_EQ(view.ZoomPercent(), c.zoom);
    EXPECT_EQ(view.Columns(), c.columns);
    EXPECT_EQ(view.FitKind(), c.fit);
    EXPECT_EQ(view.Thumbnails(), c.thumbnails);
  }
  // Thumbnails of A4 pages fit several side by side.
  preview_.ApplyZoom(u"10%"_s);
  EXPECT_GT(preview_.View().ColumnsShown(), 2);
}

TEST_F(PreviewTest, TwoPagesSideBySideAndPageKeysMoveByThem) {
  // Five pages in pairs make the rows 0-1, 2-3 and 4, so PageDown goes from 0 to 2 to 4, and
  // PageUp from 4 back to 2.
  Load(5);
  preview_.ApplyZoom(u"Zwei Seiten"_s);
  const PageView& view = preview_.View();
  ASSERT_EQ(view.ColumnsShown(), 2);
  const QRectF first = view.PageRect(0), second = view.PageRect(1);
  EXPECT_DOUBLE_EQ(first.top(), second.top());
  EXPECT_GT(second.left(), first.right());
  Key(&preview_.View(), Qt::Key_PageDown);
  EXPECT_EQ(preview_.CurrentPage(), 2);
  Key(&preview_.View(), Qt::Key_PageDown);
  EXPECT_EQ(preview_.CurrentPage(), 4);
  Key(&preview_.View(), Qt::Key_PageUp);
  EXPECT_EQ(preview_.CurrentPage(), 2);
  Key(&preview_.View(), Qt::Key_Home);
  EXPECT_EQ(preview_.CurrentPage(), 0);
  Key(preview_.findChild<QComboBox*>(u"cbZoom"_s), Qt::Key_End);  // seen before the focused control
  EXPECT_EQ(preview_.CurrentPage(), 4);
}

TEST_F(PreviewTest, PrintsThePageRangeToPdf) {
  Load(3);
  QTemporaryDir dir;
  struct Case {
    int from, to, pages;
  };
  // The range counts from 1 and includes both ends; 0 to 0 prints all three pages, and 2 to 9
  // stops at page 3, which makes two. The first and last case write the same p2.pdf, so each file
  // is counted before the next case runs.
  const Case cases[] = {{2, 2, 1}, {0, 0, 3}, {2, 9, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    const QString file = dir.filePath(u"p%1.pdf"_s.arg(c.from));
    {
      // The inner block destroys the printer before the PDF is read, so that the file is finished
      // by then.
      QPrinter printer(QPrinter::HighResolution);
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(file);
      preview_.PrintPages(printer, c.from, c.to);
    }
    EXPECT_EQ(PdfPages(file), c.pages);
  }
  // Through the button: the range the printer dialog returns.
  const QString file = dir.filePath(u"button.pdf"_s);
  // Takes the printer dialog's place: it gets the page count, returns the range through `from` and
  // `to`, and true lets the printing go on.
  preview_.AskPrinter = [&](QWidget*, QPrinter& printer, int pages, int& from, int& to) {
    EXPECT_EQ(pages, 3);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    from = 2;
    to = 3;
    return true;
  };
  preview_.findChild<QPushButton*>(u"btnPrint"_s)->click();
  EXPECT_EQ(PdfPages(file), 2);
}

}  // namespace

namespace {

TEST(PreviewPlacement, IsRestoredWhenMadeAndStoredWhenGone) {
  // The first hook runs while a form is constructed, the second while it is destroyed, hence the
  // inner block. Both refer to the local `stored`, so they must be removed before the test
  // returns.
  QRect stored(40, 50, 700, 600);
  TwnPreview::SetPlacementHooks([&](QWidget& form) { form.setGeometry(stored); },
                                [&](QWidget& form) { stored = form.geometry(); });
  {
    TwnPreview preview;
    EXPECT_EQ(preview.geometry(), QRect(40, 50, 700, 600));
    preview.setGeometry(60, 70, 800, 650);
  }
  EXPECT_EQ(stored, QRect(60, 70, 800, 650));
  TwnPreview::SetPlacementHooks({}, {});
}

}  // namespace
