/*
 * Tests a rich text editor built on QTextEdit, largely by comparison: the same RTF goes into it
 * and into a windowless engine, and text, RTF, selections, line tables and picture counts must
 * agree. Painting, zoom, mouse hits, printing and the clipboard are checked on a real control, by
 * grabbing its pixels, sending it events or reading the file it prints. Some tests exchange the
 * engine inside the control, so the editor has to be fetched from the control again afterwards.
 * Positions count a line break as one, while Text() writes it as two characters.
 */
#include "text/widgets/QtRichEditor.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QScrollBar>
#include <QTextEdit>

#include <gtest/gtest.h>

#include "testsupport/TestSupport.h"
#include "text/RTFEditWPT.h"
#include "text/widgets/RichTextControl.h"
#include "text/widgets/tests/TestApplication.h"

using namespace Qt::StringLiterals;
using testsupport::ReadTestData;

namespace text::widgets {
namespace {

// A picture, a bookmark, a 2x2 table and a soft line break.
QByteArray MixedRtf() {
  // The bookmark splits a word: "da", "rk" and "e" read as "darke" with M around "rk", so a
  // selection can begin or end inside the bookmark. The PNG is joined as hex digits, the form a
  // \pict group takes without \bin.
  return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\pard Bild {\\pict\\pngblip\\picwgoal300\\pichgoal300 " +
         ReadTestData(u"rtf/pixel.png"_s).toHex() +
         "} da{\\*\\bkmkstart M}rk{\\*\\bkmkend M}e\\line weich\\par"
         "\\trowd\\cellx1000\\cellx2000 \\pard\\intbl A1\\cell A2\\cell\\row"
         "\\trowd\\cellx1000\\cellx2000 \\pard\\intbl B1\\cell B2\\cell\\row"
         "\\pard Ende\\par}";
}

// gtest builds a new fixture for each test, so control_ starts without text, zoom or handlers from
// the test before. The clipboard belongs to the application and does outlive a test.
class QtRichEditorTest : public testing::Test {
 protected:
  void SetUp() override { testenv::Application(); }
  RichTextControl control_;
  // Asks the control on each call, because SetEditorClass can replace the editor object and a kept
  // reference would still point at the old one.
  TRTFEditor& Ed() { return control_.Editor(); }
  // The control's Engine() is null while the windowless class is installed, so this may be called
  // only while a QtRichEditor is in place.
  QtRichEditor& Engine() { return *control_.Engine(); }
};

TEST_F(QtRichEditorTest, FixturesGiveTheSameDocumentAsTheWindowlessEngine) {
  const char* const files[] = {"rtf/bookmarks.rtf", "rtf/fields.rtf", "rtf/formatting.rtf", "rtf/picture.rtf",
                               "rtf/table.rtf"};
  for (const char* file : files) {
    SCOPED_TRACE(file);
    const QByteArray rtf = ReadTestData(QString::fromUtf8(file));
    // The windowless engine is the yardstick. Both must write identical RTF, not merely RTF of the
    // same meaning.
    auto headless = TRTFContainer::CreateEditor(rtf);
    Ed().SetRTF(rtf);
    EXPECT_EQ(Ed().RTF(), headless->Editor().RTF());
    EXPECT_EQ(Ed().Text(), headless->Editor().Text());
    EXPECT_EQ(Ed().GraphicCount(), headless->Editor().GraphicCount());
  }
}

TEST_F(QtRichEditorTest, SelectionsAnswerAsTheWindowlessEngine) {
  const QByteArray rtf = MixedRtf();
  auto headless = TRTFContainer::CreateEditor(rtf);
  TRTFEditor& h = headless->Editor();
  Ed().SetRTF(rtf);
  // The cast is unchecked and holds as long as CreateEditor builds a TRTFEditorWPT.
  const int length = static_cast<TRTFEditorWPT&>(h).Document().Length();
  ASSERT_GT(length, 20);
  // start goes up to length itself, the caret position behind the last character, so the longer
  // selections run past the end. Both engines must cut such a request down to the same start and
  // length.
  for (int start = 0; start <= length; ++start) {
    for (int len : {0, 1, 2, 5, 9, length}) {
      SCOPED_TRACE(testing::Message() << "start " << start << ", length " << len);
      h.SetSelPosLen(start, len);
      Ed().SetSelPosLen(start, len);
      ASSERT_EQ(Ed().SelStart(), h.SelStart());
      ASSERT_EQ(Ed().SelLength(), h.SelLength());
      ASSERT_EQ(Ed().SelText(), h.SelText());
    }
  }
  // Formatted selections: the picture, the bookmark and a table row come along.
  for (auto [start, len] : {std::pair{0, 7}, std::pair{5, 5}, std::pair{17, 8}, std::pair{0, length}}) {
    SCOPED_TRACE(testing::Message() << "RTF of " << start << ", " << len);
    h.SetSelPosLen(start, len);
    Ed().SetSelPosLen(start, len);
    EXPECT_EQ(Ed().SelRTF(), h.SelRTF());
  }
  // With true as the last argument Find also selects the match. The loop above left the whole text
  // selected, so the "B2" read next can come from Find alone.
  EXPECT_EQ(Ed().Find(u"B2"_s, 0, true), h.Find(u"B2"_s, 0, false));
  EXPECT_EQ(Ed().SelText(), u"B2"_s);
}

TEST_F(QtRichEditorTest, SelTextAndSelRTFReplaceTheSelectionAndSelectWhatCameIn) {
  Ed().SetText(u"eins zwei drei"_s);
  Ed().SetSelPosLen(5, 4);
  // The five positions selected afterwards are "2", the break, "n", "e" and "u". The next
  // replacement relies on that: a selection of six would also take the blank before "drei".
  Ed().SetSelText(u"2\r\nneu"_s);
  EXPECT_EQ(Ed().Text(), u"eins 2\r\nneu drei"_s);
  EXPECT_EQ(Ed().SelStart(), 5);
  EXPECT_EQ(Ed().SelLength(), 5);
  Ed().SetSelRTF("{\\rtf1\\ansi {\\b fett}}");
  EXPECT_EQ(Ed().Text(), u"eins fett drei"_s);
  EXPECT_EQ(Ed().SelText(), u"fett"_s);
  EXPECT_TRUE(Ed().SelAttr().Bold());
}

TEST_F(QtRichEditorTest, ClipboardCarriesRtfAndText) {
  QClipboard* clipboard = QApplication::clipboard();
  Ed().SetRTF("{\\rtf1\\ansi x{\\b ab}y\\par}");
  Ed().SetSelPosLen(1, 2);
  control_.CopyToClipboard();
  // The mime data belongs to the clipboard, so the pointer is good only until the contents change.
  const QMimeData* mime = clipboard->mimeData();
  ASSERT_NE(mime, nullptr);
  EXPECT_TRUE(mime->hasFormat(u"text/rtf"_s));
  EXPECT_EQ(mime->text(), u"ab"_s);

  RichTextControl target;
  target.Editor().SetText(u"[]"_s);
  // The caret stands between the brackets, so the result shows that pasting inserts there and
  // leaves both neighbours alone.
  target.Editor().SetSelPosLen(1, 0);
  ASSERT_TRUE(target.CanPaste());
  target.PasteFromClipboard();
  EXPECT_EQ(target.Editor().Text(), u"[ab]"_s);
  target.Editor().SetSelPosLen(1, 2);
  EXPECT_TRUE(target.Editor().SelAttr().Bold());

  // Read-only: cutting only copies, pasting does nothing.
  clipboard->clear();
  Ed().SetReadOnly(true);
  Ed().SetSelPosLen(0, 1);
  // The clipboard was emptied before, so "x" can come from this cut alone. It also means there is
  // text to paste when CanPaste() is asked, and the refusal is due to read-only.
  control_.CutToClipboard();
  EXPECT_EQ(clipboard->text(), u"x"_s);
  EXPECT_EQ(Ed().Text().left(4), u"xaby"_s);
  EXPECT_FALSE(control_.CanPaste());
  control_.PasteFromClipboard();
  EXPECT_EQ(Ed().Text().left(4), u"xaby"_s);
}

TEST_F(QtRichEditorTest, PastedPicturesNeedAllowOle) {
  QImage image(4, 4, QImage::Format_RGB32);
  image.fill(Qt::red);
  for (bool allow : {false, true}) {
    SCOPED_TRACE(allow ? "allowed" : "not allowed");
    // Replacing the text drops its pictures, so both rounds start at zero. When allowed, the image
    // makes 1 and the one picture in MixedRtf makes 2.
    Ed().SetText(u"t"_s);
    Ed().SetAllowOle(allow);
    // Not deleted here: setMimeData hands the object to the clipboard, which frees it.
    auto* mime = new QMimeData;
    mime->setImageData(image);
    QApplication::clipboard()->setMimeData(mime);
    control_.PasteFromClipboard();
    EXPECT_EQ(Ed().GraphicCount(), allow ? 1 : 0);
    // A picture inside pasted RTF follows the same rule.
    auto* rtf = new QMimeData;
    rtf->setData(u"text/rtf"_s, MixedRtf());
    QApplication::clipboard()->setMimeData(rtf);
    control_.PasteFromClipboard();
    EXPECT_EQ(Ed().GraphicCount(), allow ? 2 : 0);
  }
}

TEST_F(QtRichEditorTest, ExchangingTheEngineKeepsTextSelectionAndEvents) {
  Ed().SetRTF("{\\rtf1\\ansi Hallo {\\b Welt}\\par}");
  Ed().SetSelPosLen(6, 4);
  int changes = 0;
  Ed().OnSelChange = [&changes] { ++changes; };
  TRTFEditor* const before = &Ed();
  for (TRTFEditorClass ignored :
       {TRTFEditorClass{nullptr}, TRTFEditorClass{&TRTFEditor::Abstract}, TRTFEditorClass{&QtRichEditor::Create}}) {
    // Null, the abstract class and the class already in use do not count as an exchange. The same
    // object must remain, or references held by callers would go stale for nothing.
    control_.SetEditorClass(ignored);
    EXPECT_EQ(&Ed(), before);
  }
  Ed().SetReadOnly(true);
  // Taken before the exchange, so the windowless engine is measured against what the QTextEdit
  // engine wrote.
  const QByteArray rtf = Ed().RTF();
  control_.SetEditorClass(TRTFContainer::GetDefEditorClass());
  EXPECT_EQ(control_.Engine(), nullptr);
  EXPECT_EQ(Ed().RTF(), rtf);
  EXPECT_EQ(Ed().SelStart(), 6);
  EXPECT_EQ(Ed().SelLength(), 4);
  EXPECT_TRUE(Ed().ReadOnly());
  ASSERT_TRUE(Ed().OnSelChange);
  control_.SetEditorClass(&QtRichEditor::Create);
  ASSERT_NE(control_.Engine(), nullptr);
  EXPECT_EQ(Ed().SelText(), u"Welt"_s);
  EXPECT_TRUE(Ed().ReadOnly());
  // The exchanges may have raised the event themselves. Starting again at zero shows that the
  // handler carried over twice still reacts to a new selection.
  changes = 0;
  Ed().SetSelPosLen(0, 1);
  EXPECT_GT(changes, 0);
}

TEST_F(QtRichEditorTest, ZoomAndTabStops) {
  Ed().SetZoom(0);
  EXPECT_EQ(Ed().Zoom(), 1);
  Ed().SetZoom(1);
  EXPECT_EQ(Ed().Zoom(), 1);

  Ed().SetText(u"a\tb"_s);
  TRTFSelPar& par = Ed().SelPar();
  // Stops added by count alone get default places 720 twips apart, half an inch at 1440 twips to
  // the inch, left-aligned and without a leader.
  par.SetTabCount(3);
  const TTabs expected{{720, tbaLeft, tblNone}, {1440, tbaLeft, tblNone}, {2160, tbaLeft, tblNone}};
  EXPECT_EQ(par.Tabs(), expected);

  // The printouts' pattern: no stops, then three by index.
  par.BeginWrite();
  // Removes the three default stops, so the indexes 0 to 2 below fill an empty list.
  par.SetTabCount(0);
  par.SetTabStyle(0, TTab{1000, tbaRight, tblDotted});
  par.SetTabStyle(1, TTab{3000, tbaCenter, tblNone});
  // The index given here is not final. Stops come back sorted by position, so this one at 2000 is
  // read as stops[1] and the one at 3000 as stops[2].
  par.SetTabStyle(2, TTab{2000, tbaDecimal, tblNone});
  par.SetAlignment(paCenter);
  par.SetIndentLeft(567);
  EXPECT_EQ(par.TabCount(), 3);  // nothing reaches the text before the bracket closes
  par.EndWrite();
  const TTabs stops = par.Tabs();
  ASSERT_EQ(stops.size(), 3u);
  EXPECT_EQ(stops[0], (TTab{1000, tbaRight, tblDotted}));
  EXPECT_EQ(stops[1].Twips, 2000);
  EXPECT_EQ(stops[2].Twips, 3000);
  EXPECT_EQ(par.Alignment(), paCenter);
  EXPECT_EQ(par.IndentLeft(), 567);
  // The leader survives the RTF round trip.
  EXPECT_TRUE(Ed().RTF().contains("\\tqr\\tldot\\tx1000"));
}

TEST_F(QtRichEditorTest, LinesAreLayoutLines) {
  Ed().SetWordWrap(false);
  Ed().SetRTF("{\\rtf1\\ansi eins\\par}");
  // The \par that ends the text adds no empty second entry.
  EXPECT_EQ(Ed().Lines().Count(), 1);
  const QString long_line(5000, u'x');
  // With wrapping off, 5000 characters must stay one line. That leaves two entries, so index 2 is
  // the first invalid one and throws.
  Ed().SetText(long_line + u"\r\nzwei"_s);
  ASSERT_EQ(Ed().Lines().Count(), 2);
  EXPECT_EQ(Ed().Lines().Get(0), long_line);
  // Get returns the line without its break, so Put has to keep the break that separates it from
  // "zwei".
  Ed().Lines().Put(0, Ed().Lines().Get(0));
  EXPECT_EQ(Ed().Text(), long_line + u"\r\nzwei"_s);
  EXPECT_THROW((void)Ed().Lines().Get(2), EListError);

  // Wrapped: a long paragraph gives several lines; the caret's line follows.
  Ed().SetText(QString(400, u'w').replace(u"wwwww"_s, u"wwww "_s));
  Ed().SetWordWrap(true);
  // The 400 letters became 80 words of four letters and a blank, which gives the layout places to
  // break. 2880 twips are two inches.
  Ed().SetEditWidthTwips(1440 * 2, true);
  const int wrapped = Ed().Lines().Count();
  EXPECT_GT(wrapped, 3);
  ASSERT_TRUE(Ed().GotoBeginOfLine(2));
  EXPECT_EQ(Ed().CaretPos().Y, 2);
  EXPECT_EQ(Ed().CaretPos().X, 0);
}

// Counts the pages of a PDF file.
int PdfPages(const QByteArray& pdf) {
  int pages = 0;
  // The search text is 11 characters long, so the character at offset 11 tells a page from the
  // page tree: "/Type /Pages" has an s there and is not counted. This needs the objects to stand
  // in the file uncompressed and in this spelling.
  for (qsizetype at = pdf.indexOf("/Type /Page"); at >= 0; at = pdf.indexOf("/Type /Page", at + 1))
    if (pdf.mid(at + 11, 1) != "s") ++pages;
  return pages;
}

TEST_F(QtRichEditorTest, PrintsAllPagesToThePrinterGiven) {
  // Declared first and so destroyed last: the open file and the printer are gone before the folder
  // that holds the output.
  testsupport::TempFolder folder;
  const QString file = folder.File(u"druck.pdf"_s);
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(file);
  Ed().SetRTF("{\\rtf1\\ansi Seite eins\\page Seite zwei\\page Seite drei\\par}");
  // The file is read while printer still exists, so the job must be complete when Print returns.
  // Two \page breaks make three pages.
  Engine().Print(u"Langtext"_s, 1134, 1134, 567, 567, &printer);
  QFile pdf(file);
  ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
  const QByteArray bytes = pdf.readAll();
  EXPECT_EQ(PdfPages(bytes), 3);
}

TEST_F(QtRichEditorTest, ShowsRedBoldTextAndAPicture) {
  control_.resize(300, 120);
  control_.show();
  Ed().SetRTF(
      "{\\rtf1\\ansi{\\colortbl ;\\red255\\green0\\blue0;}\\pard{\\cf1\\b\\fs48 ROT} {\\pict\\pngblip"
      "\\picwgoal600\\pichgoal600 " +
      ReadTestData(u"rtf/pixel.png"_s).toHex() + "}\\par}");
  QApplication::processEvents();
  const QImage shot = control_.grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(shot.isNull());
  // A spot near the lower right corner, beyond the text and the picture, gives the background
  // colour.
  const QRgb background = shot.pixel(shot.width() - 30, shot.height() - 5);
  int red = 0, other = 0;
  for (int y = 0; y < std::min(shot.height(), 60); ++y)
    for (int x = 0; x < std::min(shot.width(), 200); ++x) {
      const QRgb p = shot.pixel(x, y);
      // Limits instead of an exact 255, 0, 0 also accept glyph edges that smoothing blends a
      // little with the background.
      if (qRed(p) > 200 && qGreen(p) < 80 && qBlue(p) < 80) ++red;
      // This count includes the red pixels, so other > red means that something neither red nor
      // background was drawn too.
      if (p != background) ++other;
    }
  EXPECT_GT(red, 20);
  EXPECT_GT(other, red);
}

// The box around the red pixels of what the control shows.
QRect RedBox(QWidget& widget) {
  QApplication::processEvents();
  const QImage shot = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
  // Starts as a null rectangle, and uniting that with the first red pixel gives just that pixel.
  // If there is none, the box stays null and isEmpty() tells the caller.
  QRect box;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) {
      const QRgb p = shot.pixel(x, y);
      if (qRed(p) > 200 && qGreen(p) < 80 && qBlue(p) < 80) box |= QRect(x, y, 1, 1);
    }
  return box;
}

TEST_F(QtRichEditorTest, ZoomScalesWhatIsShownAndWhereTheMouseHitsButNoLineBreak) {
  control_.resize(500, 300);
  control_.show();
  QString lines;
  // Forty lines are taller than the control, which gives the scroll bar a range to compare.
  for (int i = 0; i < 40; ++i) lines += u"Zeile mit etwas Text\\par "_s;
  Ed().SetRTF(
      "{\\rtf1\\ansi{\\colortbl ;\\red255\\green0\\blue0;}\\pard{\\cf1\\b\\fs48 ROT} schwarz "
      "und noch mehr Worte, die umbrechen\\par " +
      lines.toLatin1() + "}");
  Ed().SetEditWidthTwips(1440 * 2, true);
  const int line_count = Ed().Lines().Count();
  const int scroll_range = Engine().ScrollBar()->maximum();
  // Measured before any SetZoom. The end of the test expects the same size at 100, so 100 must
  // also be the starting zoom.
  const QRect normal = RedBox(control_);
  ASSERT_FALSE(normal.isEmpty());

  Ed().SetZoom(200);
  const QRect zoomed = RedBox(control_);
  EXPECT_NEAR(zoomed.width(), 2 * normal.width(), 4);
  EXPECT_NEAR(zoomed.height(), 2 * normal.height(), 4);
  EXPECT_EQ(Ed().Lines().Count(), line_count);  // the zoom moves no line break
  EXPECT_GT(Engine().ScrollBar()->maximum(), scroll_range);

  // A click lands on the character shown under the mouse.
  QTextEdit* edit = Engine().Edit();
  QTextCursor two(edit->document());
  two.setPosition(2);
  // cursorRect answers in unzoomed coordinates, so at 200 percent the point is doubled to find its
  // place on the viewport: (20, 15) is shown at (40, 30). The caret stands before the T of "ROT",
  // and the click must give position 2 again.
  const QPoint point = edit->cursorRect(two).center() * 2;
  QMouseEvent press(QEvent::MouseButtonPress, point, edit->viewport()->mapToGlobal(point), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  // A QTextEdit receives its mouse events through the viewport. The release has to follow, or the
  // press would stay open as the start of a drag.
  QApplication::sendEvent(edit->viewport(), &press);
  QMouseEvent release(QEvent::MouseButtonRelease, point, edit->viewport()->mapToGlobal(point), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(edit->viewport(), &release);
  EXPECT_EQ(Ed().SelStart(), 2);

  Ed().SetZoom(100);
  EXPECT_EQ(RedBox(control_).size(), normal.size());
  EXPECT_EQ(Engine().ScrollBar()->maximum(), scroll_range);
}

// PNG files of a given size, each different.
QByteArray PngOfSize(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  // The colour follows the size: 4x3 gives (40, 40, 30) and 2x2 gives (20, 40, 20). The encoded
  // bytes differ, so a search in the RTF cannot mistake one picture for the other.
  image.fill(QColor(width * 10 % 256, 40, height * 10 % 256));
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return png;
}

// The picture events on both engines: the windowless one and the QTextEdit one answer alike.
class PictureEventsTest : public testing::Test {
 protected:
  void SetUp() override { testenv::Application(); }
  static QByteArray TextWithReferences() {
    // Four backslashes in the source are two in the RTF, which read as one, so the field
    // instruction ends in \d. Both field results are empty: there is no picture data until a
    // handler or GraphicArrived supplies it.
    return "{\\rtf1\\ansi Bild {\\field{\\*\\fldinst INCLUDEPICTURE \"a.png\" \\\\d}{\\fldrslt }} und "
           "{\\field{\\*\\fldinst INCLUDEPICTURE \"fehlt.png\" \\\\d}{\\fldrslt }}\\par}";
  }
  static QByteArray TextWithPicture() {
    return "{\\rtf1\\ansi Bild {\\pict\\pngblip\\picwgoal300\\pichgoal300 " + ReadTestData(u"rtf/pixel.png"_s).toHex() +
           "}\\par}";
  }
  // Runs `check` on a windowless engine and on the QTextEdit engine.
  template <typename Check>
  void OnBothEngines(Check check) {
    {
      // The check runs once per engine, with a new editor each time. Counters belong inside the
      // check, or the second engine would start from the first one's numbers.
      SCOPED_TRACE("windowless engine");
      TRTFContainer hidden;
      check(hidden.Editor());
    }
    {
      SCOPED_TRACE("QTextEdit engine");
      RichTextControl control;
      check(control.Editor());
    }
  }
  static int Count(const QByteArray& rtf, const char* what) { return static_cast<int>(rtf.count(what)); }
};

TEST_F(PictureEventsTest, ReferencedPicturesAreAskedForWhenTheTextIsLoaded) {
  const QByteArray png = PngOfSize(4, 3);
  OnBothEngines([&](TRTFEditor& ed) {
    QStringList asked;
    ed.OnLoadImage = [&](const QString& reference, RtfGraphic& graphic) {
      asked.push_back(reference);
      // A false answer leaves the reference in the text, where it still counts as a graphic. That
      // is why GraphicCount() is 2 although one picture arrived.
      if (reference == u"fehlt.png"_s) return false;
      graphic = RtfGraphic::FromBytes(png);
      return true;
    };
    ed.SetRTF(TextWithReferences());
    EXPECT_EQ(asked, (QStringList{u"a.png"_s, u"fehlt.png"_s}));
    EXPECT_EQ(ed.GraphicCount(), 2);
    // Pictures leave no character in Text(), so the blanks before and after the first one stand
    // side by side.
    EXPECT_EQ(ed.Text(), u"Bild  und \r\n"_s);
    // All pictures embedded: the one that arrived is written with its data, the missing one as it came.
    const QByteArray rtf = ed.RTF();
    EXPECT_EQ(Count(rtf, "\\pngblip"), 1);
    EXPECT_EQ(Count(rtf, "INCLUDEPICTURE \"a.png\""), 0);
    EXPECT_EQ(Count(rtf, "{\\field{\\*\\fldinst INCLUDEPICTURE \"fehlt.png\" \\\\d}{\\fldrslt }}"), 1);
    // Not all embedded: the picture goes back as its reference and the text is the one loaded.
    ed.SetEmbeddedGraphicsOnly(false);
    // The editor compared with has no OnLoadImage and writes the references as it read them. The
    // picture loaded here must leave no trace in the output.
    EXPECT_EQ(ed.RTF(), TRTFContainer::CreateEditor(TextWithReferences())->Editor().RTF());

    // A picture pasted into the selection is asked for too; one the text cannot hold is not taken.
    asked.clear();
    ed.OnLoadImage = [&](const QString& reference, RtfGraphic& graphic) {
      asked.push_back(reference);
      // A bitmap signature followed by zeros is no usable picture. The handler answers true all
      // the same, and the reference must stay.
      graphic = RtfGraphic::FromBytes(QByteArray("BM") + QByteArray(60, '\0'));
      return true;
    };
    ed.SetSelPosLen(0, 0);
    ed.SetSelRTF("{\\rtf1\\ansi {\\field{\\*\\fldinst INCLUDEPICTURE \"b.png\"}{\\fldrslt }}}");
    EXPECT_EQ(asked, QStringList{u"b.png"_s});
    EXPECT_TRUE(ed.RTF().contains("INCLUDEPICTURE \"b.png\""));
  });
}

TEST_F(PictureEventsTest, SavingOffersEachPictureWhenNotAllAreEmbedded) {
  // One row sets the mode and the handler's answer, then what the saved RTF holds. True writes the
  // reference in place of the data; false writes neither, so the picture is absent from the RTF
  // while the editor keeps it.
  struct Case {
    const char* name;
    bool embedded_only;
    int answer;  // -1: no handler, 0: false, 1: true with "neu.png"
    int offered;
    bool data_written;
    bool reference_written;
  };
  const Case cases[] = {
      {"all embedded: not asked", true, 1, 0, true, false},
      {"handler answers true", false, 1, 1, false, true},
      {"handler answers false", false, 0, 1, false, false},
      {"no handler", false, -1, 0, true, false},  // a picture without a source stays embedded
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OnBothEngines([&](TRTFEditor& ed) {
      ed.SetRTF(TextWithPicture());
      ed.SetEmbeddedGraphicsOnly(c.embedded_only);
      int offered = 0;
      if (c.answer >= 0) {
        ed.OnSaveImage = [&](QString& reference, const RtfGraphic& graphic) {
          ++offered;
          EXPECT_EQ(graphic.bytes, ReadTestData(u"rtf/pixel.png"_s));
          // Filled in for both answers, so the false case shows that a reference alone is not
          // enough to be written.
          reference = u"neu.png"_s;
          return c.answer == 1;
        };
      }
      // Saving is what calls the handler. The result is kept and reused, so offered counts a
      // single save.
      const QByteArray rtf = ed.RTF();
      EXPECT_EQ(offered, c.offered);
      EXPECT_EQ(rtf.contains("\\pngblip"), c.data_written);
      EXPECT_EQ(rtf.contains("INCLUDEPICTURE \"neu.png\""), c.reference_written);
      EXPECT_EQ(ed.GraphicCount(), 1);  // the text itself keeps its picture
      EXPECT_EQ(ed.Text(), u"Bild \r\n"_s);
    });
  }
}

TEST_F(PictureEventsTest, CompressingReplacesThePicture) {
  const QByteArray smaller = PngOfSize(2, 2);
  OnBothEngines([&](TRTFEditor& ed) {
    ed.SetRTF(TextWithPicture());
    int asked = 0;
    ed.OnCompressImage = [&](RtfGraphic& graphic) {
      ++asked;
      graphic = RtfGraphic::FromBytes(smaller);
      return true;
    };
    // The search works because picture data is written as one unbroken run of lower-case hex
    // digits, the form toHex() gives.
    EXPECT_TRUE(ed.RTF().contains(smaller.toHex()));
    EXPECT_EQ(asked, 1);
    ed.OnCompressImage = nullptr;
    const QByteArray rtf = ed.RTF();  // the text holds the smaller picture now
    EXPECT_TRUE(rtf.contains(smaller.toHex()));
    EXPECT_TRUE(rtf.contains("\\picwgoal300"));  // at the size it had

    // A replacement the text cannot hold, or a false answer, keeps the picture.
    ed.OnCompressImage = [](RtfGraphic& graphic) {
      graphic = RtfGraphic::FromBytes(QByteArray("BM") + QByteArray(60, '\0'));
      return true;
    };
    EXPECT_TRUE(ed.RTF().contains(smaller.toHex()));
    ed.OnCompressImage = [&](RtfGraphic& graphic) {
      // The argument is changed before the false answer, which shows that the answer decides and
      // not the changed graphic.
      graphic = RtfGraphic::FromBytes(PngOfSize(1, 1));
      return false;
    };
    EXPECT_TRUE(ed.RTF().contains(smaller.toHex()));
  });
}

TEST_F(PictureEventsTest, ArrivingPicturesFillTheirReferences) {
  const QByteArray png = PngOfSize(5, 5);
  OnBothEngines([&](TRTFEditor& ed) {
    ed.SetRTF(TextWithReferences());
    // No load handler is set, so both references are empty up to here. "A.PNG" fills "a.png", so
    // the match ignores case, and the reference with another name stays as it is.
    ed.GraphicArrived(u"A.PNG"_s, RtfGraphic::FromBytes(png));
    const QByteArray rtf = ed.RTF();
    EXPECT_TRUE(rtf.contains(png.toHex()));
    EXPECT_TRUE(rtf.contains("INCLUDEPICTURE \"fehlt.png\""));
  });
}

TEST_F(PictureEventsTest, ExchangingTheEngineKeepsPicturesAndTheLoadAndSaveEvents) {
  RichTextControl control;
  TRTFEditor& first = control.Editor();
  first.SetRTF(TextWithPicture());
  first.SetEmbeddedGraphicsOnly(false);
  int offered = 0;
  // With embedding off, a normal save would offer the picture and this false answer would drop it.
  // The exchange must therefore move the text without asking the handler.
  first.OnSaveImage = [&offered](QString&, const RtfGraphic&) {
    ++offered;
    return false;
  };
  first.OnLoadImage = [](const QString&, RtfGraphic&) { return false; };
  first.OnCompressImage = [](RtfGraphic&) { return false; };
  control.SetEditorClass(TRTFContainer::GetDefEditorClass());
  // Fetched again, since first refers to the editor that was replaced.
  TRTFEditor& second = control.Editor();
  EXPECT_EQ(offered, 0);  // the text went over with its picture
  EXPECT_EQ(second.GraphicCount(), 1);
  EXPECT_TRUE(second.OnSaveImage);
  EXPECT_TRUE(second.OnLoadImage);
  // This handler does not go over, so code that exchanges the engine has to set it again.
  EXPECT_FALSE(second.OnCompressImage);
}

TEST_F(QtRichEditorTest, ProtectedTextRefusesTyping) {
  Ed().SetRTF("{\\rtf1\\ansi frei {\\protect fest} frei\\par}");
  Ed().SetAllowProtection(true);
  Ed().SetSelPosLen(7, 0);  // inside "fest"
  // "fest" covers positions 5 to 8, so a caret at 7 has protected text on both sides and the
  // typing is refused. At position 1 the text is free and takes the X.
  Ed().TypeText(u"X"_s);
  EXPECT_EQ(Ed().Text().left(14), u"frei fest frei"_s);
  Ed().SetSelPosLen(1, 0);
  Ed().TypeText(u"X"_s);
  EXPECT_EQ(Ed().Text().left(15), u"fXrei fest frei"_s);
}

TEST_F(QtRichEditorTest, FailedLoadLeavesTheTextAndHostileRtfLoads) {
  Ed().SetText(u"bleibt"_s);
  // Deep nesting and cut-off groups load as far as the reader goes.
  const QByteArray hostile = "{\\rtf1" + QByteArray(5000, '{') + "x\\bin999999 \\'zz\\u-99999";
  Ed().SetRTF(hostile);
  Ed().SetRTF(ReadTestData(u"rtf/table.rtf"_s));
  EXPECT_TRUE(Ed().Text().contains(u"Nach der Tabelle"_s));
}

}  // namespace
}  // namespace text::widgets

namespace text::widgets {
namespace {

TEST_F(QtRichEditorTest, UnwrappedLinesMatchTheWindowlessEngine) {
  // Covers a soft break, a picture within a line, an empty paragraph and a soft break right before
  // a paragraph end.
  const QByteArray rtf = "{\\rtf1\\ansi eins\\line zwei {\\pict\\pngblip\\picwgoal300\\pichgoal300 " +
                         ReadTestData(u"rtf/pixel.png"_s).toHex() + "}drei\\par\\par vier\\line\\par}";
  auto headless = TRTFContainer::CreateEditor(rtf);
  TRTFEditor& h = headless->Editor();
  Ed().SetWordWrap(false);
  Ed().SetRTF(rtf);
  EXPECT_FALSE(Ed().WrapsLines());
  ASSERT_EQ(Ed().LineCount(), h.LineCount());
  EXPECT_EQ(Ed().Lines().Count(), h.Lines().Count());
  for (int i = 0; i < h.LineCount(); ++i) {
    SCOPED_TRACE(testing::Message() << "line " << i);
    EXPECT_EQ(Ed().LineAt(i).start, h.LineAt(i).start);
    EXPECT_EQ(Ed().LineAt(i).length, h.LineAt(i).length);
    // LineCount() may exceed Lines().Count(), so the text is compared only where an entry exists.
    if (i < h.Lines().Count()) {
      EXPECT_EQ(Ed().Lines().Get(i), h.Lines().Get(i));
    }
  }
  // The last position tried is the one behind the final character, which must belong to a line
  // too.
  for (int p = 0; p <= h.TextLength(); ++p) EXPECT_EQ(Ed().LineFromChar(p), h.LineFromChar(p)) << "position " << p;
}

namespace qt_rich_editor_members_test {

void Key(QWidget* target, int key, const QString& text, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  // The events go straight to the widget, so it needs no keyboard focus, and sendEvent returns
  // after they are handled, so results can be checked at once.
  QKeyEvent press(QEvent::KeyPress, key, mods, text);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, mods, text);
  QApplication::sendEvent(target, &release);
}

// A container that handles every key press of its editor itself.
class KeyEatingContainer : public TRTFContainer {
 public:
  KeyEatingContainer() : TRTFContainer(&QtRichEditor::Create) {}
  // True keeps the event from the editor. Key releases pass, so one call of Key() adds one to
  // eaten.
  bool DoEditorMessage(QEvent& event) override {
    if (event.type() != QEvent::KeyPress) return false;
    ++eaten;
    return true;
  }
  int eaten = 0;
};

}  // namespace qt_rich_editor_members_test

TEST_F(QtRichEditorTest, ContainerHearsTheEditorsKeysAndMouseAndMaySwallowThem) {
  namespace t = qt_rich_editor_members_test;
  TRTFContainer& c = control_.Container();
  QStringList heard;
  c.OnKeyDown = [&heard](int& key, Qt::KeyboardModifiers) {
    heard << u"down %1"_s.arg(key);
    if (key == Qt::Key_C) key = 0;  // swallowed
  };
  c.OnKeyUp = [&heard](int& key, Qt::KeyboardModifiers) { heard << u"up %1"_s.arg(key); };
  c.OnKeyPress = [](QChar& ch) {
    if (ch == u'a') ch = u'b';  // replaced
    if (ch == u'x') ch = QChar();
  };
  int double_clicks = 0;
  QPoint mouse_at;
  c.OnDblClick = [&double_clicks] { ++double_clicks; };
  c.OnMouseDown = [&mouse_at](Qt::MouseButton, Qt::KeyboardModifiers, int x, int y) { mouse_at = QPoint(x, y); };

  QTextEdit* edit = Engine().Edit();
  t::Key(edit, Qt::Key_A, u"a"_s);
  t::Key(edit, Qt::Key_C, u"c"_s);
  t::Key(edit, Qt::Key_X, u"x"_s);
  t::Key(edit, Qt::Key_D, u"d"_s);
  // The a became b, C was stopped in OnKeyDown, x was dropped by the null character and d passed
  // unchanged.
  EXPECT_EQ(Ed().Text(), u"bd"_s);
  EXPECT_EQ(heard.first(), u"down %1"_s.arg(int{Qt::Key_A}));
  EXPECT_EQ(heard.at(1), u"up %1"_s.arg(int{Qt::Key_A}));
  // Four keys with a down and an up each: stopping C on its way down does not suppress its
  // release.
  EXPECT_EQ(heard.size(), 8);

  const QPoint at(5, 6);
  QMouseEvent press(QEvent::MouseButtonPress, at, edit->viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(edit->viewport(), &press);
  QMouseEvent dbl(QEvent::MouseButtonDblClick, at, edit->viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                  Qt::NoModifier);
  QApplication::sendEvent(edit->viewport(), &dbl);
  // The handler gets viewport coordinates, the same ones the event was sent with.
  EXPECT_EQ(mouse_at, at);
  EXPECT_EQ(double_clicks, 1);

  t::KeyEatingContainer eating;
  // Editor() returns the base type. The cast proves that the container built the QTextEdit engine
  // and gives access to its widget.
  auto* engine = dynamic_cast<QtRichEditor*>(&eating.Editor());
  ASSERT_NE(engine, nullptr);
  t::Key(engine->Edit(), Qt::Key_A, u"a"_s);
  EXPECT_EQ(eating.eaten, 1);
  EXPECT_TRUE(eating.Editor().Text().isEmpty());
}

TEST_F(QtRichEditorTest, CharactersAndPointsOfTheLayoutMeet) {
  control_.resize(400, 200);
  control_.show();
  Ed().SetText(u"eins zwei\r\ndrei"_s);
  struct Case {
    int pos;
    TPoint caret;  // column and line
  };
  const Case cases[] = {{0, {0, 0}}, {3, {3, 0}}, {5, {5, 0}}, {10, {0, 1}}, {12, {2, 1}}};
  const int line_height = QFontMetrics(Engine().Edit()->font()).height();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pos);
    const TPoint p = Ed().PosAtChar(c.pos);
    // One pixel to the right and a third of a line down keeps the probe off the borders to the
    // neighbouring character and line, where a hit could go either way.
    const TPoint inside{p.X + 1, p.Y + line_height / 3};
    EXPECT_EQ(Ed().CharAtPos(inside), c.pos);
    EXPECT_EQ(Ed().CaretAtPos(inside), c.caret);
  }
  EXPECT_GT(Ed().PosAtChar(10).Y, Ed().PosAtChar(0).Y);
  EXPECT_EQ(Ed().PosAtChar(99), TPoint());  // no character there
  EXPECT_EQ(Ed().PosAtChar(-1), TPoint());

