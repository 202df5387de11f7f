/*
 * Tests the print dialog and the editor of the signature line against recorders instead of a real
 * project. Each test gets empty settings in memory, a fake controller and vectors that the
 * dialog's preview and save-file hooks fill. Continue takes the chosen options to the controller's
 * Print, either with a stream that then goes to the preview or with a file name from the save
 * hook. Tests that need stored settings write them before they make the dialog.
 */
#include "output/widgets/UExpToWP.h"

#include <map>
#include <stdexcept>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include "foundation/Exceptions.h"
#include "foundation/Stream.h"
#include "output/widgets/UWPEditOpts.h"
#include "output/widgets/tests/TreeFormSettings.h"
#include "testsupport/TestSupport.h"
#include "text/widgets/NRichEd.h"

namespace {

using namespace Qt::StringLiterals;
using namespace output::widgets;

// Records what the forms ask of the project.
class FakeController final : public PrintController {
 public:
  // The stream belongs to the caller, so a call keeps just whether there was one; what was written
  // to it turns up in previews_.
  struct PrintCall {
    QString file;
    bool to_stream;
    uint8_t opts;
  };
  void Print(const QString& file_name, Stream* stream, uint8_t opts) override {
    // Throws before the call is recorded, so a failed print leaves prints empty and the stream
    // unwritten.
    if (!fail.isEmpty()) throw Exception(fail);
    prints.push_back({file_name, stream != nullptr, opts});
    if (stream != nullptr) stream->WriteBytes("{\\rtf1 Vorschau\\par}");
  }
  QString PrintTitle(uint8_t opts) override {
    // The low three bits choose the list: kPoGraphics alone gives 4, kPoShort with kPoBlank gives
    // 3, and kPoShortExtended falls outside the mask. A key without an entry throws.
    const auto it = titles.find(opts & 7);
    if (it == titles.end()) throw Exception(u"kein Titel"_s);
    return it->second;
  }
  // An unknown key gets an empty text here, so a list without a signature line of its own reads as
  // empty instead of throwing as a title does.
  QString PrintOptText(uint8_t opts) override { return texts[opts & 7]; }
  void SetPrintOptText(uint8_t opts, const QString& text) override {
    // stored keeps each text in order for the checks, while texts holds the latest one per list,
    // which a later SetPrintOpts reads back.
    stored.push_back(text);
    texts[opts & 7] = text;
  }
  QString TenderFileName() override { return u"/ausschreibung/Halle 3.X83"_s; }

  std::vector<PrintCall> prints;
  std::map<int, QString> titles{{4, u"Leistungsverzeichnis mit Preisen"_s},
                                {3, u"Leistungsverzeichnis als Blankett, nur Kurztext"_s}};
  std::map<int, QString> texts;
  std::vector<QString> stored;
  QString fail;
};

class PrintDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TFormEx::SetErrorPresenter([this](QWidget*, const QString& message) { errors_.push_back(message); });
  }
  // The presenter is shared by the forms and its lambda points into this fixture, so it must be
  // cleared before errors_ is destroyed.
  void TearDown() override { TFormEx::SetErrorPresenter({}); }

  // A dialog whose preview and save dialog are recorded.
  std::unique_ptr<TwnExpToWP> Dialog() {
    auto d = std::make_unique<TwnExpToWP>(project_);
    d->ShowPreview = [this](Stream& stream) { previews_.push_back(stream.ReadRest()); };
    d->ChooseSaveFile = [this](QWidget*, const QString& title, const QString& folder, const QString& file,
                               const QString& filter, const QString& ext) {
      asked_.push_back({title, folder, file, filter, ext});
      return answer_;
    };
    return d;
  }
  static void Click(TwnExpToWP& d, int row) {
    // setCurrentRow moves the selection but does not emit itemClicked, so the signal a mouse click
    // would send is emitted by hand.
    d.lbExpKind->setCurrentRow(row);
    emit d.lbExpKind->itemClicked(d.lbExpKind->item(row));
  }
  QString Setting(const QStringList& folder, const QString& name) { return settings_.Read(folder, name, u"<none>"_s); }
  void WriteSetting(const QStringList& folder, const QString& name, const QString& text) {
    settings_.Write(folder, name, text);
  }

  testsupport::TempFolder tmp_;
  // Registers itself as the forms' settings when constructed and withdraws when destroyed, so no
  // value carries over from one test to the next.
  testenv::TreeFormSettings settings_;
  FakeController project_;
  std::vector<QByteArray> previews_;
  std::vector<QStringList> asked_;
  // What the save dialog returns; empty stands for a cancelled one.
  QString answer_;
  std::vector<QString> errors_;
};

