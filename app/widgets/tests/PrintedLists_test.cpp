// The print forms on a real project: the tender opened by the controller, its lists printed by the
// printout devices and shown, stored or written through the forms.
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include "app/UGlobals.h"
#include "app/UProject.h"
#include "app/tests/FakeOpener.h"
#include "app/tests/FolderSettings.h"
#include "app/widgets/PrintForms.h"
#include "app/widgets/tests/MainTestApp.h"
#include "foundation/DateTime.h"
#include "foundation/Stream.h"
#include "foundation/Utils.FileTools.h"
#include "output/widgets/UExpToWP.h"
#include "output/widgets/UPreview.h"
#include "output/widgets/UWPEditOpts.h"
#include "testsupport/TestSupport.h"
#include "text/widgets/NRichEd.h"

namespace printedlists_test {

using namespace Qt::StringLiterals;
using namespace output::widgets;

// Verbs: Open reads the tender; PrintedPages prints a list into the preview's layout; Opened lists
// what the fake desktop opener was started with.
class PrintedListsTest : public ::testing::Test {
 protected:
  PrintedListsTest() {
    MainTestApp();
    apptest::UseFolderSettings(tmp_);
    SetNowHook([] { return EncodeDate(2025, 12, 14); });
    project_ = std::make_unique<TDProject>();
    project_->Load(tmp_.Write(u"Halle.X83"_s, testsupport::ReadTestData(u"project/tender-3.3.X83"_s)));
    controller_ = app::widgets::ProjectPrintController(*project_);
  }
  ~PrintedListsTest() override {
    controller_.reset();
    project_.reset();
    SetNowHook(nullptr);
    SetSettingsLocation(ProgramSettingsLocation());
    FinalizeSettings();
  }
  QStringList Opened(int expected) const { return opener_.Opened(expected); }

  testsupport::TempFolder tmp_;
  apptest::FakeOpener opener_{tmp_};
  std::unique_ptr<TDProject> project_;
  std::unique_ptr<PrintController> controller_;
};

TEST_F(PrintedListsTest, PricedListsArePagedAsThePrintoutsAsk) {
  // The tender has two titles. The long list starts the second title on a new page (it follows a
  // position), the short list runs on; both end with the summary on a page of its own.
  struct Case {
    uint8_t opts;
    int row;
    int pages;
  };
  const Case cases[] = {{kPoGraphics | kPoShortExtended, 2, 3}, {kPoShort | kPoShortExtended, 3, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.opts));
    TwnExpToWP dialog(*controller_);
    dialog.lbExpKind->setCurrentRow(c.row);
    TwnPreview preview;
    dialog.ShowPreview = [&](Stream& stream) { preview.LoadFromStream(stream); };
    dialog.btnContinue->click();
    EXPECT_EQ(preview.findChild<QLabel*>(u"lbPageCount"_s)->text(), u"von %1"_s.arg(c.pages));
    EXPECT_EQ(dialog.GetPrintOpts(), c.opts);
    ASSERT_EQ(preview.PageCount(), c.pages);
    for (int p = 0; p < c.pages; ++p) {
      SCOPED_TRACE(p);
      const QString header = preview.HeaderText(p);
      EXPECT_TRUE(header.contains(u"Seite %1|"_s.arg(p + 1))) << header.toStdString();
      EXPECT_EQ(header.contains(u"Zusammenfassung"_s), p + 1 == c.pages) << header.toStdString();
      EXPECT_TRUE(header.contains(u"P-43 Umbau Schule"_s));
    }
    // Every page of the list is drawn: the PDF has as many pages.
    const QString pdf = tmp_.File(u"list%1.pdf"_s.arg(c.opts));
    {
      QPrinter printer(QPrinter::HighResolution);
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(pdf);
      preview.PrintPages(printer, 0, 0);
    }
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromLatin1(file.readAll()).count(QRegularExpression(u"/Type\\s*/Page[^s]"_s)), c.pages);
  }
}

TEST_F(PrintedListsTest, PrintToFileWritesAndOpensTheFileOnce) {
  WriteSetting({u"wnExpToWP"_s}, u"TRV"_s, u"1"_s);
  TwnExpToWP dialog(*controller_);
  dialog.cbToWP->setChecked(true);
  const QString file = tmp_.File(u"lv.rtf"_s);
  dialog.ChooseSaveFile = [&](QWidget*, const QString&, const QString&, const QString& proposed, const QString&,
                              const QString&) {
    EXPECT_EQ(QFileInfo(proposed).fileName(), u"Halle.rtf"_s);
    return file;
  };
  dialog.btnContinue->click();
  EXPECT_TRUE(QFileInfo(file).size() > 0);
  EXPECT_EQ(ReadSetting({u"RTF"_s, u"Exp"_s}, u"LWF"_s, QString()), file);
  EXPECT_EQ(Opened(1), QStringList{file});
}

TEST_F(PrintedListsTest, SignatureLineIsStoredPerListKindAndRemovedWhenEmptied) {
  TwnWPEditOpts settings(*controller_);
  settings.SetPrintOpts(kPoShort | kPoBlank | kPoShortExtended);
  EXPECT_EQ(settings.windowTitle(), u"Einstellung Leistungsverzeichnis als Blankett, nur Kurztext"_s);
  settings.SetPrintOpts(kPoGraphics | kPoShortExtended);
  EXPECT_EQ(settings.windowTitle(), u"Einstellung Leistungsverzeichnis mit Preisen"_s);

  settings.SetPrintOpts(kPoShort | kPoBlank | kPoShortExtended);
  settings.reSignLinetext->SetSelText(u"Ort, Datum"_s);
  settings.btnOk->click();
  const QString slt = ReadSetting({u"Print"_s, u"BQL.SB"_s, u"opts"_s}, u"SLT"_s, QString());
  EXPECT_TRUE(slt.contains(u"Ort, Datum"_s)) << slt.toStdString();
  // The short blank list prints it in place of the standard signature line.
  MemoryStream rtf;
  controller_->Print(QString(), &rtf, kPoShort | kPoBlank);
  EXPECT_TRUE(rtf.Bytes().contains("Ort, Datum"));

  settings.SetPrintOpts(kPoShort | kPoBlank | kPoShortExtended);
  settings.reSignLinetext->Clear();
  settings.btnOk->click();
  EXPECT_EQ(ReadSetting({u"Print"_s, u"BQL.SB"_s, u"opts"_s}, u"SLT"_s, u"<none>"_s), u"<none>"_s);
}

}  // namespace printedlists_test
