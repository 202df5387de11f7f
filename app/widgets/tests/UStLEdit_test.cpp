/*
 * Drives TwnStLEdit, the window that edits one entry of a text parameter set, in two ways. Where
 * the outcome of the dialog matters, a WhenModal handler is set up first and EditParams called
 * after it, because that call blocks until the handler has closed the window; it returns true
 * after OK and false after Cancel or Escape. Where the prepared state is enough, a form is built
 * directly, filled by Prepare and read without being shown. The tests share the fixture's set_ and
 * text_, and the window's static picture warning flag outlives a single test.
 */
#include "app/widgets/UStLEdit.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include "app/UGlobals.h"
#include "app/UProject.h"
#include "app/tests/FolderSettings.h"
#include "app/widgets/tests/MainTestApp.h"
#include "app/widgets/tests/ModalTest.h"
#include "testsupport/TestSupport.h"
#include "text/RTFContainer.h"
#include "text/RUZU.Lib.TextParams.DBD.h"
#include "text/RUZU.Lib.TextParams.StL.h"
#include "text/RUZU.Lib.TextParams.Std.h"
#include "text/RichDocument.h"
#include "text/Utils.RTF.Hlp.h"
#include "text/Utils.RTF.Std.h"
#include "text/widgets/QtRichEditor.h"
#include "text/widgets/RichTextControl.h"

using namespace Qt::StringLiterals;

namespace {

// A text addition "Fabrikat: '...'" whose one entry the bidder fills; verbs: Edit types into the
// open editor, Plain is the stored entry's plain text.
class StLEditTest : public testing::Test {
 protected:
  StLEditTest() {
    MainTestApp();
    // The flag is static, so a test that triggers the warning would silence it for whichever test
    // runs next; constructor and destructor both clear it to keep the tests independent of their
    // order.
    TwnStLEdit::SetPictureWarningShown(false);
    // An empty number with true gives a bidder's entry, which the caption test sees numbered 60.
    set_.AddVarNr(QString(), true);
  }
  ~StLEditTest() override { TwnStLEdit::SetPictureWarningShown(false); }

  static QTextEdit& Edit(TwnStLEdit& form) { return *form.reVar->Engine()->Edit(); }
  QString Plain() { return RTFToText(set_.GetEntry(0), false); }