TEST_F(PrintDialogTest, OptionsOfTheLists) {
  struct Case {
    int row;
    bool ticked;
    uint8_t opts;
    bool box_enabled;
  };
  // Rows 0 and 1 are the blank lists, 2 and 3 the priced ones; 1 and 3 print short texts. For
  // those kPoShortExtended is set whatever the tick and the box is disabled, so row 1 expects the
  // same options both times.
  const Case cases[] = {
      {0, true, kPoBlank | kPoGraphics | kPoShortExtended, true},
      {0, false, kPoBlank | kPoGraphics, true},
      {1, true, kPoShort | kPoBlank | kPoShortExtended, false},
      {1, false, kPoShort | kPoBlank | kPoShortExtended, false},
      {2, false, kPoGraphics, true},
      {2, true, kPoGraphics | kPoShortExtended, true},
      {3, false, kPoShort | kPoShortExtended, false},
  };
  auto d = Dialog();
  EXPECT_EQ(d->lbExpKind->currentRow(), 2);  // priced long texts first
  EXPECT_EQ(d->lbExpKind->item(0)->text(), u"Leistungsverzeichnis als Blankett "_s);
  EXPECT_EQ(d->cbShortExt->text(), u"Erweiterten Kurztext ausgeben"_s);  // was misspelt "Erweitertern"
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "row " << c.row << " ticked " << c.ticked);
    Click(*d, c.row);
    d->cbShortExt->setChecked(c.ticked);
    EXPECT_EQ(d->GetPrintOpts(), c.opts);
    EXPECT_EQ(d->cbShortExt->isEnabled(), c.box_enabled);
  }
}

TEST_F(PrintDialogTest, ExtendedShortTextBoxFollowsItsSetting) {
  {
    auto d = Dialog();
    EXPECT_TRUE(d->cbShortExt->isChecked());  // "SEx" absent
    // click() emits clicked as a user would, and the setting is written at once, without Continue.
    d->cbShortExt->click();
    EXPECT_EQ(Setting({u"wnExpToWP"_s}, u"SEx"_s), u"0"_s);
    d->cbShortExt->click();
    EXPECT_EQ(Setting({u"wnExpToWP"_s}, u"SEx"_s), u"-1"_s);
  }
  struct Case {
    const char16_t* stored;
    bool ticked;
  };
  // A new dialog for each value, as the box takes its state from the setting when the dialog is
  // made. Of these values just "0" clears the tick.
  for (const Case& c : {Case{u"0", false}, Case{u"-1", true}, Case{u"1", true}, Case{u"True", true}}) {
    WriteSetting({u"wnExpToWP"_s}, u"SEx"_s, QString::fromUtf16(c.stored));
    EXPECT_EQ(Dialog()->cbShortExt->isChecked(), c.ticked) << QString::fromUtf16(c.stored).toStdString();
  }
}

TEST_F(PrintDialogTest, WithoutWordProcessorSettingContinueAlwaysPreviews) {
  auto d = Dialog();
  // isHidden() is true for a child hidden on purpose; isVisible() would be false for any child of
  // a window not yet shown and prove nothing.
  EXPECT_TRUE(d->cbToWP->isHidden());
  d->cbToWP->setChecked(true);  // hidden: does not count
  d->btnContinue->click();
  ASSERT_EQ(project_.prints.size(), 1u);
  EXPECT_TRUE(project_.prints[0].to_stream);
  EXPECT_TRUE(project_.prints[0].file.isEmpty());
  EXPECT_EQ(project_.prints[0].opts, kPoGraphics | kPoShortExtended);
  ASSERT_EQ(previews_.size(), 1u);
  EXPECT_EQ(previews_[0], "{\\rtf1 Vorschau\\par}");  // the stream rewound
  EXPECT_TRUE(asked_.empty());
}

