// The printouts as other programs read them: the fixture's four lists converted to PDF by the
// office suite's word processor, their text read back. Skipped, naming the package, where the
// programs are missing. PNGs of each list's first and summary page stay beside the test program in
// "printout-pages" for a person to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

#include "foundation/DateTime.h"
#include "foundation/Stream.h"
#include "output/RUZU.Proj.BQ.Dev.RTF.Long.h"
#include "output/RUZU.Proj.BQ.Dev.RTF.Short.h"
#include "output/tests/PrintFixture.h"
#include "output/tests/ProportionalMeasurer.h"
#include "output/tests/TenderPrintout.h"
#include "output/tests/WordProcessor.h"
#include "testsupport/TestSupport.h"
#include "text/Utils.RTF.XHTML.h"
#include "text/Utils.XML.h"

namespace {

using wordprocessor::RunProgram;

class OtherProgramsTest : public PrintFixture {
 protected:
  template <class Device>
  QString Write(const QString& file, bool blank) {
    Device device(&Project());
    BidderMode(device);
    device.Summary = true;
    device.SignLine = true;
    device.WriteText2 = true;
    device.Blank = blank;
    device.SetFileName(folder_.File(file));
    device.WriteBQ(*root_);
    return folder_.File(file);
  }

  printtest::ProportionalMeasurer measurer_;
  testsupport::TempFolder folder_;
};

TEST_F(OtherProgramsTest, WordProcessorReadsEveryList) {
  const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
  if (soffice.isEmpty()) GTEST_SKIP() << "soffice is missing (package libreoffice-writer-nogui)";
  const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
  const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
  if (pdftotext.isEmpty() || pdftoppm.isEmpty()) GTEST_SKIP() << "pdftotext is missing (package poppler-utils)";

  struct List {
    QString name;
    bool blank;
  };
  const List lists[] = {{QStringLiteral("lang"), false},
                        {QStringLiteral("lang-blanko"), true},
                        {QStringLiteral("kurz"), false},
                        {QStringLiteral("kurz-blanko"), true}};
  QStringList files;
  files << Write<TBQRTFDevice>(QStringLiteral("lang.rtf"), false)
        << Write<TBQRTFDevice>(QStringLiteral("lang-blanko.rtf"), true)
        << Write<TBQRTFShortDevice>(QStringLiteral("kurz.rtf"), false)
        << Write<TBQRTFShortDevice>(QStringLiteral("kurz-blanko.rtf"), true);
  // A profile of its own, so a running office or the user's settings play no part.
  const QString profile = QUrl::fromLocalFile(folder_.File(QStringLiteral("profile"))).toString();
  QStringList args{QStringLiteral("-env:UserInstallation=") + profile,
                   QStringLiteral("--headless"),
                   QStringLiteral("--convert-to"),
                   QStringLiteral("pdf"),
                   QStringLiteral("--outdir"),
                   folder_.File(QStringLiteral("pdf"))};
  args << files;
  RunProgram(soffice, args, 240000);

  const QString pages = QCoreApplication::applicationDirPath() + QStringLiteral("/printout-pages");
  QDir().mkpath(pages);
  for (const List& list : lists) {
    SCOPED_TRACE(list.name.toStdString());
    const QString pdf = folder_.File(QStringLiteral("pdf/") + list.name + QStringLiteral(".pdf"));
    ASSERT_TRUE(QFileInfo::exists(pdf));
    const QString text =
        QString::fromUtf8(RunProgram(pdftotext, {QStringLiteral("-layout"), pdf, QStringLiteral("-")}, 60000));
    EXPECT_TRUE(text.contains(QStringLiteral("Gesamt brutto")));
    EXPECT_TRUE(text.contains(QStringLiteral("Ort/Datum/Stempel/rechtsverbindliche Unterschrift")));
    if (!list.blank) {
      EXPECT_TRUE(text.contains(QStringLiteral("12.402,78")));
    }
    // The first page and the page of the totals.
    const QStringList page_texts = text.split(u'\f');
    int summary_page = 1;
    for (int i = 0; i < page_texts.size(); ++i)
      if (page_texts[i].contains(QStringLiteral("Gesamt brutto"))) summary_page = i + 1;
    // The summary is a section of its own: it starts a page whose header (a second section's) says so.
    const QString summary = page_texts.value(summary_page - 1);
    EXPECT_TRUE(summary.contains(QStringLiteral("Zusammenfassung"))) << summary.toStdString();
    EXPECT_FALSE(summary.contains(QStringLiteral("Pos.Nr."))) << summary.toStdString();
    for (const int page : {1, summary_page}) {
      RunProgram(pdftoppm,
                 {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"), QStringLiteral("-singlefile"),
                  QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"), QString::number(page), pdf,
                  pages + u'/' + list.name + QStringLiteral("-page") + QString::number(page)},
                 60000);
    }
  }
}

// ---- Texts in their column ---------------------------------------------------------------------

// A tender whose long texts bring large indents of their own, as real tenders do: RTF texts with
// left and right indents of several centimetres and a hanging first line, and texts converted from
// XHTML paragraphs with CSS margins and text-indent. Each paragraph ends in "Absatzende." so that the
// text's last lines are told from the others. RUZU_TEXT_COLUMN_ITEMS sets the number of positions
// (default 60; the long-tender figure is taken with 2000).
class TextColumnTest : public OtherProgramsTest {
 protected:
  static const QStringList& Vocabulary() {
    static const QStringList words =
        QStringLiteral(
            "Beton Schalung Bewehrung liefern einbauen Oberflaeche Fuge Abdichtung Stahl "
            "Mauerwerk Putz Estrich Daemmung gemaess DIN Ausfuehrung einschl. Nebenarbeit "
            "Gefaelle Wand Decke Fundament C25/30 Herstellen Anschluesse vollflaechig Lage "
            "Schicht Kantenschutz Verguss nach Angabe")
            .split(u' ');
    return words;
  }
  static QString Words(std::mt19937& random, int count) {
    QStringList out;
    for (int i = 0; i < count; ++i) out << Vocabulary()[static_cast<qsizetype>(random() % Vocabulary().size())];
    return out.join(u' ');
  }
  static QByteArray RtfText(const QString& cap, const QStringList& paragraphs) {
    QByteArray rtf =
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\pard\\plain\\f0\\fs20 " + cap.toLatin1() + "\\par\r\n";
    for (const QString& paragraph : paragraphs) {
      // 8 cm left, 6 cm right, the first line hanging 2 cm: nothing of a 98 mm column would be left.
      rtf += "\\pard\\li4535\\ri3402\\fi-1134\\f0\\fs20 " + paragraph.toLatin1() + " Absatzende.\\par\r\n";
    }
    return rtf + "}";
  }
  static QByteArray XhtmlText(const QString& cap, const QStringList& paragraphs) {
    QString xhtml = QStringLiteral("<Text><p>") + cap + QStringLiteral("</p>");
    for (const QString& paragraph : paragraphs) {
      xhtml += QStringLiteral("<p style=\"margin-left:7cm;margin-right:5cm;text-indent:1.5cm\"><span>") + paragraph +
               QStringLiteral(" Absatzende.</span></p>");
    }
    xhtml += QStringLiteral("</Text>");
    XmlDocument doc;
    EXPECT_TRUE(doc.LoadFromText(xhtml).ok);
    TXHTMLconv conv;
    conv.SetMixed(true);
    conv.SetSourceNode(doc.DocumentElement());
    return conv.RTF().toLatin1();
  }

