/*
 * Checks how forms take their texts from a language file and how those texts are written out as a
 * template for translators. The translation tests write a small XML file, point the shared
 * language server at it only while a form is built, then look at the form's controls. The template
 * tests go the other way: each form's language client saves its entry to one common file, which is
 * parsed back into flat keys and compared with what the forms asked for. The application object
 * has to exist before any widget, so each test starts with MainTestApp(). The last test stands
 * apart and covers the program's start-up settings.
 */
#include "app/widgets/LangClient.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QStyle>
#include <QXmlStreamReader>

#include "app/ULangServer.h"
#include "app/widgets/StartUp.h"
#include "app/widgets/UAbout.h"
#include "app/widgets/UBQDiscountEdit.h"
#include "app/widgets/UBeZuPos.h"
#include "app/widgets/UCommunication.h"
#include "app/widgets/UErrorLog.h"
#include "app/widgets/UHelp.h"
#include "app/widgets/UItemDataMissing.h"
#include "app/widgets/ULicense.h"
#include "app/widgets/UMain.h"
#include "app/widgets/UStLEdit.h"
#include "app/widgets/USums.h"
#include "app/widgets/tests/MainTestApp.h"
#include "foundation/Utils.CurrFct.h"
#include "foundation/widgets/FormsEx.h"
#include "foundation/widgets/Utils.WN.CurrChange.h"
#include "foundation/widgets/Utils.WN.CurrDate.h"
#include "foundation/widgets/Utils.WN.CurrFind.h"
#include "testsupport/TestSupport.h"

using namespace Qt::StringLiterals;