TEST_F(PrintDialogTest, PrintToFileProposesTheTenderNameAndRemembersTheFile) {
  WriteSetting({u"wnExpToWP"_s}, u"TRV"_s, u"1"_s);
  QDir().mkpath(tmp_.File(u"out"_s));
  // Neither "gone" nor "deeper" exists, so the proposed folder must be found by climbing from the
  // old file's path to "out", the nearest one that does.
  WriteSetting({u"RTF"_s, u"Exp"_s}, u"LWF"_s, tmp_.File(u"out/gone/deeper/alt.rtf"_s));
  auto d = Dialog();
  ASSERT_FALSE(d->cbToWP->isHidden());
  d->cbToWP->setChecked(true);

  // Cancelled: nothing printed, "LWF" as it was.
  d->btnContinue->click();
  ASSERT_EQ(asked_.size(), 1u);
  EXPECT_EQ(asked_[0][0], u"Datei vorab speichern unter ..."_s);
  EXPECT_EQ(asked_[0][1], QDir(tmp_.File(u"out"_s)).absolutePath());
  // The name comes from the tender, not from the last file: "Halle 3.X83" gives "Halle 3.rtf", not
  // "alt.rtf".
  EXPECT_EQ(asked_[0][2], QDir(tmp_.File(u"out"_s)).absoluteFilePath(u"Halle 3.rtf"_s));
  EXPECT_EQ(asked_[0][3], u"RTF- Dateien (*.rtf)"_s);
  EXPECT_EQ(asked_[0][4], u"rtf"_s);
  EXPECT_TRUE(project_.prints.empty());
  EXPECT_EQ(Setting({u"RTF"_s, u"Exp"_s}, u"LWF"_s), tmp_.File(u"out/gone/deeper/alt.rtf"_s));

  // Confirmed: "LWF" set, printed into the file without a stream.
  answer_ = tmp_.File(u"out/lv.rtf"_s);
  d->btnContinue->click();
  EXPECT_EQ(Setting({u"RTF"_s, u"Exp"_s}, u"LWF"_s), answer_);
  ASSERT_EQ(project_.prints.size(), 1u);
  EXPECT_EQ(project_.prints[0].file, answer_);
  EXPECT_FALSE(project_.prints[0].to_stream);
  EXPECT_TRUE(previews_.empty());
  // The next time the dialog holds that name.
  d->btnContinue->click();
  EXPECT_EQ(asked_.back()[2], answer_);
}

TEST_F(PrintDialogTest, NoFolderOfTheLastFileLeftStartsInTheDocuments) {
  // "-1" shows the box just as "1" does. "LWF" is not written, so there is no path to climb from.
  WriteSetting({u"wnExpToWP"_s}, u"TRV"_s, u"-1"_s);
  auto d = Dialog();
  d->cbToWP->setChecked(true);
  d->btnContinue->click();
  ASSERT_EQ(asked_.size(), 1u);
  EXPECT_EQ(asked_[0][1], QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

TEST_F(PrintDialogTest, AFailedPrintShowsItsMessageAndTheCursorComesBack) {
  project_.fail = u"Datensektion wurde nicht zugewiesen!"_s;
  auto d = Dialog();
  d->btnContinue->click();
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0], project_.fail);
  // Null means each override cursor set has been restored, so the exception did not skip the
  // restoring step.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_TRUE(previews_.empty());
  EXPECT_TRUE(d->isEnabled());
}

