// Printing through the controller: the long and short lists of an opened tender, the page header it
// supplies, the stored print options and what is opened afterwards.
#include <gtest/gtest.h>

#include <QFileInfo>

#include "app/UGlobals.h"
#include "app/UProject.h"
#include "app/tests/FakeOpener.h"
#include "app/tests/FolderSettings.h"
#include "foundation/DateTime.h"
#include "foundation/Exceptions.h"
#include "foundation/Stream.h"
#include "foundation/Utils.FileTools.h"
#include "foundation/Utils.HierPars.h"
#include "output/RUZU.Proj.BQ.Dev.RTF.Long.h"
#include "testsupport/TestSupport.h"

using namespace Qt::StringLiterals;

namespace {

using Opts = TDProject::TPrintOpts;
constexpr TDProject::TPrintOpt poShort = TDProject::poShort;
constexpr TDProject::TPrintOpt poBlank = TDProject::poBlank;
constexpr TDProject::TPrintOpt poGraphics = TDProject::poGraphics;
constexpr TDProject::TPrintOpt poShortExtended = TDProject::poShortExtended;

// Verbs: Open puts the DA XML tender and opens it; Print prints into memory; Opened lists the files
// the fake desktop opener was started with.
class PrintTest : public testing::Test {
 protected:
  PrintTest() {
    apptest::UseFolderSettings(tmp_);
    SetNowHook([] { return EncodeDate(2025, 12, 14); });
    ctl_ = std::make_unique<TDProject>();
    ctl_->OnProgress = [this](TDProject&, TProgressKind kind, int) { progress_.push_back(kind); };
  }
  ~PrintTest() override {
    ctl_.reset();
    SetNowHook(nullptr);
    SetSettingsLocation(ProgramSettingsLocation());
    FinalizeSettings();
  }
  void Open() {
    ctl_->Load(tmp_.Write(u"t.X83"_s, testsupport::ReadTestData(u"project/tender-3.3.X83"_s)));
    progress_.clear();
  }
  QByteArray Print(Opts opts) {
    MemoryStream target;
    ctl_->Print(u"unused.rtf"_s, &target, opts);
    return target.Bytes();
  }
  QStringList Opened(int expected) const { return opener_.Opened(expected); }