namespace {

// A form as the program builds one: named controls, then Loaded() (which runs the start-up's hook).
class TwnProbe : public TFormEx {
 public:
  // Controls get their object names and initial texts before Loaded(), because translation happens
  // inside that call and finds controls by object name. A control named after it would keep its
  // built-in text.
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
  // Both are children of the form, which deletes them; the tests read them directly.
  QLabel* lbName;
  QLineEdit* edValue;
};

// The main server reads `xml` while `make` builds what it translates; the file is forgotten afterwards.
template <class F>
void WithLanguageFile(const testsupport::TempFolder& tmp, const QByteArray& xml, F make) {
  // The server is shared by the whole test process, so the previous file name is put back for
  // later tests. A form built in make() keeps its translated texts after that.
  TLangServer& server = LangMainServer()->LangServer();
  const QString old = server.FileName();
  server.SetFileName(tmp.Write(u"probe.lng"_s, xml));
  make();
  server.SetFileName(old);
}

// Keys match whatever their case: the file says TWNPROBE and "caption" for the class TwnProbe and
// its Caption.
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
  // Three kinds of unusable input: XML cut off in the middle, binary data and an empty file. The
  // binary one passes its length, 9, because it starts with a zero byte that would otherwise end
  // it at once. Its literal is split after \x01 since the "b" of "binary" would be read as another
  // hex digit.
  for (const QByteArray& xml : {QByteArray("<languages><language><components><component name=\"TwnProbe\">"),
                                QByteArray("\x00\x01"
                                           "binary"
                                           "\xff",
                                           9),
                                QByteArray()}) {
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
  // A fixed width sets minimum and maximum together, so a translated width has to move both from
  // 40 to 64.
  label->setFixedWidth(40);
  TLangClient* client = nullptr;
  WithLanguageFile(tmp, R"(<languages><language><components><component name="TwnGrid">
      <property name="Width">250</property><property name="Height">1,5</property>
      <property name="Columns.Items[2].Caption">Quantity</property>
      <component name="lbFixed"><property name="Width">64</property></component>
      </component></components></language></languages>)",
                   [&] {
                     // The form is a plain QWidget without a class of its own, so the key to look
                     // up in the file is handed over explicitly.
                     client = new TLangClient(form, u"TwnGrid"_s);
                     // column2 is an ordinary string, not a property of a widget; the client
                     // reaches it only through this getter and setter, found by the path text. The
                     // path is registered before Loaded(), which applies the file.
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

TEST(LangClient, CurrencyDialogsAreReachedByTheLanguageFile) {
  MainTestApp();
  testsupport::TempFolder tmp;
  TCurrList::CreateMain();
  std::unique_ptr<TFCurrFind> find;
  std::unique_ptr<TwnCurrChange> change;
  std::unique_ptr<TFCurrDate> date;
  // The file holds &amp;amp; because a bare ampersand is not valid XML. The parser turns it back
  // into the single & with which Qt marks a button's shortcut letter.
  WithLanguageFile(tmp, R"(<languages><language><components>
      <component name="TFCurrFind"><component name="btDefine"><property name="Caption">&amp;Define</property></component>
        <component name="btAbort"><property name="Caption">&amp;Cancel</property></component></component>
      <component name="TwnCurrChange"><component name="Label3"><property name="Caption">Display</property></component>
        <component name="Button2"><property name="Caption">&amp;Cancel</property></component></component>
      <component name="TFCurrDate"><component name="Label1"><property name="Caption">Factor</property></component>
        <component name="btOk"><property name="Caption">&amp;OK</property></component></component>
      </components></language></languages>)",
                   [&] {
                     find = std::make_unique<TFCurrFind>();
                     change = std::make_unique<TwnCurrChange>();
                     date = std::make_unique<TFCurrDate>();
                   });
  EXPECT_EQ(find->btDefine->text(), u"&Define"_s);
  EXPECT_EQ(find->btAbort->text(), u"&Cancel"_s);
  EXPECT_EQ(change->Button2->text(), u"&Cancel"_s);
  EXPECT_EQ(change->findChild<QLabel*>(u"Label3"_s)->text(), u"Display"_s);
  EXPECT_EQ(date->findChild<QLabel*>(u"Label1"_s)->text(), u"Factor"_s);
  EXPECT_EQ(date->btOk->text(), u"&OK"_s);
  EXPECT_EQ(date->Button2->text(), u"&Abbrechen"_s) << "what the file does not name stays German";
}

// The keys of a translator's template: form class, component name ("" for the form) and property path,
// case-folded and joined by "|".
QSet<QString> TemplateKeys(const QString& file) {
  QSet<QString> keys;
  QFile in(file);
  // An unreadable file gives an empty set and no failure here; it shows up in the callers, whose
  // expected keys are then absent.
  if (!in.open(QIODevice::ReadOnly)) return keys;
  QXmlStreamReader xml(&in);
  QString form_class;
  QStringList path;  // names of the open "component" elements
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement() && xml.name() == u"component") {
      // Only the outermost component supplies the class; nested components belong to that form.
      if (path.isEmpty()) form_class = xml.attributes().value(QStringLiteral("class")).toString();
      path << xml.attributes().value(QStringLiteral("name")).toString();
    } else if (xml.isEndElement() && xml.name() == u"component") {
      // The list cannot be empty here: the reader reports an end element only when it matches an
      // open one, and each open component added a name.
      path.removeLast();
    } else if (xml.isStartElement() && xml.name() == u"property" && !path.isEmpty()) {
      // With one open component the property is the form's own and the middle part stays empty, as
      // in "twnprobe||caption". Deeper down only the innermost name counts, as in
      // "twnprobe|lbname|caption".
      keys << (form_class + u'|' + (path.size() > 1 ? path.last() : QString()) + u'|' +
               xml.attributes().value(QStringLiteral("name")).toString())
                  .toCaseFolded();
    }
  }
  // atEnd() is also true after a parse error, so malformed XML ends the loop quietly and is
  // reported only here.
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  return keys;
}