TEST_F(PrintDialogTest, PictureOptionsAreReadBeforeEachPrint) {
  // These options are program-wide, so they are put back at the end. The checks between are
  // EXPECTs, which let a failing test still reach that line.
  const RtfPictureOptions before = ProgramPictureOptions();
  WriteSetting({u"RTF"_s, u"Exp"_s}, u"UJP"_s, u"0"_s);
  WriteSetting({u"RTF"_s, u"Exp"_s}, u"USHP"_s, u"kaputt"_s);  // unreadable: keeps the option
  WriteSetting({u"RTF"_s, u"Exp"_s}, u"UHG"_s, u"1"_s);
  auto d = Dialog();
  d->btnContinue->click();
  const RtfPictureOptions now = ProgramPictureOptions();
  EXPECT_FALSE(now.RTFPictUseBlips);
  EXPECT_EQ(now.RTFUseShapes, before.RTFUseShapes);
  EXPECT_TRUE(now.RTFPictAsHex);
  SetProgramPictureOptions(before);
}

TEST_F(PrintDialogTest, SettingsDialogShowsTheListTitleAndStoresTheText) {
  TwnWPEditOpts settings(project_);
  settings.SetPrintOpts(kPoGraphics | kPoShortExtended);
  EXPECT_EQ(settings.windowTitle(), u"Einstellung Leistungsverzeichnis mit Preisen"_s);
  settings.SetPrintOpts(kPoShort | kPoBlank | kPoShortExtended);
  EXPECT_EQ(settings.windowTitle(), u"Einstellung Leistungsverzeichnis als Blankett, nur Kurztext"_s);
  EXPECT_FALSE(settings.btnOk->isEnabled());
  // Typing counts as a change and enables OK, which stays disabled while the text is as loaded.
  settings.reSignLinetext->SetSelText(u"Ort, Datum"_s);
  EXPECT_TRUE(settings.btnOk->isEnabled());
  settings.btnOk->click();
  ASSERT_EQ(project_.stored.size(), 1u);
  EXPECT_TRUE(HasRTFHeader(project_.stored[0]));
  EXPECT_TRUE(project_.stored[0].contains(u"Ort, Datum"_s));

  // Loaded again unmodified; emptied and stored: the text goes.
  settings.SetPrintOpts(kPoShort | kPoBlank);
  EXPECT_EQ(settings.reSignLinetext->NText().trimmed(), u"Ort, Datum"_s);
  EXPECT_FALSE(settings.btnOk->isEnabled());
  settings.reSignLinetext->Clear();
  settings.btnOk->click();
  ASSERT_EQ(project_.stored.size(), 2u);
  // An emptied editor must store an empty string, not RTF with a header and no words.
  EXPECT_TRUE(project_.stored[1].isEmpty());
}

// The editor opens with the list's title also for a long list without pictures, and with the text the
// list prints now: the standard signature line while none is stored, selected to be typed over.
TEST_F(PrintDialogTest, SettingsOpenWithTheTitleAndTheSignatureLineTheListPrints) {
  project_.titles[0] = QString();  // the controller titles the long list with pictures only
  TwnWPEditOpts settings(project_);
  // Opens another list first, so that the caption expected below cannot be a leftover: key 3 has a
  // title of its own.
  settings.SetPrintOpts(kPoShort | kPoBlank);
  settings.SetPrintOpts(0);
  EXPECT_EQ(settings.windowTitle(), u"Einstellung Leistungsverzeichnis mit Preisen"_s);
  EXPECT_EQ(settings.reSignLinetext->NText().trimmed(), u"Ort/Datum/Stempel/rechtsverbindliche Unterschrift"_s);
  EXPECT_FALSE(settings.btnOk->isEnabled());
  // SetSelText replaces the selection. Were the standard line not selected, the new words would be
  // joined to it and the comparison below would fail.
  settings.reSignLinetext->SetSelText(u"Ort, Datum"_s);
  EXPECT_EQ(settings.reSignLinetext->NText().trimmed(), u"Ort, Datum"_s);
  EXPECT_TRUE(settings.btnOk->isEnabled());
}

TEST_F(PrintDialogTest, SettingsCaptionStaysWhenTheTitleFails) {
  TwnWPEditOpts settings(project_);
  settings.SetPrintOpts(kPoGraphics);
  // The exception must be caught inside SetPrintOpts, with the caption of the call before left in
  // place.
  settings.SetPrintOpts(kPoBlank);  // no title known: the fake raises
  EXPECT_EQ(settings.windowTitle(), u"Einstellung Leistungsverzeichnis mit Preisen"_s);
}

}  // namespace
