#include "app/widgets/LangClient.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>

#include "app/ULangServer.h"
#include "app/widgets/StartUp.h"
#include "app/widgets/tests/MainTestApp.h"
#include "foundation/widgets/FormsEx.h"
#include "testsupport/TestSupport.h"

using namespace Qt::StringLiterals;

namespace {

// A form as the program builds one: named controls, then Loaded() (which runs the start-up's hook).
class TwnProbe : public TFormEx {
 public:
  TwnProbe() {
    setObjectName(u"wnProbe"_s);
    setWindowTitle(u"Probe"_s);
    lbName = new QLabel(u"Name"_s, this);
    lbName->setObjectName(u"lbName"_s);
    edValue = new QLineEdit(u"1,5"_s, this);
    edValue->setObjectName(u"edValue"_s);
    edValue->setToolTip(u"Wert"_s);
    Loaded();
  }
  QLabel* lbName;
  QLineEdit* edValue;
};

// The main server reads `xml` while `make` builds what it translates; the file is forgotten afterwards.
template <class F>
void WithLanguageFile(const testsupport::TempFolder& tmp, const QByteArray& xml, F make) {
  TLangServer& server = LangMainServer()->LangServer();
  const QString old = server.FileName();
  server.SetFileName(tmp.Write(u"probe.lng"_s, xml));
  make();
  server.SetFileName(old);
}

TEST(LangClient, EveryFormIsTranslatedByItsClassKeyOnce) {
  MainTestApp();
  testsupport::TempFolder tmp;
  std::unique_ptr<TwnProbe> form;
  WithLanguageFile(tmp, R"(<languages><language><components>
      <component name="TWNPROBE"><property name="Caption">Sonde</property>
        <component name="lbName"><property name="caption">Bezeichnung</property></component>
        <component name="edValue"><property name="Hint">Betrag</property><property name="Text"></property></component>
      </component></components></language></languages>)",
                   [&] { form = std::make_unique<TwnProbe>(); });
  EXPECT_EQ(form->windowTitle(), u"Sonde"_s);
  EXPECT_EQ(form->lbName->text(), u"Bezeichnung"_s);
  EXPECT_EQ(form->edValue->toolTip(), u"Betrag"_s);
  EXPECT_TRUE(form->edValue->text().isEmpty()) << "an empty translation is a translation";
}

TEST(LangClient, BrokenLanguageFileChangesNothing) {
  MainTestApp();
  testsupport::TempFolder tmp;
  for (const QByteArray& xml : {QByteArray("<languages><language><components><component name=\"TwnProbe\">"),
                                QByteArray("\x00\x01binary\xff", 10), QByteArray()}) {
    std::unique_ptr<TwnProbe> form;
    WithLanguageFile(tmp, xml, [&] { form = std::make_unique<TwnProbe>(); });
    EXPECT_EQ(form->windowTitle(), u"Probe"_s);
    EXPECT_EQ(form->lbName->text(), u"Name"_s);
    EXPECT_EQ(form->edValue->text(), u"1,5"_s);
  }
}

TEST(LangClient, RegisteredPathsAndSizes) {
  MainTestApp();
  testsupport::TempFolder tmp;
  QWidget form;
  form.setObjectName(u"wnGrid"_s);
  form.resize(300, 200);
  QString column2 = u"Menge"_s;
  auto* label = new QLabel(u"x"_s, &form);
  label->setObjectName(u"lbFixed"_s);
  label->setFixedWidth(40);
  TLangClient* client = nullptr;
  WithLanguageFile(tmp, R"(<languages><language><components><component name="TwnGrid">
      <property name="Width">250</property><property name="Height">1,5</property>
      <property name="Columns.Items[2].Caption">Quantity</property>
      <component name="lbFixed"><property name="Width">64</property></component>
      </component></components></language></languages>)",
                   [&] {
                     client = new TLangClient(form, u"TwnGrid"_s);
                     client->RegisterPath(
                         form, u"Columns.Items[2].Caption"_s, [&] { return column2; },
                         [&](const QString& v) { column2 = v; });
                     int changed = 0;
                     client->OnLanguageChanged = [&] { ++changed; };
                     client->Loaded();
                     client->Loaded();  // once only
                     EXPECT_EQ(changed, 1);
                   });
  EXPECT_EQ(column2, u"Quantity"_s);
  EXPECT_EQ(form.size(), QSize(250, 200)) << "a height that is no integer changes nothing";
  EXPECT_EQ(label->minimumWidth(), 64);
  EXPECT_EQ(label->maximumWidth(), 64);
}

TEST(ProgramStartUp, ToolTipsWakeUpAfter200Milliseconds) {
  QApplication& app = MainTestApp();
  const ProgramStartUp start_up(app);
  EXPECT_EQ(QApplication::applicationName(), u"Ruzodadarizadid"_s);
  EXPECT_EQ(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 200);
}

}  // namespace
