// The printouts as other programs read them: the fixture's four lists converted to PDF by the
// office suite's word processor, their text read back. Skipped, naming the package, where the
// programs are missing. PNGs of each list's first and summary page stay beside the test program in
// "printout-pages" for a person to look at.
#include <gtest/gtest.h>

#include <algorithm>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include "foundation/DateTime.h"
#include "foundation/Stream.h"
#include "output/RUZU.Proj.BQ.Dev.RTF.Long.h"
#include "output/RUZU.Proj.BQ.Dev.RTF.Short.h"
#include "output/tests/PrintFixture.h"
#include "testsupport/TestSupport.h"

namespace {

// Runs a program with its argument vector (never a shell); the standard output, empty on failure.
QByteArray RunProgram(const QString& program, const QStringList& args, int timeout_ms) {
  QProcess process;
  process.setProgram(program);
  process.setArguments(args);
  process.setProcessChannelMode(QProcess::SeparateChannels);
  process.start();
  if (!process.waitForFinished(timeout_ms)) {
    process.kill();
    process.waitForFinished(5000);
    ADD_FAILURE() << program.toStdString() << " did not finish in time";
    return {};
  }
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    ADD_FAILURE() << program.toStdString() << " failed: " << process.readAllStandardError().toStdString();
    return {};
  }
  return process.readAllStandardOutput();
}

// Text measured as a proportional font roughly would be, so that columns and label cells get widths.
class FakeMeasurer final : public RtfTextMeasurer {
 public:
  Result Measure(const QStringList& texts, const QString&, TFontStyles style, int size) override {
    qsizetype longest = 0;
    for (const QString& text : texts) longest = std::max(longest, text.size());
    const double em = size * 96.0 / 72.0;  // pixels at 96 dpi
    Result result;
    result.width = static_cast<int32_t>(longest * em * ((style & fsBold) ? 0.6 : 0.55));
    result.height = static_cast<int32_t>(em * 1.15);
    return result;
  }
};

class OtherProgramsTest : public PrintFixture {
 protected:
  OtherProgramsTest() { SetRtfTextMeasurer(&measurer_); }
  ~OtherProgramsTest() override { SetRtfTextMeasurer(nullptr); }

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

  FakeMeasurer measurer_;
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
    // The long list titles its summary page in the body; the short list in the summary section's page
    // header, which this word processor does not take over from a second section.
    if (list.name.startsWith(QStringLiteral("lang"))) {
      EXPECT_TRUE(text.contains(QStringLiteral("Zusammenfassung")));
    }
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
    for (const int page : {1, summary_page}) {
      RunProgram(pdftoppm,
                 {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"), QStringLiteral("-singlefile"),
                  QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"), QString::number(page), pdf,
                  pages + u'/' + list.name + QStringLiteral("-page") + QString::number(page)},
                 60000);
    }
  }
}

}  // namespace