  TStdTextParams set_;
  // The two apostrophes enclose the gap of entry 0. It is empty here, so a value that appears in
  // the editor has come from set_.
  const QString text_ = u"Fabrikat: ''"_s;
};

TEST_F(StLEditTest, StartUpRegistersTheEditorForTheParameterKinds) {
  TStLParams stl;
  stl.AddKNr(u"612"_s);
  // The casts give both list elements one type; without them the braced list has no common element
  // type and does not compile.
  for (TTextParams* params : {static_cast<TTextParams*>(&set_), static_cast<TTextParams*>(&stl)}) {
    SCOPED_TRACE(params->TypeName().toStdString());
    // Edit also returning false without any window would satisfy the first check alone; this flag
    // proves that the editor was reached through the base class.
    bool opened = false;
    WhenModal<TwnStLEdit>([&](TwnStLEdit& form) {
      opened = true;
      form.btAbort->click();
    });
    EXPECT_FALSE(params->Edit(text_, 0, 0));
    EXPECT_TRUE(opened);
  }
}

TEST_F(StLEditTest, PopupMenuCaptions) {
  TwnStLEdit form;
  QStringList captions;
  for (QAction* action : form.RicheditPopup->actions())
    if (!action->isSeparator()) captions << action->text();
  EXPECT_EQ(captions.join(u'|'),
            u"&Rückgängig|&Ausschneiden|&Kopieren|&Einfügen|&Löschen|Alles &markieren|"
            u"&Positionsverweis..."_s);  // "&Ausschneiden" was misspelt "&Auschneiden"
}

TEST_F(StLEditTest, EmptyEntryKeepsOkDisabledAndEnterDoesNothing) {
  // Starts as true so that the check after the dialog fails if the handler never ran.
  bool ok_enabled = true;
  QString text_after_enter;
  WhenModal<TwnStLEdit>([&](TwnStLEdit& form) {
    EXPECT_TRUE(form.reVar->Editor().Text().isEmpty());
    ok_enabled = form.btOk->isEnabled();
    QTest::keyClick(&Edit(form), Qt::Key_Return);
    text_after_enter = form.reVar->Editor().Text();
    EXPECT_TRUE(form.isVisible());
    form.btAbort->click();
  });
  EXPECT_FALSE(TwnStLEdit::EditParams(set_, text_, 0, 0));
  EXPECT_FALSE(ok_enabled);
  EXPECT_TRUE(text_after_enter.isEmpty());
}

TEST_F(StLEditTest, OkStoresTheTextWithoutTheFinalParagraphMark) {
  struct Case {
    const char* name;
    std::function<void(QTextEdit&)> type;
    QString plain;
  };
  const Case cases[] = {
      {"a paragraph mark at the end",
       [](QTextEdit& e) {
         QTest::keyClicks(&e, u"abc"_s);
         // Enter alone clicks OK, so a paragraph break is typed with Ctrl+Enter. Here it ends the
         // text and is dropped on storing; between "ab" and "c" it is kept and reads back as
         // "\r\n".
         QTest::keyClick(&e, Qt::Key_Return, Qt::ControlModifier);
       },
       u"abc"_s},
      {"a break inside stays",
       [](QTextEdit& e) {
         QTest::keyClicks(&e, u"ab"_s);
         QTest::keyClick(&e, Qt::Key_Return, Qt::ControlModifier);
         QTest::keyClicks(&e, u"c"_s);
       },
       u"ab\r\nc"_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The editor opens with the stored entry, so without this reset the second case would start
    // from the "abc" of the first.
    set_.SetEntry(0, QString());
    WhenModal<TwnStLEdit>([&](TwnStLEdit& form) {
      c.type(Edit(form));
      EXPECT_TRUE(form.btOk->isEnabled());
      QTest::keyClick(&Edit(form), Qt::Key_Return);  // Enter clicks OK
    });
    EXPECT_TRUE(TwnStLEdit::EditParams(set_, text_, 0, 0));
    EXPECT_EQ(Plain(), c.plain);
  }
}

TEST_F(StLEditTest, CancelAndEscapeLeaveTheEntry) {
  // Stored in the set while the gap in text_ stays empty, which shows that the editor takes its
  // value from the set and not from the text.
  set_.SetEntry(0, u"alt"_s);
  for (bool escape : {false, true}) {
    SCOPED_TRACE(escape ? "Escape" : "Cancel");
    QString shown;
    WhenModal<TwnStLEdit>([&](TwnStLEdit& form) {
      shown = form.reVar->Editor().Text();
      QTest::keyClicks(&Edit(form), u"neu"_s);
      if (escape)
        QTest::keyClick(&Edit(form), Qt::Key_Escape);
      else
        form.btAbort->click();
    });
    EXPECT_FALSE(TwnStLEdit::EditParams(set_, text_, 0, 0));
    EXPECT_EQ(shown, u"alt"_s);  // the bidder's value in the gap
    EXPECT_EQ(set_.GetEntry(0), u"alt"_s);
  }
}

TEST_F(StLEditTest, TypedApostropheBecomesADoubleQuoteInStLAndTextAdditions) {
  TStLParams stl;
  TDBDParams dbd;
  struct Case {
    const char* name;
    TTextParams* params;
    QString typed;
  };
  // The same keys go into each kind of set, so a difference in the result comes from the kind
  // alone. With no tender open, DBD keeps the apostrophe; a GAEB 90 tender changes that, as the
  // last test shows.
  const Case cases[] = {
      {"STLB-Bau", &stl, u"5\" Rohr"_s},
      {"text addition", &set_, u"5\" Rohr"_s},
      {"DBD", &dbd, u"5' Rohr"_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TwnStLEdit form;
    form.Prepare(*c.params, QString(), 0);
    QTest::keyClicks(&Edit(form), u"5' Rohr"_s);
    EXPECT_EQ(form.reVar->Editor().Text(), c.typed);
  }
}

TEST_F(StLEditTest, CaptionNamesTheEntryKindAndNumber) {
  TStLParams stl;
  stl.AddKNr(u"611X"_s);  // may be switched to the bidder
  // Built like set_ except for SetDummyEntries, which is what makes the number 60 disappear from
  // the caption.
  TStdTextParams dummy;
  dummy.AddVarNr(QString(), true);
  dummy.SetDummyEntries(true);
  TStdTextParams owner;
  owner.AddVarNr(u"70"_s, false);
  struct Case {
    const char* name;
    TTextParams* params;
    QString caption;
  };
  const Case cases[] = {
      {"bidder entry", &set_, u"Bietertextergänzung bearbeiten (60)"_s},
      {"switchable", &stl, u"(Bieter-) Textergänzung bearbeiten (61)"_s},
      {"dummy entries", &dummy, u"Bietertextergänzung bearbeiten"_s},
      {"tendering party's", &owner, u"Textergänzung bearbeiten (70)"_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TwnStLEdit form;
    form.Prepare(*c.params, u"Maß: 'x'"_s, 0);
    EXPECT_EQ(form.windowTitle(), c.caption);
  }
}

TEST_F(StLEditTest, LeadInShowsAboveTheEditor) {
  TwnStLEdit form;
  form.Prepare(set_, text_, 0);
  EXPECT_EQ(form.Speech(), u"Fabrikat: "_s);
  // The form is not shown, so isVisible would be false in either case; isHidden tells whether the
  // label itself was hidden.
  EXPECT_FALSE(form.lbSpeech->isHidden());
  form.SetSpeech(QString());
  EXPECT_TRUE(form.lbSpeech->isHidden());
}

// A small PNG picture.
RtfGraphic Picture() {
  QImage image(4, 3, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  // The format has to be named because a buffer has no file name from which QImage could derive
  // it.
  image.save(&buffer, "PNG");
  return RtfGraphic::FromBytes(png);
}

TEST_F(StLEditTest, PictureWarningOnceCancelKeepsTheWindowOpen) {
  QStringList warnings;
  bool open_after_cancel = false;
  WhenModal<TwnStLEdit>([&](TwnStLEdit& form) {
    ASSERT_TRUE(form.reVar->Editor().AppendGraphic(Picture(), -1, -1, u"p"_s));
    // Must be set up before OK is clicked: the click returns only when the message box has been
    // closed.
    WhenModal<QMessageBox>([&](QMessageBox& box) {
      warnings << box.text();
      box.button(QMessageBox::Cancel)->click();
    });
    // Cancel in the box gives up this OK but still counts as having been warned, so the next click
    // goes through.
    form.btOk->click();
    open_after_cancel = form.isVisible();
    form.btOk->click();  // no second warning: stored
  });
  EXPECT_TRUE(TwnStLEdit::EditParams(set_, text_, 0, 0));
  EXPECT_TRUE(open_after_cancel);
  EXPECT_EQ(warnings, QStringList{u"Die Übergabe von Grafiken in Textergänzungen liegt außerhalb des GAEB- Standards. "
                                  u"Die Übergabe ist nur an Corvan möglich."_s});
  // "\pict" is the RTF control word that introduces a picture, so the entry was stored as RTF with
  // the picture in it.
  EXPECT_TRUE(set_.GetEntry(0).contains(u"\\pict"_s)) << set_.GetEntry(0).left(200).toStdString();
  // Later in this run: no warning.
  WhenModal<TwnStLEdit>([&](TwnStLEdit& form) {
    // No handler waits for a message box this time; the flag set by the first dialog has to carry
    // over to this new window.
    ASSERT_TRUE(form.reVar->Editor().AppendGraphic(Picture(), -1, -1, u"q"_s));
    form.btOk->click();
  });
  EXPECT_TRUE(TwnStLEdit::EditParams(set_, text_, 0, 0));
  EXPECT_EQ(warnings.size(), 1);
}

TEST_F(StLEditTest, PicturesArePastedOnlyWhereTheTenderCarriesThem) {
  TwnStLEdit form;  // no tender open: its format allows no pictures
  form.Prepare(set_, text_, 0);
  EXPECT_FALSE(form.reVar->Editor().AllowOle());
  // Checks the paste filter as well as the permission flag, since a paste is decided by what the
  // engine accepts.
  QMimeData picture;
  picture.setImageData(QImage(4, 4, QImage::Format_RGB32));
  EXPECT_FALSE(form.reVar->Engine()->AcceptsMime(picture));
}

// A GAEB 90 bid carries a bidder's text addition as plain text: a value pasted bold there showed bold in
// the window and the printout, and came back plain after the bid was read back; an apostrophe in a
// building-data value went into the bid as a double quote. The editor of a GAEB 90 tender takes what is
// pasted without its formatting, turns an apostrophe into a double quote in every kind of set and says
// so; where the bid carries formatting the value keeps it.
TEST_F(StLEditTest, FormattingIsTakenOnlyWhereTheTendersFormatCarriesIt) {
  // One tender per exchange format. The flag "formatted" is the expectation for four things: the
  // plain text notice is absent, the entry is stored as RTF, bold survives, and a DBD value keeps
  // its apostrophe.
  const struct {
    const char* fixture;
    const char* file;
    bool formatted;
  } cases[] = {{"gaebxml/bidder-additions-3.3.X83", "t.X83", true},
               {"gaeb2000/bidder-additions.P83", "t.P83", true},
               {"gaeb90/bidder-additions.d83", "t.d83", false}};
  testsupport::TempFolder tmp;
  apptest::UseFolderSettings(tmp);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // The forms are not handed this project; loading it is what makes its format count, so Load
    // comes before Prepare and proj lives until both forms are done.
    TDProject proj;
    proj.Load(tmp.Write(QString::fromLatin1(c.file), testsupport::ReadTestData(QString::fromLatin1(c.fixture))));
    set_.SetEntry(0, QString());
    TwnStLEdit form;
    form.Prepare(set_, text_, 0);
    EXPECT_EQ(form.lbPlainText->isVisibleTo(&form), !c.formatted);
    // Offers the same words as RTF and as plain text, so the plain reading must agree in all three
    // cases and just the formatting may differ.
    QMimeData pasted;
    pasted.setData(u"text/rtf"_s, "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\pard {\\b Knauf} Diamant}");
    pasted.setText(u"Knauf Diamant"_s);
    form.reVar->Engine()->InsertMime(pasted);
    form.btOk->click();
    const QString entry = set_.GetEntry(0);
    EXPECT_EQ(HasRTFHeader(entry), c.formatted) << entry.toStdString();
    EXPECT_EQ(Plain(), u"Knauf Diamant"_s);
    RichDocument doc;
    // An entry without an RTF header is loaded as empty input, which leaves bold false as the
    // plain case expects.
    doc.LoadRTF(HasRTFHeader(entry) ? entry.toLatin1() : QByteArray());
    bool bold = false;
    for (const Paragraph& p : doc.paragraphs)
      for (const Inline& in : p.inlines) bold = bold || (in.format.bold && in.text.contains(u"Knauf"_s));
    EXPECT_EQ(bold, c.formatted);
    // A building-data value keeps an apostrophe where its bid can carry one.
    TDBDParams dbd;
    TwnStLEdit typed;
    typed.Prepare(dbd, QString(), 0);
    QTest::keyClicks(&Edit(typed), u"5' Rohr"_s);
    EXPECT_EQ(typed.reVar->Editor().Text(), c.formatted ? u"5' Rohr"_s : u"5\" Rohr"_s);
  }
  // Points the settings away from the temporary folder while tmp still exists, so that later tests
  // do not inherit it.
  SetSettingsLocation(ProgramSettingsLocation());
  FinalizeSettings();
}

}  // namespace