  void AddLongTexts(int count) {
    std::mt19937 random(4711);
    TBQItem* section = Section(root_, "04", "Lange Texte");
    TBQItem* pre = Child(section, ikPreRemark);
    pre->FCap().SetAsString(QStringLiteral("Vorbemerkung zu den Texten"));
    pre->FText().SetAsAnsiString(
        RtfText(QStringLiteral("Vorbemerkung zu den Texten"), {Words(random, 120), Words(random, 90)}));
    pre->Post();
    for (int i = 1; i <= count; ++i) {
      const QString no = QStringLiteral("04.%1").arg(i * 10, 4, 10, QChar(u'0'));
      const QString cap = QStringLiteral("Position %1 %2").arg(i).arg(Words(random, 3));
      TBQItem* item = Position(section, no.toLatin1().constData(), cap.toLatin1().constData(), 10, "m2", "12.5");
      const QStringList paragraphs{Words(random, 40 + static_cast<int>(random() % 60)),
                                   Words(random, 20 + static_cast<int>(random() % 40))};
      item->FText().SetAsAnsiString(i % 2 ? RtfText(cap, paragraphs) : XhtmlText(cap, paragraphs));
      item->Post();
      if (TBQCalcData* cd = item->GetCalcData(TBQItem::ckEstimate)) Bid(item)->Assign(cd);
    }
  }
};

TEST_F(TextColumnTest, LongTextsWithLargeIndentsReadLikeAWordProcessorsPages) {
  const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
  if (soffice.isEmpty()) GTEST_SKIP() << "soffice is missing (package libreoffice-writer-nogui)";
  const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
  if (pdftotext.isEmpty()) GTEST_SKIP() << "pdftotext is missing (package poppler-utils)";
  const int count = std::max(1, qEnvironmentVariableIntValue("RUZU_TEXT_COLUMN_ITEMS"));
  AddLongTexts(qEnvironmentVariableIsSet("RUZU_TEXT_COLUMN_ITEMS") ? count : 60);
  const QString rtf = Write<TBQRTFDevice>(QStringLiteral("texte.rtf"), false);
  const QString profile = QUrl::fromLocalFile(folder_.File(QStringLiteral("profile"))).toString();
  RunProgram(
      soffice,
      {QStringLiteral("-env:UserInstallation=") + profile, QStringLiteral("--headless"), QStringLiteral("--convert-to"),
       QStringLiteral("pdf"), QStringLiteral("--outdir"), folder_.File(QStringLiteral("pdf")), rtf},
      1800000);
  const QString pdf = folder_.File(QStringLiteral("pdf/texte.pdf"));
  ASSERT_TRUE(QFileInfo::exists(pdf));
  const QString text = QString::fromUtf8(RunProgram(pdftotext, {pdf, QStringLiteral("-")}, 600000));

  // The pages of section 04 that hold its long texts (not the summary's).
  int pages = 0;
  qsizetype words = 0;
  QStringList single_word_lines;
  for (const QString& page : text.split(u'\f')) {
    if (!page.contains(QStringLiteral("Absatzende.")) || page.contains(QStringLiteral("Gesamt brutto"))) continue;
    ++pages;
    const QStringList lines = page.split(u'\n');
    for (const QString& line : lines) {
      const QStringList tokens = line.simplified().split(u' ', Qt::SkipEmptyParts);
      words += tokens.size();
      // A line of one word of a paragraph is only the paragraph's last line.
      if (tokens.size() == 1 && Vocabulary().contains(tokens[0])) single_word_lines << line;
    }
  }
  ASSERT_GT(pages, 0);
  const double per_page = static_cast<double>(words) / pages;
  RecordProperty("words_per_text_page", QString::number(per_page, 'f', 1).toStdString());
  RecordProperty("text_pages", pages);
  std::printf("text pages: %d, words per text page: %.1f\n", pages, per_page);
  EXPECT_GE(per_page, 150.0);
  EXPECT_TRUE(single_word_lines.isEmpty())
      << single_word_lines.size() << " lines of one word, the first: " << single_word_lines.value(0).toStdString();
}

// ---- Lines ended by tabs -----------------------------------------------------------------------

// The tender of printout-tabbed-lines-3.3.X83: remarks whose paragraphs have a right indent of
// 228 pt and lines ended by tabs, a cover whose addresses go on to the next line by tabs.
class TabbedLinesTest : public TenderPrintout {
 protected:
  // The printout converted to PDF by the word processor; empty when a program is missing.
  QString Pdf() {
    soffice_ = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    pdftotext_ = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (soffice_.isEmpty() || pdftotext_.isEmpty()) return {};
    TBQItem* bq = Read(QStringLiteral("gaebxml/printout-tabbed-lines-3.3.X83"));
    if (bq == nullptr) return {};
    const QString rtf = folder_.Write(QStringLiteral("tabbed.rtf"), LongList(*bq));
    const QString profile = QUrl::fromLocalFile(folder_.File(QStringLiteral("profile"))).toString();
    RunProgram(soffice_,
               {QStringLiteral("-env:UserInstallation=") + profile, QStringLiteral("--headless"),
                QStringLiteral("--convert-to"), QStringLiteral("pdf"), QStringLiteral("--outdir"),
                folder_.File(QStringLiteral("pdf")), rtf},
               240000);
    return folder_.File(QStringLiteral("pdf/tabbed.pdf"));
  }