  testsupport::TempFolder tmp_;
  apptest::FakeOpener opener_{tmp_};
  std::unique_ptr<TDProject> ctl_;
  std::vector<TProgressKind> progress_;
};

TEST_F(PrintTest, StreamFileOrNothing) {
  // No BQ: nothing, no events.
  EXPECT_TRUE(Print(Opts{poGraphics}).isEmpty());
  EXPECT_TRUE(progress_.empty());

  Open();
  for (const Opts opts : {Opts{poGraphics}, Opts{poShort}, Opts{poBlank, poGraphics}, Opts{poShort, poBlank}}) {
    progress_.clear();
    const QByteArray rtf = Print(opts);
    EXPECT_TRUE(rtf.startsWith("{\\rtf1\\ansi\\ansicpg1252")) << TDProject::GetPrintTitle(opts).toStdString();
    EXPECT_TRUE(rtf.contains("Gesamt brutto"));
    ASSERT_FALSE(progress_.empty());
    EXPECT_EQ(progress_.front(), pkBegin);
    EXPECT_EQ(progress_.back(), pkEnd);
    EXPECT_FALSE(ctl_->IsModified());  // printing enters nothing
  }
  EXPECT_TRUE(Opened(0).isEmpty());  // a preview opens nothing

  const QString file = tmp_.File(u"LV mit Preisen.rtf"_s);
  ctl_->Print(file, nullptr, Opts{poGraphics});
  EXPECT_TRUE(QFileInfo::exists(file));
  EXPECT_EQ(Opened(1), QStringList{file});
}

TEST_F(PrintTest, AFailingDeviceReportsTheEndAndOpensNothing) {
  Open();
  const QString file = tmp_.File(u"kein Ordner/lv.rtf"_s);
  EXPECT_ANY_THROW(ctl_->Print(file, nullptr, Opts{poGraphics}));
  ASSERT_FALSE(progress_.empty());
  EXPECT_EQ(progress_.back(), pkEnd);
  EXPECT_FALSE(ctl_->IsModified());
  EXPECT_TRUE(Opened(0).isEmpty());
}

TEST_F(PrintTest, TitlesKeysAndStoredOptions) {
  struct Case {
    Opts opts;
    QString title;
  };
  const Case cases[] = {
      {Opts{poGraphics}, u"Leistungsverzeichnis mit Preisen"_s},
      {Opts{poShort}, u"Leistungsverzeichnis mit Preisen, nur Kurztext"_s},
      {Opts{poBlank, poGraphics}, u"Leistungsverzeichnis als Blankett"_s},
      {Opts{poShort, poBlank, poShortExtended}, u"Leistungsverzeichnis als Blankett, nur Kurztext"_s},
      {Opts{poShort, poGraphics}, QString()},
  };
  for (const Case& c : cases) EXPECT_EQ(TDProject::GetPrintTitle(c.opts), c.title);
  EXPECT_EQ(TDProject::GetPrintKey(Opts{poBlank, poGraphics}), u"Print\\BQL.BG\\opts\\"_s);

  TCustomEntry* entry = nullptr;
  ctl_->SetPrintOptData(Opts{poShort}, TDProject::TPrintOptData{});
  EXPECT_FALSE(TryGetSettingsEntry({u"Print"_s, u"BQL.S"_s}, entry));  // no folder made for nothing
  ctl_->SetPrintOptData(Opts{poShort}, TDProject::TPrintOptData{u"Bauleiter"_s});
  EXPECT_EQ(ctl_->GetPrintOptData(Opts{poShort, poShortExtended}).SignLinetext, u"Bauleiter"_s);
  EXPECT_TRUE(ctl_->GetPrintOptData(Opts{poShort, poBlank}).SignLinetext.isEmpty());
  ctl_->SetPrintOptData(Opts{poShort}, TDProject::TPrintOptData{});
  EXPECT_TRUE(ctl_->GetPrintOptData(Opts{poShort}).SignLinetext.isEmpty());

  // The stored text replaces the signature line of that list kind.
  Open();
  ctl_->SetPrintOptData(Opts{poGraphics}, TDProject::TPrintOptData{u"Gezeichnet: Bauleiter"_s});
  EXPECT_TRUE(Print(Opts{poGraphics}).contains("Gezeichnet: Bauleiter"));
}

// Found in the long list of a tender whose cover split "Gewerk: 442 / Photovoltaikanlagen" and
// scattered the owner's address, whose remarks put a wide gap after each dash and took half the
// printable width. The fixture has such a cover (tab tables, one of them without a width on its last
// column, and a paragraph with a tab stop), a remark with dash items on hanging indents and a long
// paragraph, and two positions. In the printout every text keeps its stops 20 mm further right, where
// its indent puts it; the dash items their hanging indent; texts without prices the whole width.
TEST_F(PrintTest, TenderTextsKeepTheirTabStopsListsAndWidth) {
  ctl_->Load(tmp_.Write(u"p.X83"_s, testsupport::ReadTestData(u"gaebxml/printout-layout-3.3.X83"_s)));
  const QByteArray rtf = Print(Opts{poGraphics});
  struct Case {
    const char* text;
    const char* format;  // from the paragraph's left indent up to the text
  };
  const Case cases[] = {
      // 4 cm columns: a stop at 2268 + 1133 twips.
      {"Gewerk:\\tab 442 / Photovoltaikanlagen", "\\li1133\\adjustright\\keep \\f0\\fs20\\lang1031 \\tx3401 "},
      {"Auftraggeber:\\tab Stadtwerke Lindenau\\line vertreten durch:\\tab Eigenbetrieb Bauhof\\line \\tab "
       "Marktplatz 1\\line \\tab 12345 Lindenau",
       "\\li1133\\adjustright\\keep \\f0\\fs20\\lang1031 \\tx3401 "},
      {"Bauort:\\tab Bauhof", "\\li1133\\adjustright\\keep \\f0\\fs20\\lang1031 \\tx3401 "},
      // 0,5 cm hanging: the dash at 1133, the text at 1416.
      {"-\\tab das Beseitigen der Verpackung", "\\li1133\\adjustright\\keep \\f0\\fs20\\lang1031 \\fi-283\\li1416 "},
      {"Die Module sind nach den Vorgaben", "\\li1133\\adjustright\\keep \\f0\\fs20\\lang1031 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const qsizetype at = rtf.indexOf(c.text);
    ASSERT_GT(at, 0);
    const qsizetype from = rtf.lastIndexOf("\\li1133", at);
    EXPECT_EQ(rtf.mid(from, at - from), QByteArray(c.format));
  }
  // A position's text keeps its width beside the price columns.
  const qsizetype position = rtf.indexOf("PV-Modul, monokristallin");
  ASSERT_GT(position, 0);
  EXPECT_TRUE(rtf.mid(rtf.lastIndexOf("\\pard", position), 40).contains("\\li1133\\ri"));
}

TEST_F(PrintTest, PageHeaders) {
  Open();
  TBQRTFDevice device(ctl_->Project());
  device.Assign(&ctl_->ProjHeader());
  const auto part = [&](TGetPart get, TDocPart doc) {
    MemoryStream stream;
    const bool supplied = ctl_->GetPrintPart(device, &stream, get, doc);
    return supplied ? stream.Bytes() : QByteArray("(none)");
  };
  const QByteArray lv = part(gpHeader, dpLV);
  EXPECT_TRUE(lv.startsWith("\\header\\f0\\fs20{\\trowd")) << lv.constData();
  EXPECT_TRUE(lv.contains("{\\ql 14.12.2025\\cell}{\\qr Seite {\\field{\\*\\fldinst PAGE}}\\cell}"));
  EXPECT_TRUE(lv.contains("{\\ql Pos.Nr.\\cell}"));
  EXPECT_TRUE(lv.endsWith("\\par"));
  const QByteArray summary = part(gpHeader, dpSummary);
  EXPECT_TRUE(
      summary.contains("\\clbrdrt\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10\\cellx9598 \r\n"
                       "\\intbl{\\ql \\fs28 Zusammenfassung\\cell}\\row}"))
      << summary.constData();
  EXPECT_EQ(part(gpTitle, dpCover), "(none)");
  EXPECT_EQ(part(gpEnd, dpSummary), "(none)");
}

}  // namespace
