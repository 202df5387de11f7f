/*
 * Exercises language files from both sides: looking up form properties and constants, and writing
 * constants back into a template. Each test puts its own small XML file in a temporary folder or
 * works on paths alone, so none depends on an installed language file. For a property lookup the
 * loader is given its file, then its language, then loaded, and only then asked. The server test
 * needs no such steps, as its constructor takes the file name.
 */
#include "app/LangLoader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include <QFile>

#include "app/Language.h"
#include "foundation/Exceptions.h"
#include "foundation/Stream.h"
#include "foundation/Utils.XML.Simple.h"
#include "testsupport/TestSupport.h"

using namespace Qt::StringLiterals;

namespace {

TEST(LangLoader, FormPropertiesAreFoundByFormComponentAndPath) {
  testsupport::TempFolder tmp;
  TLangLoader loader;
  loader.SetFileName(tmp.Write(u"forms.lng"_s,
                               "<languages><language name=\"English\"><components>"
                               "<component name=\"TwnMain\">"
                               "<property name=\"Caption\">Bidder %s</property>"
                               "<component name=\"lvItems\">"
                               "<property name=\"Columns.Items[2].Caption\">Quantity</property>"
                               "</component></component>"
                               "</components></language></languages>"));
  // Written in lower case while the file says "English": the language name has to match ignoring
  // case.
  loader.SetLanguage(u"english"_s);
  loader.EnsureLoaded();
  struct Case {
    const char* what;
    QString form, component, path;
    bool main;
    std::optional<QString> expected;
  };
  // The flag `main` decides where the path is looked up. In the fourth row it is true, so
  // "Caption" comes from the form although a component is named; in the fifth, the path exists
  // only below lvItems and is therefore not found.
  const Case cases[] = {
      {"the form's own property", u"TwnMain"_s, u"wnMain"_s, u"Caption"_s, true, u"Bidder %s"_s},
      {"letter case does not matter", u"TWNMAIN"_s, QString(), u"caption"_s, true, u"Bidder %s"_s},
      {"a component's collection item", u"TwnMain"_s, u"LVITEMS"_s, u"Columns.Items[2].Caption"_s, false,
       u"Quantity"_s},
      {"the component's path on the form", u"TwnMain"_s, u"lvItems"_s, u"Caption"_s, true, u"Bidder %s"_s},
      {"a component's path is not the form's", u"TwnMain"_s, QString(), u"Columns.Items[2].Caption"_s, true,
       std::nullopt},
      {"another form", u"TwnSums"_s, QString(), u"Caption"_s, true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QString value;
    const bool found = loader.GetPropStr(c.form, c.component, c.path, c.main, value);
    // Folds the result flag and the text into one value, so a miss compares equal to nullopt
    // whatever `value` holds.
    EXPECT_EQ(found ? std::optional<QString>(value) : std::nullopt, c.expected);
  }
}

TEST(LangLoader, RelativeNamesStartBesideTheProgram) {
  TLangLoader loader;
  // Drops the last path section, as "/a/b/x.lng" becomes "/a/b". It is read before any name is
  // set, while the loader still has its default path.
  const QString program_folder = loader.IntFileName().section(u'/', 0, -2);
  loader.SetFileName(u"lang/english.lng"_s);
  EXPECT_EQ(loader.IntFileName(), program_folder + u"/lang/english.lng"_s);
  loader.SetFileName(u"/opt/x.lng"_s);
  EXPECT_EQ(loader.IntFileName(), u"/opt/x.lng"_s);
}

TEST(LangLoader, TemplateConstsAreAddedAndReplacedInPlace) {
  testsupport::TempFolder tmp;
  const QString path = tmp.Write(u"template.xml"_s,
                                 "<languagestemplate><language><consts>"
                                 "<const name=\"ULangMain.sCAP_BANK\">Bank</const>"
                                 "<const name=\"ULangMain.sCAP_BANK_ID\">BLZ</const>"
                                 "</consts></language></languagestemplate>");
  // Three names but two values. The first name differs from the existing entry only in case, so it
  // must replace that text and keep the file's spelling; the other two are appended in order. The
  // ampersand and the umlaut check escaping and encoding on the way through the file.
  TLangLoader::SaveTemplateConsts({u"ulangmain.scap_bank"_s, u"ULangHelp.sCAP_MAIN_CAPTION"_s, u"Lang.X"_s},
                                  {u"Geldinstitut"_s, u"Inhalt & Übersicht"_s}, path);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  MemoryStream stream(file.readAll());
  const std::unique_ptr<TXMLNode> doc = TXMLNode::CreateDoc(enUnknown);
  doc->LoadFromStream(stream);
  const IXMLNodeList consts = doc->SelectNodes(u"languagestemplate/language/consts/const");
  // Two constants were there and two are added. A hard assertion, because the loop below indexes
  // up to 3.
  ASSERT_EQ(consts->Count(), 4);
  const std::pair<QString, QString> expected[] = {
      {u"ULangMain.sCAP_BANK"_s, u"Geldinstitut"_s},
      {u"ULangMain.sCAP_BANK_ID"_s, u"BLZ"_s},
      {u"ULangHelp.sCAP_MAIN_CAPTION"_s, u"Inhalt & Übersicht"_s},
      {u"Lang.X"_s, u""_s},  // no value given: empty
  };
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(consts->GetItems(i)->GetAttrValue(u"name"), expected[i].first);
    EXPECT_EQ(consts->GetItems(i)->NodeValue(), expected[i].second);
  }

  // A file that is no XML yet is started afresh; a folder that does not exist is a German error.
  const QString broken = tmp.Write(u"broken.xml"_s, "no xml");
  TLangLoader::SaveTemplateConsts({u"A"_s}, {u"a"_s}, broken);
  QFile again(broken);
  ASSERT_TRUE(again.open(QIODevice::ReadOnly));
  // Looks at the raw bytes, so the element's written form is checked and not just what a parser
  // makes of it.
  EXPECT_TRUE(again.readAll().contains("<const name=\"A\">a</const>"));
  EXPECT_THROW(TLangLoader::SaveTemplateConsts({u"A"_s}, {}, tmp.File(u"none/x.xml"_s)), Exception);
}

TEST(LangServer, LookupsFromManyThreadsSeeOneFile) {
  testsupport::TempFolder tmp;
  TLangServer server(tmp.Write(
      u"t.lng"_s, "<languages><language><consts><const name=\"k\">v</const></consts></language></languages>"));
  std::vector<std::thread> threads;
  // Atomic because four threads count into it. Each thread adds 1000 hits, so a single failed or
  // wrong lookup leaves the total below 4000.
  std::atomic<int> found{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) {
        QString value;
        if (server.GetConstStr(u"K"_s, value) && value == u"v"_s) ++found;
      }
    });
  }
  // Joining comes before the count is read, and before the locals that the threads hold by
  // reference go out of scope.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(found, 4000);
  EXPECT_EQ(server.GetConstOrOrigStr(u"other"_s, u"orig"_s), u"orig"_s);
  // Two calls must hand out the same object, not a server each.
  EXPECT_EQ(&DefaultLangServer(), &DefaultLangServer());
}

}  // namespace