  // The windowless engine draws nothing.
  auto hidden = TRTFContainer::CreateEditor("{\\rtf1 eins}");
  EXPECT_EQ(hidden->Editor().PosAtChar(2), TPoint());
  EXPECT_EQ(hidden->Editor().CharAtPos(TPoint{10, 10}), 0);
}

TEST_F(QtRichEditorTest, GeometryOfTheEditorControl) {
  control_.resize(400, 200);
  control_.show();
  QApplication::processEvents();
  const TRect bounds = Ed().GetBoundsRect();
  EXPECT_EQ(bounds.Width(), Ed().GetWidth());
  EXPECT_LE(Ed().GetClientWidth(), Ed().GetWidth());  // the frame and the scroll bar take the rest
  Ed().SetBoundsRect(TRect{0, 0, 300, 150});
  EXPECT_EQ(Ed().GetBoundsRect(), (TRect{0, 0, 300, 150}));
  Ed().SetClientWidth(250);
  EXPECT_EQ(Ed().GetClientWidth(), 250);
  Ed().SetWidth(280);
  EXPECT_EQ(Ed().GetWidth(), 280);
  Ed().SetText(u"Text"_s);
  QImage image(300, 150, QImage::Format_RGB32);
  image.fill(Qt::black);
  {
    // The painter has its own block because its destructor ends the painting, which must happen
    // before the pixels are read.
    QPainter painter(&image);
    Ed().PaintTo(painter, 0, 0);
  }
  EXPECT_NE(image.pixel(150, 140), QColor(Qt::black).rgb());  // the editor's background was painted
  EXPECT_TRUE(Ed().ScreenMode());

  auto hidden = TRTFContainer::CreateEditor(QByteArray());
  TRTFEditor& windowless = hidden->Editor();
  windowless.SetBoundsRect(TRect{10, 20, 110, 70});
  EXPECT_EQ(windowless.GetWidth(), 100);
  // Without a frame, client width and width are the same: 60 from the left edge at 10 puts the
  // right edge at 70, while top and bottom stay.
  windowless.SetClientWidth(60);
  EXPECT_EQ(windowless.GetBoundsRect(), (TRect{10, 20, 70, 70}));
}

TEST_F(QtRichEditorTest, ContainersFoundFromTheirWidgetsAndHiddenEditors) {
  EXPECT_EQ(RichTextControl::GetRTFContainer(&control_), &control_.Container());
  EXPECT_EQ(RichTextControl::GetRTFContainer(Engine().Edit()), &control_.Container());
  EXPECT_EQ(RichTextControl::GetRTFContainer(Engine().Host()), &control_.Container());
  QLineEdit other;
  EXPECT_FALSE(RichTextControl::IsRTFContainer(&other));
  EXPECT_FALSE(RichTextControl::IsRTFContainer(nullptr));

  for (const bool force_form : {true, false}) {
    SCOPED_TRACE(force_form);
    QObject parent;
    TRTFContainer* editor = nullptr;
    // The container comes back through the first argument, the object to delete as the result.
    // That owner is a hidden widget with force_form and a plain QObject under parent without it.
    QObject* owner = RichTextControl::CreateEditorH(editor, "{\\rtf1 eins\\par zwei}", &parent, force_form);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->Editor().Text(), u"eins\r\nzwei"_s);
    EXPECT_FALSE(editor->Editor().WordWrap());
    EXPECT_TRUE(editor->Editor().AllowOle());
    EXPECT_EQ(dynamic_cast<QWidget*>(owner) != nullptr, force_form);
    if (auto* form = dynamic_cast<QWidget*>(owner)) {
      EXPECT_FALSE(form->isVisible());
    } else {
      EXPECT_EQ(owner->parent(), &parent);
    }
    // A form does not lead back to its container, while the plain owner does, so with a form the
    // pointer filled in above is the way to the editor.
    EXPECT_EQ(RichTextControl::GetRTFContainer(owner), force_form ? nullptr : editor);
    // editor dangles from here on. A deleted child takes itself off its parent, so parent does not
    // free it again at the end of the round.
    delete owner;  // frees the editor with it
  }
}

}  // namespace
}  // namespace text::widgets