  QString soffice_;
  QString pdftotext_;
};

// Found in the long lists of two tenders laid out that way (see PrintedTender_test): in the word
// processor as in the preview, each line ends where the tender's author ended it, without gaps
// inside words or sentences, and every line of an address starts at the same stop. Prints the pages
// and words per page of the list for the record.
TEST_F(TabbedLinesTest, TheWordProcessorEndsTheLinesWhereTheTenderDoes) {
  const QString pdf = Pdf();
  if (soffice_.isEmpty()) GTEST_SKIP() << "soffice is missing (package libreoffice-writer-nogui)";
  if (pdftotext_.isEmpty()) GTEST_SKIP() << "pdftotext is missing (package poppler-utils)";
  ASSERT_TRUE(QFileInfo::exists(pdf));
  const QString text =
      QString::fromUtf8(RunProgram(pdftotext_, {QStringLiteral("-layout"), pdf, QStringLiteral("-")}, 60000));
  for (const QString& gap : {QStringLiteral("zuständi +gen"), QStringLiteral("grau in +Betonbettung")}) {
    SCOPED_TRACE(gap.toStdString());
    EXPECT_FALSE(text.contains(QRegularExpression(gap)));
  }
  EXPECT_EQ(text.count(QRegularExpression(QStringLiteral("des zuständi\\n *gen EVU`s"))), 6);
  EXPECT_EQ(text.count(QRegularExpression(QStringLiteral("Farbe grau in\\n *Betonbettung"))), 6);

  // Where each word starts, in reading order.
  const QString boxes =
      QString::fromUtf8(RunProgram(pdftotext_, {QStringLiteral("-bbox"), pdf, QStringLiteral("-")}, 60000));
  QStringList words;
  std::vector<double> left;
  const QRegularExpression word(QStringLiteral("<word xMin=\"([0-9.]+)\"[^>]*>([^<]*)</word>"));
  for (auto it = word.globalMatch(boxes); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    left.push_back(m.captured(1).toDouble());
    words << m.captured(2);
  }
  for (const QStringList& address :
       {QStringList{QStringLiteral("Bauhof"), QStringLiteral("Am"), QStringLiteral("12345")},
        QStringList{QStringLiteral("Stadt"), QStringLiteral("Marktplatz"), QStringLiteral("12345")}}) {
    SCOPED_TRACE(address.join(u' ').toStdString());
    const qsizetype name = words.indexOf(address[0]);
    const qsizetype street = words.indexOf(address[1], name);
    const qsizetype town = words.indexOf(address[2], street);
    ASSERT_TRUE(name >= 0 && street > name && town > street);
    EXPECT_NEAR(left[static_cast<size_t>(street)], left[static_cast<size_t>(name)], 1);  // points
    EXPECT_NEAR(left[static_cast<size_t>(town)], left[static_cast<size_t>(name)], 1);
  }

  const QStringList pages = text.split(u'\f', Qt::SkipEmptyParts);
  int text_pages = 0;
  qsizetype text_words = 0;
  for (const QString& page : pages) {
    if (!page.contains(QStringLiteral("Netzanschluss"))) continue;
    ++text_pages;
    text_words += page.simplified().split(u' ', Qt::SkipEmptyParts).size();
  }
  ASSERT_GT(text_pages, 0);
  const double per_page = static_cast<double>(text_words) / text_pages;
  RecordProperty("pages", static_cast<int>(pages.size()));
  RecordProperty("text_pages", text_pages);
  RecordProperty("words_per_text_page", QString::number(per_page, 'f', 1).toStdString());
  std::printf("pages: %d, text pages: %d, words per text page: %.1f\n", static_cast<int>(pages.size()), text_pages,
              per_page);
}

}  // namespace