TEST(LangClient, TemplateOfAllFormsListsEveryKeyTheFormsUse) {
  MainTestApp();
  TCurrList::CreateMain();
  testsupport::TempFolder tmp;
  const QString file = tmp.File(u"vorlage.xml"_s);
  // Factories instead of finished forms, so that each form is built, saved and destroyed within
  // its own pass of the loop.
  const std::vector<std::function<std::unique_ptr<QWidget>()>> forms = {
      [] { return std::make_unique<TwnMain>(); },           [] { return std::make_unique<TwnAbout>(); },
      [] { return std::make_unique<TwnBQDiscountEdit>(); }, [] { return std::make_unique<TwnBeZuPos>(); },
      [] { return std::make_unique<TwnCommunication>(); },  [] { return std::make_unique<TwnErrorLog>(); },
      [] { return std::make_unique<TwnHelp>(); },           [] { return std::make_unique<TwnItemDataMissing>(); },
      [] { return std::make_unique<TwnLicense>(); },        [] { return std::make_unique<TwnStLEdit>(); },
      [] { return std::make_unique<TwnSums>(); },           [] { return std::make_unique<TwnCurrChange>(); },
      [] { return std::make_unique<TFCurrDate>(); },        [] { return std::make_unique<TFCurrFind>(); },
  };
  QSet<QString> used;
  QStringList classes;
  for (const auto& make : forms) {
    const std::unique_ptr<QWidget> form = make();
    // Only direct children are searched, so the client of a form nested inside this one is not
    // taken by mistake.
    auto* client = form->findChild<TLangClient*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(client, nullptr) << form->metaObject()->className();
    // The keys the form asked the language file for, of the translator's properties.
    QString form_class;
    // Props() is read before LoadAllComponents() is called, so that "used" holds what the form
    // itself asked for and not what the template run gathers.
    for (const TLangClient::TLangProp& prop : client->Props()) {
      // The part after the last dot: "Columns.Items[2].Caption" gives "Caption". Without a dot
      // lastIndexOf() returns -1, mid(0) follows and the whole name remains.
      const QString last = prop.PropName.mid(prop.PropName.lastIndexOf(u'.') + 1);
      if (!prop.Component || !QStringList{u"Caption"_s, u"Hint"_s, u"Text"_s}.contains(last, Qt::CaseInsensitive))
        continue;
      // Built in the same shape as the keys of TemplateKeys(), with an empty middle part for the
      // form and case folded, so the two sets can be compared directly.
      used << (client->FormClass() + u'|' + (prop.IsForm ? QString() : prop.Component->objectName()) + u'|' +
               prop.PropName)
                  .toCaseFolded();
    }
    classes << client->FormClass();
    client->LoadAllComponents();
    client->SaveToTemplate(file);
  }
  const QSet<QString> listed = TemplateKeys(file);
  for (const QString& key : used) EXPECT_TRUE(listed.contains(key)) << key.toStdString();
  // Guards the loop above, which would pass without checking anything if no keys had been
  // collected.
  EXPECT_GT(used.size(), 100);
  // Every form has its entry, none replaced another's.
  for (const QString& form_class : classes)
    EXPECT_TRUE(std::any_of(listed.begin(), listed.end(), [&](const QString& key) {
      // The separator belongs to the prefix; without it a class whose name merely begins another's
      // would count as listed through that other class's keys.
      return key.startsWith(form_class.toCaseFolded() + u'|');
    })) << form_class.toStdString();
}

TEST(LangClient, TemplateIsWrittenAnewForItsFormAndKeepsTheOthers) {
  MainTestApp();
  testsupport::TempFolder tmp;
  const QString file = tmp.File(u"vorlage.xml"_s);
  {
    TwnProbe probe;
    auto* client = probe.findChild<TLangClient*>();
    ASSERT_NE(client, nullptr);
    client->LoadAllComponents({u"caption"_s});
    // Only captions, the form's first, then the components by name.
    QStringList listed;
    for (const TLangClient::TLangProp& prop : client->Props())
      listed << (prop.IsForm ? u"form"_s : prop.Component->objectName()) + u'.' + prop.PropName;
    // edValue is missing because a line edit has no caption; its text and hint are left out by the
    // filter. The filter's "caption" matches "Caption" regardless of case.
    EXPECT_EQ(listed, (QStringList{u"form.Caption"_s, u"lbName.Caption"_s}));
    client->SaveToTemplate(file);
    // Changing the text between the two saves shows that the second one writes the current value
    // over the first entry.
    probe.lbName->setText(u"Neu"_s);
    client->SaveToTemplate(file);  // the form's entry is replaced, not repeated
  }
  TCurrList::CreateMain();
  TFCurrDate other;
  // A second form saved to the same file must add its entry and leave the probe's in place; both
  // are looked for below.
  other.findChild<TLangClient*>()->SaveToTemplate(file);
  QFile in(file);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  const QByteArray xml = in.readAll();
  EXPECT_EQ(xml.count("class=\"TwnProbe\""), 1);
  EXPECT_TRUE(xml.contains("class=\"TFCurrDate\""));
  EXPECT_TRUE(xml.contains(">Neu</property>"));
  EXPECT_TRUE(xml.contains("type=\"tkUString\""));
  EXPECT_TRUE(TemplateKeys(file).contains(u"twnprobe|lbname|caption"_s));
}

// MainTestApp() does not create a ProgramStartUp, so the test makes one on the shared application
// and then reads back the name and the style's delay.
TEST(ProgramStartUp, ToolTipsWakeUpAfter200Milliseconds) {
  QApplication& app = MainTestApp();
  const ProgramStartUp start_up(app);
  EXPECT_EQ(QApplication::applicationName(), u"Ruzodadarizadid"_s);
  EXPECT_EQ(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 200);
}

}  // namespace
