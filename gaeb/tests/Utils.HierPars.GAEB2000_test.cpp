#include "gaeb/Utils.HierPars.GAEB2000.h"

#include <gtest/gtest.h>

#include <vector>

#include <QDir>

#include "foundation/DateTime.h"
#include "foundation/Exceptions.h"
#include "foundation/FileText.h"
#include "foundation/FormatSettings.h"
#include "foundation/Stream.h"
#include "foundation/Utils.WStrFct.h"
#include "testsupport/TestSupport.h"

namespace {

QByteArray Save(TGAEB2000Parser& parser) {
  MemoryStream stream;
  parser.SaveToStream(stream);
  return stream.Bytes();
}

void Load(TGAEB2000Parser& parser, const QByteArray& bytes) {
  MemoryStream stream(bytes);
  parser.LoadFromStream(stream);
}

// The decoded value at a "\" path, or "<missing>".
QString ValueAt(const TGAEB2000Parser& parser, const QString& path) {
  const TCustomEntry* entry = parser.FindPath(path);
  return entry != nullptr ? entry->Value() : u"<missing>"_qs;
}

// Sets the program's format settings for one test and restores them afterwards.
class ProgramSettingsScope {
 public:
  explicit ProgramSettingsScope(const FormatSettings& settings) : saved_(ProgramFormatSettings()) {
    SetProgramFormatSettings(settings);
  }
  ~ProgramSettingsScope() { SetProgramFormatSettings(saved_); }
  ProgramSettingsScope(const ProgramSettingsScope&) = delete;
  ProgramSettingsScope& operator=(const ProgramSettingsScope&) = delete;

 private:
  FormatSettings saved_;
};

// The sample document as the device lays it out.
void BuildSample(TGAEB2000Parser& parser) {
  parser.SetWriteOffset(2);
  TCustomEntry* root = parser.AddFolder(u"GAEB"_qs);
  root->AddFolder(u"GAEBInfo"_qs)->AddProp(u"Version"_qs, u"1.1"_qs);
  TCustomEntry* lv = root->AddFolder(u"LV"_qs);
  lv->AddProp(u"Bez"_qs, u"A [B] #1 & C | D"_qs);
  lv->AddProp(u"Text"_qs, u"Zeile 1\r\nZeile 2\r\nZeile 3\r\n"_qs);
}

const QByteArray kSampleFile =
    "#begin[GAEB]\r\n"
    "  #begin[GAEBInfo]\r\n"
    "    [Version]1.1[end]\r\n"
    "  #end[GAEBInfo]\r\n"
    "  #begin[LV]\r\n"
    "    [Bez]A &#91;B&#93; &#35;1 &#38; C &#124; D[end]\r\n"
    "    [Text]\r\n"
    "    Zeile 1\r\n"
    "    Zeile 2\r\n"
    "    Zeile 3\r\n"
    "    [end]\r\n"
    "  #end[LV]\r\n"
    "#end[GAEB]3|3";

TEST(GAEB2000Parser, WritesTheTaggedLayout) {
  TGAEB2000Parser parser;
  BuildSample(parser);
  EXPECT_EQ(Save(parser), kSampleFile);
}

TEST(GAEB2000Parser, LoadAndSaveKeepEveryByte) {
  TGAEB2000Parser parser;
  parser.SetWriteOffset(2);
  Load(parser, kSampleFile);
  EXPECT_EQ(parser.SyntaxErrors(), 0);
  EXPECT_EQ(ValueAt(parser, u"GAEB\\GAEBInfo\\Version"_qs), u"1.1"_qs);
  EXPECT_EQ(ValueAt(parser, u"GAEB\\LV\\Bez"_qs), u"A [B] #1 & C | D"_qs);
  // The indented "[end]" line ends the text with a line break.
  EXPECT_EQ(ValueAt(parser, u"GAEB\\LV\\Text"_qs), u"Zeile 1\r\nZeile 2\r\nZeile 3\r\n"_qs);
  const QByteArray again = Save(parser);
  EXPECT_EQ(again, kSampleFile);
  Load(parser, again);
  EXPECT_EQ(Save(parser), kSampleFile);
}

TEST(GAEB2000Parser, WritesEveryEntryForm) {
  TGAEB2000Parser parser;
  TCustomEntry* root = parser.AddFolder(u"R"_qs);
  root->AddProp(u"Empty"_qs, QString());
  root->AddComment(QString(), u"note [x] & y"_qs);
  root->AddComment(QString(), QString());
  root->AddComment(QString(), u"two\nlines"_qs);
  root->AddPropStruct(u"S"_qs, {u"a|b"_qs, QString(), u"c"_qs});
  root->AddFolder(u"Unused"_qs);  // a section without entries is left out
  root->AddFolder(u"Sub"_qs)->AddProp(u"Ctl"_qs, u"a\x01\tb"_qs);
  const QByteArray expected =
      "#begin[R]\r\n"
      "[Empty][end]\r\n"
      "## note [x] & y\r\n"
      "##\r\n"
      "## two\r\n"
      "## lines\r\n"
      "[S]a&#124;b||c[end]\r\n"
      "#begin[Sub]\r\n"
      "[Ctl]a \tb[end]\r\n"
      "#end[Sub]\r\n"
      "#end[R]2|6";
  EXPECT_EQ(Save(parser), expected);

  TGAEB2000Parser read;
  Load(read, expected);
  EXPECT_EQ(read.SyntaxErrors(), 0);
  const TCustomEntry* r = read.FindFolder(u"R"_qs);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->Count(), 7);
  EXPECT_TRUE(r->Items(0)->GetIsNull());
  EXPECT_TRUE(r->Items(1)->IsComment());
  EXPECT_EQ(r->Items(1)->Value(), u"note [x] & y"_qs);
  EXPECT_EQ(r->Items(2)->Value(), QString());
  EXPECT_TRUE(r->Items(5)->IsStruct());
  EXPECT_EQ(r->Items(5)->GetAsStruct(), (QStringList{u"a|b"_qs, QString(), u"c"_qs}));
  // A control character other than the tab was written raw: a blank now, the tab stays.
  EXPECT_EQ(ValueAt(read, u"R\\Sub\\Ctl"_qs), u"a \tb"_qs);
  // The comment of two lines reads back as two comments: one more entry in the count.
  EXPECT_EQ(Save(read), expected.chopped(1) + "7");
  // Read leniently: a foreign file's control character stays in the value read.
  TGAEB2000Parser foreign;
  Load(foreign, "#begin[R]\r\n[Ctl]a\x01\tb[end]\r\n#end[R]");
  EXPECT_EQ(ValueAt(foreign, u"R\\Ctl"_qs), u"a\x01\tb"_qs);
}

TEST(GAEB2000Parser, ToleratesWhatForeignFilesDo) {
  struct Case {
    const char* name;
    QByteArray file;
    int errors;
    const char16_t* path;
    const char16_t* value;
  };
  const Case cases[] = {
      {"tags in any case", "#BEGIN[GAEB]\n#Begin[LV]\n[Bez]x[END]\n#END[lv]\n#END[gaeb]", 0, u"GAEB\\LV\\Bez", u"x"},
      {"LF only", "#begin[G]\n  [T]\n  a\n  b\n  [end]\n#end[G]", 0, u"G\\T", u"a\r\nb\r\n"},
      {"CR only", "#begin[G]\r  [T]\r  a\r  b\r[end]\r#end[G]", 0, u"G\\T", u"a\r\nb"},
      {"text before the section", "Kopf ohne Bedeutung\r\n#begin[G]\r\n[A]1[end]\r\n#end[G]", 0, u"G\\A", u"1"},
      {"no closing line", "#begin[GAEB]\r\n  [Bez]x[end]\r\n", 1, u"GAEB\\Bez", u"x"},
      {"closed by another name", "#begin[GAEB]\r\n[Bez]x[end]\r\n#end[Other]", 1, u"GAEB\\Bez", u"x"},
      {"raw brackets in RTF", "#begin[G]\r\n[T]{\\rtf1 [a] & #b}[end]\r\n#end[G]", 0, u"G\\T", u"{\\rtf1 [a] & #b}"},
      {"control bytes kept", "#begin[G]\r\n[T]a\x02\x1F b[end]\r\n#end[G]", 0, u"G\\T", u"a\x02\x1F b"},
      {"entities", "#begin[G]\r\n[T]&#0;|&#128512;|&#99999999999;[end]\r\n#end[G]", 0, u"G\\T",
       u"&#0;|\U0001F600|&#99999999999;"},
      {"blank-only line keeps the indentation", "#begin[G]\r\n    [T]\r\n    a\r\n\r\n      b\r\n    [end]\r\n#end[G]",
       0, u"G\\T", u"a\r\n\r\n  b\r\n"},
      {"entries without line breaks", "#begin[G][A]1[end][B]2[end]#end[G]", 0, u"G\\B", u"2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TGAEB2000Parser parser;
    Load(parser, c.file);
    EXPECT_EQ(parser.SyntaxErrors(), c.errors);
    EXPECT_EQ(ValueAt(parser, QString::fromUtf16(c.path)), QString::fromUtf16(c.value));
  }
}

TEST(GAEB2000Parser, CountsOneErrorPerSectionCutOff) {
  struct Case {
    const char* name;
    QByteArray file;
    int errors;
    const char16_t* kept;  // path of a value read before the cut, "x"
  };
  const Case cases[] = {
      {"after a property in two sections", "#begin[GAEB]\r\n#begin[LV]\r\n[Bez]x[end]\r\n", 2, u"GAEB\\LV\\Bez"},
      {"inside a property in two sections", "#begin[GAEB]\r\n#begin[LV]\r\n[Bez]x[end]\r\n[Text]\r\nab", 3,
       u"GAEB\\LV\\Bez"},
      {"inside a section name", "#begin[GAEB]\r\n[Bez]x[end]\r\n#begin[LV", 2, u"GAEB\\Bez"},
      {"inside a closing name", "#begin[GAEB]\r\n[Bez]x[end]\r\n#end[GA", 1, u"GAEB\\Bez"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TGAEB2000Parser parser;
    Load(parser, c.file);
    EXPECT_EQ(parser.SyntaxErrors(), c.errors);
    EXPECT_EQ(ValueAt(parser, QString::fromUtf16(c.kept)), u"x"_qs);
  }
  TGAEB2000Parser parser;
  Load(parser, cases[1].file);
  EXPECT_EQ(ValueAt(parser, u"GAEB\\LV\\Text"_qs), QString());  // a value cut off is not taken
}

TEST(GAEB2000Parser, ReadsOnlyFilesThatStartASectionEarly) {
  const QByteArray section = "#begin[G]\r\n[A]1[end]\r\n#end[G]";
  TGAEB2000Parser parser;
  Load(parser, QByteArray(1017, ' ') + section);  // "#begin" ends at byte 1023
  EXPECT_EQ(parser.FolderCount(), 1);
  Load(parser, QByteArray(1100, ' ') + section);
  EXPECT_EQ(parser.FolderCount(), 0);
  EXPECT_EQ(parser.SyntaxErrors(), 0);
  Load(parser, QByteArray());
  EXPECT_EQ(parser.FolderCount(), 0);
  // One load reads one root section.
  Load(parser, section + "\r\n#begin[H]\r\n[B]2[end]\r\n#end[H]");
  EXPECT_EQ(parser.FolderCount(), 1);
}

TEST(GAEB2000Parser, SwitchesCodePageAfterGaebInfo) {
  const QByteArray body =
      "#begin[GAEB]\r\n[Vorher]\x84[end]\r\n#begin[GAEBInfo]\r\n[Zeichensatz]oem[end]\r\n#end[GAEBInfo]\r\n"
      "[Nachher]\x84[end]\r\n#end[GAEB]";
  TGAEB2000Parser parser;
  Load(parser, body);
  EXPECT_EQ(ValueAt(parser, u"GAEB\\Vorher"_qs), u"„"_qs);
  EXPECT_EQ(ValueAt(parser, u"GAEB\\Nachher"_qs), u"ä"_qs);
  EXPECT_EQ(parser.CodePage(), TGAEB2000Parser::cpASCII);
  EXPECT_TRUE(parser.CodePageSwitched());

  // A byte-order mark wins over the file's word and over a code page set before.
  TGAEB2000Parser marked;
  marked.SetCodePage(TGAEB2000Parser::cpASCII);
  QByteArray utf8 = body;
  utf8.replace("\x84", "\xC3\xA4");
  Load(marked, "\xEF\xBB\xBF" + utf8);
  EXPECT_EQ(ValueAt(marked, u"GAEB\\Vorher"_qs), u"ä"_qs);
  EXPECT_EQ(ValueAt(marked, u"GAEB\\Nachher"_qs), u"ä"_qs);
  EXPECT_EQ(marked.CodePage(), TGAEB2000Parser::cpUnicode);
  EXPECT_FALSE(marked.CodePageSwitched());

  // "UNICODE" switches a file without mark to UTF-8. Reading goes on at the right byte however many
  // bytes the characters before the switch take in UTF-8 (here 2 and 3 for one character).
  TGAEB2000Parser unicode;
  QByteArray word = utf8;
  word.replace("oem", "UNICODE");
  word.replace("[Vorher]\xC3\xA4", "[Vorher]\xC3\xA4\xE2\x98\x82\xE2\x98\x82");
  Load(unicode, word);
  EXPECT_EQ(unicode.SyntaxErrors(), 0);
  EXPECT_EQ(ValueAt(unicode, u"GAEB\\Vorher"_qs), u"Ã¤â˜‚â˜‚"_qs);
  EXPECT_EQ(ValueAt(unicode, u"GAEB\\Nachher"_qs), u"ä"_qs);
}

// An editor puts a UTF-8 mark before a file of a one-byte code page: the mark was taken over the head's
// "ANSI", and "Müller" read as "M\uFFFDller" without a word. A text that is no UTF-8 under such a mark
// is read in the code page the head names; a text that is UTF-8 stays UTF-8, whatever the head says.
TEST(GAEB2000Parser, AUtf8MarkBeforeATextOfAOneByteCodePageReadsItInTheHeadsCodePage) {
  struct Case {
    const char* what;
    QByteArray charset, name;
    TGAEB2000Parser::TCodePage code_page;
  };
  const Case cases[] = {
      {"ANSI text", "ANSI", "M\xFCller", TGAEB2000Parser::cpANSI},
      {"OEM text", "OEM", "M\x81ller", TGAEB2000Parser::cpASCII},
      {"UTF-8 text under ANSI", "ANSI", "M\xC3\xBCller", TGAEB2000Parser::cpUnicode},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TGAEB2000Parser parser;
    Load(parser, "\xEF\xBB\xBF#begin[GAEB]\r\n#begin[GAEBInfo]\r\n[Zeichensatz]" + c.charset +
                     "[end]\r\n#end[GAEBInfo]\r\n[Name1]" + c.name + "[end]\r\n#end[GAEB]");
    EXPECT_EQ(parser.SyntaxErrors(), 0);
    EXPECT_EQ(ValueAt(parser, u"GAEB\\Name1"_qs), u"Müller"_qs);
    EXPECT_EQ(parser.CodePage(), c.code_page);
  }
}

// Names compare without regard to case exactly as the base's Unicode comparison orders them.
TEST(GAEB2000Parser, ComparesNamesAsTheBaseDoes) {
  const QString names[] = {
      u""_qs,     u"GAEB"_qs,        u"gaeb"_qs,        u"GAEBInfo"_qs, u"GAEBinfo"_qs, u"Kurztext"_qs, u"KURZTEXT"_qs,
      u"Kurz"_qs, u"Z"_qs,           u"_"_qs,           u"[a]"_qs,      u"@"_qs,        u"\u00C4nd"_qs, u"\u00E4nd"_qs,
      u"And"_qs,  u"Stra\u00DFe"_qs, u"STRA\u00DFE"_qs, u"\u212Aa"_qs,  u"ka"_qs};
  TGAEB2000Parser parser;
  const TCustomParser& base = parser;
  for (const QString& a : names) {
    for (const QString& b : names) {
      SCOPED_TRACE(testing::Message() << a.toStdString() << " / " << b.toStdString());
      const int expected = QString::compare(a, b, Qt::CaseInsensitive);
      const int got = base.CompareName(a, b);
      EXPECT_EQ(got < 0, expected < 0);
      EXPECT_EQ(got == 0, expected == 0);
    }
  }
}

TEST(GAEB2000Parser, WritesInItsCodePage) {
  struct Case {
    TGAEB2000Parser::TCodePage page;
    QByteArray bytes;
  };
  const Case cases[] = {
      {TGAEB2000Parser::cpNone, "#begin[G]\r\n[A]\xE4\x80[end]\r\n#end[G]1|1"},
      {TGAEB2000Parser::cpANSI, "#begin[G]\r\n[A]\xE4\x80[end]\r\n#end[G]1|1"},
      {TGAEB2000Parser::cpASCII, "#begin[G]\r\n[A]\x84\xD5[end]\r\n#end[G]1|1"},
      {TGAEB2000Parser::cpUnicode, "\xEF\xBB\xBF#begin[G]\r\n[A]\xC3\xA4\xE2\x82\xAC[end]\r\n#end[G]1|1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.page));
    TGAEB2000Parser parser;
    parser.SetCodePage(c.page);
    parser.AddFolder(u"G"_qs)->AddProp(u"A"_qs, u"ä€"_qs);
    const QByteArray bytes = Save(parser);
    EXPECT_EQ(bytes, c.bytes);
    TGAEB2000Parser read;
    read.SetCodePage(c.page);
    Load(read, bytes);
    EXPECT_EQ(ValueAt(read, u"G\\A"_qs), u"ä€"_qs);
  }
}

// A value of several lines in a nested section came back with a line break at its end that it never
// had (its "[end]" line was indented like its lines, which a reader takes as one more line): a name of
// two lines gained characters in every save. Now each value reads back as it was written.
TEST(GAEB2000Parser, ValuesOfSeveralLinesReadBackAsTheyWere) {
  const QString values[] = {u"Bau\r\nGmbH"_qs, u"Bau\r\nGmbH\r\n"_qs, u"\r\n  eingerückt\r\nZeile"_qs, u"a\r\n\r\nb"_qs,
                            u"a\r\n\r\n"_qs};
  for (const QString& value : values) {
    SCOPED_TRACE(value.toStdString());
    TGAEB2000Parser parser;
    parser.SetWriteOffset(2);
    TCustomEntry* section = parser.AddFolder(u"G"_qs)->AddFolder(u"A"_qs);
    section->AddProp(u"Name1"_qs, value);
    section->AddProp(u"Name2"_qs, u"danach"_qs);
    TGAEB2000Parser read;
    Load(read, Save(parser));
    EXPECT_EQ(read.SyntaxErrors(), 0);
    EXPECT_EQ(ValueAt(read, u"G\\A\\Name1"_qs), value);
    EXPECT_EQ(ValueAt(read, u"G\\A\\Name2"_qs), u"danach"_qs);
  }
}

// The GAEB files carry no tab and no DEL (each a blank, noted like every control character); a value
// the code page lacks characters of is noted with what the file holds. The settings file keeps its
// tabs.
TEST(GAEB2000Parser, NotesWhatAValueBecomesInTheFile) {
  for (const bool without_tabs : {true, false}) {
    SCOPED_TRACE(without_tabs);
    foundation::FixedTextLog log;
    TGAEB2000Parser parser;
    parser.SetValuesWithoutTabs(without_tabs);
    TCustomEntry* root = parser.AddFolder(u"G"_qs);
    root->AddProp(u"T"_qs, u"a\tb\x7F"_qs);
    root->AddProp(u"C"_qs, u"Łódź – Bau € GmbH"_qs);
    TGAEB2000Parser read;
    Load(read, Save(parser));
    const QString tabs = without_tabs ? u"a b "_qs : u"a\tb\x7F"_qs;
    EXPECT_EQ(ValueAt(read, u"G\\T"_qs), tabs);
    EXPECT_EQ(ValueAt(read, u"G\\C"_qs), u"?ód? – Bau € GmbH"_qs);
    EXPECT_EQ(parser.CarriedText(u"a\tb\x7F"_qs), tabs);
    EXPECT_EQ(parser.CarriedText(u"Łódź – Bau € GmbH"_qs), u"?ód? – Bau € GmbH"_qs);
    EXPECT_EQ(log.Texts(), without_tabs ? std::vector<QString>{u"a b "_qs} : std::vector<QString>{});
    ASSERT_EQ(log.RecodedTexts().size(), 1U);
    EXPECT_EQ(log.RecodedTexts()[0].given, u"Łódź – Bau € GmbH"_qs);
    EXPECT_EQ(log.RecodedTexts()[0].written, u"?ód? – Bau € GmbH"_qs);
  }
}

TEST(GAEB2000Parser, KeepsLongValuesOutsideTheEntries) {
  const QString long_text = QString(200, u'x') + u"[&]\r\n"_qs + QString(300, u'y');
  for (const bool memory_only : {false, true}) {
    SCOPED_TRACE(memory_only);
    TGAEB2000Parser parser;
    parser.SetUseMemOnly(memory_only);
    TCustomEntry* root = parser.AddFolder(u"G"_qs);
    root->AddProp(u"L"_qs, long_text);
    root->AddProp(u"S"_qs, u"kurz"_qs);
    EXPECT_EQ(ValueAt(parser, u"G\\L"_qs), long_text);
    TGAEB2000Parser read;
    read.SetUseMemOnly(memory_only);
    Load(read, Save(parser));
    EXPECT_EQ(ValueAt(read, u"G\\L"_qs), long_text);  // "[end]" at the start of its line adds no break
    EXPECT_FALSE(read.FindPath(u"G\\L"_qs)->GetIsNull());
  }
}

// Entries read share their names and short values (a large file holds millions of them) without
// being tied together: each value stays its own, also when more texts pass than the parser's table of
// recent texts holds, and across loads.
TEST(GAEB2000Parser, SharesTextsReadButNotTheirChanges) {
  constexpr int kDistinct = 10000;  // more short values than the table holds
  QByteArray file = "#begin[G]\r\n[K]gleich[end]\r\n[k]gleich[end]\r\n";
  for (int i = 0; i < kDistinct; ++i) file += "[K]v" + QByteArray::number(i) + "[end]\r\n";
  file += "[K]" + QByteArray(33, 'z') + "[end]\r\n[K]gleich[end]\r\n#end[G]";
  TGAEB2000Parser parser;
  for (int load = 0; load < 2; ++load) {
    SCOPED_TRACE(load);
    Load(parser, file);
    const TCustomEntry* root = parser.FindFolder(u"G"_qs);
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->Count(), kDistinct + 4);
    for (const int i : {0, 1, 4095, 4096, kDistinct - 1})
      EXPECT_EQ(root->Items(i + 2)->Value(), u"v"_qs + QString::number(i));
    EXPECT_EQ(root->Items(kDistinct + 2)->Value(), QString(33, u'z'));
    TCustomEntry* first = root->Items(0);
    TCustomEntry* second = root->Items(1);
    TCustomEntry* last = root->Items(kDistinct + 3);
    EXPECT_EQ(second->Name(), u"k"_qs);
    // One text in memory for the names (the equal values share their characters in the parser's
    // pool, and each read of one makes its string anew) ...
    EXPECT_EQ(first->Name().constData(), root->Items(2)->Name().constData());
    EXPECT_EQ(first->GetRawValue(), second->GetRawValue());
    // ... yet a change to one entry leaves the others as read.
    first->SetValue(u"anders"_qs);
    first->SetName(u"N"_qs);
    EXPECT_EQ(second->Value(), u"gleich"_qs);
    EXPECT_EQ(last->Value(), u"gleich"_qs);
    EXPECT_EQ(last->Name(), u"K"_qs);
  }
}

// The values of the entries live in the parser's table: a place freed by one entry and taken by
// another, a value moving to the store of long texts and back, and the names of all entries stay
// each entry's own.
TEST(GAEB2000Parser, KeepsEachEntrysValueThroughChangesAndDeletes) {
  TGAEB2000Parser parser;
  Load(parser, "#begin[G]\r\n[A]gleich[end]\r\n[B]gleich[end]\r\n[C]eigen[end]\r\n#end[G]");
  TCustomEntry* root = parser.FindFolder(u"G"_qs);
  ASSERT_NE(root, nullptr);
  const QString long_text(300, u'l');
  root->FindProperty(u"A"_qs)->SetValue(u"anders"_qs);
  EXPECT_EQ(ValueAt(parser, u"G\\B"_qs), u"gleich"_qs);  // read as the same text, not as the same value
  root->FindProperty(u"C"_qs)->SetValue(long_text);
  root->FindProperty(u"C"_qs)->SetValue(u"kurz"_qs);
  delete root->FindProperty(u"A"_qs);  // its own value's place is free again
  root->AddProp(u"D"_qs, u"neu"_qs);
  root->AddProp(u"E"_qs, long_text);
  root->FindProperty(u"B"_qs)->SetValue(u"auch anders"_qs);
  EXPECT_EQ(ValueAt(parser, u"G\\A"_qs), u"<missing>"_qs);
  EXPECT_EQ(ValueAt(parser, u"G\\B"_qs), u"auch anders"_qs);
  EXPECT_EQ(ValueAt(parser, u"G\\C"_qs), u"kurz"_qs);
  EXPECT_EQ(ValueAt(parser, u"G\\D"_qs), u"neu"_qs);
  EXPECT_EQ(ValueAt(parser, u"G\\E"_qs), long_text);
  QStringList names;
  for (const TCustomEntry* entry : *root) names << entry->Name();
  EXPECT_EQ(names, QStringList({u"B"_qs, u"C"_qs, u"D"_qs, u"E"_qs}));

  // What is written reads back the same, also into a parser that read another file before.
  TGAEB2000Parser read;
  Load(read, kSampleFile);
  Load(read, Save(parser));
  EXPECT_EQ(Save(read), Save(parser));
}

// A value beyond the bound keeps its first characters and is noted with the length it has in full
// (as a parse without bound reads it) and its line; values up to the bound stay whole.
TEST(GAEB2000Parser, KeepsTheStartOfValuesBeyondTheBound) {
  struct Case {
    const char* name;
    QByteArray value;  // as written between "[L]" and "[end]", in a section of level 1
    bool cut;
  };
  const Case cases[] = {
      {"one line at the bound", "0123456789", false},
      {"one line beyond it", "0123456789ab|cd", true},
      {"lines at the bound", "\r\n  01234\r\n  567[end]", false},
      {"lines and the break of an \"[end]\" line beyond it", "\r\n  01234\r\n  567\r\n  [end]", true},
      {"lines beyond it", "\r\n    0123\r\n      456\r\n\r\n    789\r\n    [end]", true},
      {"a first line beyond it", "\r\n    0123456789ABCDEF\r\n    x\r\n  [end]", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QByteArray file = "#begin[G]\r\n  [A]a[end]\r\n  [L]" + c.value;
    if (!c.value.endsWith("[end]")) file += "[end]";
    file += "\r\n  [B]b[end]\r\n#end[G]\r\n";
    TGAEB2000Parser whole;
    Load(whole, file);
    const QString full = whole.FindPath(u"G\\L"_qs)->GetRawValue();
    TGAEB2000Parser bound;
    bound.SetMaxValueChars(10);
    Load(bound, file);
    TCustomEntry* entry = bound.FindPath(u"G\\L"_qs);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->GetRawValue(), full.left(10));
    EXPECT_EQ(ValueAt(bound, u"G\\B"_qs), u"b"_qs);  // reading goes on after the value
    if (!c.cut) {
      EXPECT_TRUE(bound.ValueCuts().empty());
      continue;
    }
    ASSERT_EQ(bound.ValueCuts().size(), 1u);
    EXPECT_EQ(bound.ValueCuts()[0].entry, entry);
    EXPECT_EQ(bound.ValueCuts()[0].length, full.size());
    EXPECT_EQ(bound.ValueCuts()[0].line, 3);
    EXPECT_EQ(entry->Kind(), whole.FindPath(u"G\\L"_qs)->Kind());
  }
}

// The text is held as the file's bytes and decoded a name or value at a time: every encoding reads
// as the whole file decoded at once would, a character of several bytes or units included, also
// where a UTF-16 file is taken in pieces and a pair of surrogates stands across the pieces' border.
TEST(GAEB2000Parser, ReadsEveryEncodingAsItsCharacters) {
  const QString odd = u"Ä€\U0001D11E"_qs;  // two, three and four bytes of UTF-8; the last two units
  // The pair's first unit is the last of the first megabyte after the byte-order mark.
  const QString pad(((1 << 20) - 2) / 2 - 26, u'x');
  const QString text = u"#begin[G]\r\n[P]"_qs + pad + u"[end]\r\n[A]"_qs + odd + u"[end]\r\n## "_qs + odd +
                       u"\r\n  [L]\r\n  a"_qs + odd + u"\r\n  b\r\n[end]\r\n#end[G]"_qs;
  ASSERT_EQ(text.indexOf(u"[A]"_qs) + 3 + 2, ((1 << 20) - 2) / 2);
  struct Case {
    const char* name;
    const TEncoding& encoding;
  };
  const Case cases[] = {
      {"UTF-8", TEncoding::UTF8()}, {"UTF-16 LE", TEncoding::Unicode()}, {"UTF-16 BE", TEncoding::BigEndianUnicode()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TGAEB2000Parser parser;
    Load(parser, c.encoding.GetPreamble() + c.encoding.GetBytes(text));
    EXPECT_EQ(parser.SyntaxErrors(), 0);
    EXPECT_EQ(ValueAt(parser, u"G\\P"_qs), pad);
    EXPECT_EQ(ValueAt(parser, u"G\\A"_qs), odd);
    const TCustomEntry* root = parser.FindFolder(u"G"_qs);
    ASSERT_NE(root, nullptr);
    const TCustomEntry* comment = root->FindEntry(u"##"_qs);
    ASSERT_NE(comment, nullptr);
    EXPECT_EQ(comment->Value(), odd);
    EXPECT_EQ(ValueAt(parser, u"G\\L"_qs), u"a"_qs + odd + u"\r\nb"_qs);
  }

  // A bound on values counts characters as the string holds them, not bytes of the file.
  TGAEB2000Parser bound;
  bound.SetMaxValueChars(5);
  Load(bound, "\xEF\xBB\xBF" + u"#begin[G]\r\n[A]a"_qs.toUtf8() + odd.toUtf8() + "bcd[end]\r\n#end[G]");
  EXPECT_EQ(ValueAt(bound, u"G\\A"_qs), u"a"_qs + odd.left(4));
  ASSERT_EQ(bound.ValueCuts().size(), 1u);
  EXPECT_EQ(bound.ValueCuts()[0].length, 8);
}

TEST(GAEB2000Parser, RefusesWhatCannotBeWritten) {
  TGAEB2000Parser parser;
  try {
    (void)Save(parser);
    FAIL() << "an empty tree was written";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Es liegen keine Daten zum Schreiben vor! TGAEB2000Parser"_qs);
  }
  // Entries of this parser come only from its own entry class.
  class OtherParser : public TCustomParser {
   public:
    ~OtherParser() override { Clear(); }
    TCustomEntry* CreateEntry(TCustomEntry* parent, const QString& name) override {
      return new TDA2Entry(*this, parent, name);
    }
    void LoadFromStream(Stream&) override {}
  };
  OtherParser other;
  EXPECT_THROW(other.AddFolder(u"G"_qs), Exception);
  EXPECT_EQ(other.FolderCount(), 0);
}

TEST(GAEB2000Parser, StopsQuietlyWhenAHandlerAsks) {
  TGAEB2000Parser parser;
  int started = 0;
  parser.OnStartEntry = [&started](TCustomParser&, TCustomEntry* entry, bool& stop) {
    ++started;
    if (entry->Name() == u"LV") stop = true;
  };
  Load(parser, kSampleFile);
  EXPECT_EQ(parser.SyntaxErrors(), 0);
  EXPECT_EQ(ValueAt(parser, u"GAEB\\GAEBInfo\\Version"_qs), u"1.1"_qs);
  EXPECT_EQ(ValueAt(parser, u"GAEB\\LV\\Bez"_qs), u"<missing>"_qs);
  EXPECT_EQ(started, 3);
}

// A load makes no more entries, and no more sections of the names counted, than its bounds; the
// first beyond ends it with the fault that says which, in which section and on which line. Earlier
// faults give way to it; a load within the bounds has none.
TEST(GAEB2000Parser, KeepsToItsBounds) {
  const QByteArray file =
      "#begin[G]\r\n"
      "  ##\r\n"
      "  #begin[P]\r\n    [A]1[end]\r\n  #end[Q]\r\n"
      "  #begin[p]\r\n    [B]2[end]\r\n  #end[P]\r\n"
      "  #begin[S]\r\n  #end[S]\r\n"
      "#end[G]\r\n";
  struct Case {
    const char* name;
    TGAEB2000Parser::Bounds bounds;
    TGAEB2000Parser::Fault::Kind kind;
    QString section;
    int64_t line;
    int entries;  // made below the root
  };
  const Case cases[] = {
      {"entries", {4, {}, 0}, TGAEB2000Parser::Fault::kTooManyEntries, u"p"_qs, 7, 4},
      {"no bounds", {0, {}, 0}, TGAEB2000Parser::Fault::kClosedByOther, u"P"_qs, 5, 6},
      {"sections by name", {0, {u"P"_qs}, 1}, TGAEB2000Parser::Fault::kTooManySections, u"p"_qs, 6, 4},
      {"within both", {6, {u"S"_qs, u"P"_qs}, 3}, TGAEB2000Parser::Fault::kClosedByOther, u"P"_qs, 5, 6},
      // "G", "##" and "P" are three names, "A" the fourth; "p" is another name than "P".
      {"names", {0, {}, 0, 3}, TGAEB2000Parser::Fault::kTooManyNames, u"A"_qs, 4, 3},
      {"names within", {0, {}, 0, 7}, TGAEB2000Parser::Fault::kClosedByOther, u"P"_qs, 5, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TGAEB2000Parser parser;
    parser.SetLoadBounds(c.bounds);
    Load(parser, file);
    EXPECT_EQ(parser.FirstFault().kind, c.kind);
    EXPECT_EQ(parser.FirstFault().name, c.section);
    EXPECT_EQ(parser.FirstFault().line, c.line);
    int entries = 0;
    std::vector<const TCustomEntry*> open(parser.FolderList().begin(), parser.FolderList().end());
    while (!open.empty()) {
      const TCustomEntry* entry = open.back();
      open.pop_back();
      for (const TCustomEntry* child : *entry) {
        ++entries;
        open.push_back(child);
      }
    }
    EXPECT_EQ(entries, c.entries);
  }
  // The bounds hold for every load of the parser until they are changed.
  TGAEB2000Parser parser;
  parser.SetLoadBounds({4, {}, 0});
  Load(parser, file);
  Load(parser, "#begin[G]\r\n  [A]1[end]\r\n#end[G]\r\n");
  EXPECT_EQ(parser.FirstFault().kind, TGAEB2000Parser::Fault::kNone);
  EXPECT_EQ(ValueAt(parser, u"G\\A"_qs), u"1"_qs);

  // The first section beyond those to be noted is noted, with its line, and the load goes on, also
  // where no bound stops it; the next load forgets it.
  for (const int64_t sections : {0, 2}) {
    SCOPED_TRACE(sections);
    TGAEB2000Parser noting;
    noting.SetLoadBounds({0, {u"P"_qs, u"S"_qs}, sections, 0, 1});
    Load(noting, file);
    EXPECT_EQ(noting.NotedSection().name, u"p"_qs);
    EXPECT_EQ(noting.NotedSection().line, 6);
    EXPECT_EQ(noting.FirstFault().kind,
              sections == 0 ? TGAEB2000Parser::Fault::kClosedByOther : TGAEB2000Parser::Fault::kTooManySections);
    Load(noting, "#begin[G]\r\n  #begin[S]\r\n  #end[S]\r\n#end[G]\r\n");
    EXPECT_EQ(noting.NotedSection().line, 0);
    EXPECT_EQ(noting.NotedSection().name, QString());
  }
}

TEST(GAEB2000Parser, SurvivesEveryCutAndDeepNesting) {
  for (qsizetype length = 0; length <= kSampleFile.size(); ++length) {
    TGAEB2000Parser parser;
    Load(parser, kSampleFile.left(length));
    if (parser.FolderCount() > 0 && !parser.FolderList().front()->IsEmpty()) (void)Save(parser);
  }
  // Sections as deep as an entry may lie, a value in the deepest, then sections deeper still: those
  // are passed over (here up to the cut end of the text).
  QByteArray deep;
  for (int i = 0; i < kMaxEntryLevel; ++i) deep += "#begin[S]\n";
  deep += "[A]1[end]\n";
  for (int i = 0; i < 50; ++i) deep += "#begin[S]\n";
  TGAEB2000Parser parser;
  parser.SetWriteOffset(2);
  Load(parser, deep);
  EXPECT_GT(parser.SyntaxErrors(), 0);
  // Indentation stops growing at some depth, so writing a deep file again stays linear in its size.
  const QByteArray written = Save(parser);
  EXPECT_LT(written.size(), deep.size() * 20);
  Load(parser, written);
  EXPECT_EQ(parser.SyntaxErrors(), 0);
  EXPECT_EQ(Save(parser), written);
}

// Zero bytes and control characters are no part of any GAEB 2000 file: a load finds the first of
// each, with its line, wherever it stands (the text is looked at eight bytes at a time), also beyond
// the root section; tabs, line breaks and DOS end-of-file marks closing the text are none.
TEST(GAEB2000Parser, FindsTheFirstZeroByteAndControlCharacter) {
  const qsizetype value = kSampleFile.indexOf("Zeile 2");
  for (qsizetype at = value; at < value + 9; ++at) {
    for (const char byte : {'\0', '\x07'}) {
      SCOPED_TRACE(int(at) * 1000 + byte);
      QByteArray bytes = kSampleFile;
      bytes[at] = byte;
      TGAEB2000Parser parser;
      Load(parser, bytes);
      // In the text, in place of its CR, or in place of its LF, after a CR that ends the line alone.
      EXPECT_EQ(parser.ControlLine(), at == value + 8 ? 10 : 9);
      EXPECT_EQ(parser.ZeroByteLine(), byte == 0 ? parser.ControlLine() : 0);
      EXPECT_EQ(ValueAt(parser, u"GAEB\\LV\\Bez"_qs), u"A [B] #1 & C | D"_qs);  // read as ever
    }
  }
  // A control character before a zero byte, both after the end of the root section.
  TGAEB2000Parser parser;
  Load(parser, kSampleFile + QByteArray("\r\n\x1B\r\n\r\nx\0", 9));
  EXPECT_EQ(parser.ControlLine(), 14);
  EXPECT_EQ(parser.ZeroByteLine(), 16);
  for (const QByteArray& end : {QByteArray("\x1A"), QByteArray("\r\n\x1A\x1A"), QByteArray("\x1A\r\n")}) {
    Load(parser, QByteArray(kSampleFile).replace("Zeile 2", "Zeile\t2") + end);
    EXPECT_EQ(parser.ControlLine(), 0);
    EXPECT_EQ(parser.ZeroByteLine(), 0);
  }
}

TEST(DA2Number, WritesACommaWhateverTheSettings) {
  FormatSettings dotted = FormatSettings::Invariant();
  dotted.ThousandSeparator = u',';
  for (const FormatSettings& settings : {FormatSettings::German(), dotted}) {
    ProgramSettingsScope scope(settings);
    EXPECT_EQ(TDA2Entry::ValSetNumber(2, 1234.5), u"1234,50"_qs);
    EXPECT_EQ(TDA2Entry::ValSetNumber(0, -3.0), u"-3"_qs);
  }
  // Rounded on the value's 15 significant digits, half away from zero.
  struct Written {
    uint8_t decs;
    double value;
    const char16_t* text;
  };
  const Written written[] = {
      {2, 1.005, u"1,01"},
      {2, 0.285, u"0,29"},
      {2, -0.285, u"-0,29"},
      {17, 0.1 + 0.2, u"0,30000000000000000"},
      {0, 2.5, u"3"},
      {3, -0.0004, u"0,000"},
      {2, 123456789012.345, u"123456789012,35"},
  };
  for (const Written& w : written) {
    SCOPED_TRACE(w.value);
    EXPECT_EQ(TDA2Entry::ValSetNumber(w.decs, w.value), QString::fromUtf16(w.text));
  }
  // Amounts take a path of their own that must give the same text: checked against the general one
  // over ties, signs and sizes.
  for (uint8_t decs = 0; decs <= 4; ++decs) {
    for (int64_t raw : {int64_t(0), int64_t(1), int64_t(-1), int64_t(5), int64_t(-5), int64_t(49), int64_t(50),
                        int64_t(-50), int64_t(125000), int64_t(-125050), int64_t(123456789), int64_t(99995),
                        int64_t(999999999999999), int64_t(-999999999999999), int64_t(1000000000000000)}) {
      for (int64_t step = 0; step < 3; ++step) {
        const Currency amount = Currency::FromRaw(raw + step * 7);
        SCOPED_TRACE(testing::Message() << "decs " << int(decs) << ", raw " << amount.Raw());
        EXPECT_EQ(TDA2Entry::ValSetCurrency(decs, amount), TDA2Entry::ValSetNumber(decs, amount.ToDouble()));
      }
    }
  }
  struct Case {
    const char16_t* text;
    std::optional<double> value;
  };
  const Case cases[] = {
      {u"1234.5", 1234.5},         {u"1234,5", 1234.5},         {u" -0,25 ", -0.25}, {u"7", 7.0},
      {u"1.234,50", std::nullopt}, {u"1,234.50", std::nullopt}, {u"", std::nullopt}, {u"abc", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
    double value = -1;
    EXPECT_EQ(TDA2Entry::ValGetNumber(QString::fromUtf16(c.text), value), c.value.has_value());
    EXPECT_EQ(TDA2Entry::ValGetNumber(QString::fromUtf16(c.text)), c.value.value_or(0.0));
  }
}

TEST(DA2Entry, KeepsDatesTimesAndNumbersInFileForm) {
  TGAEB2000Parser parser;
  TCustomEntry* root = parser.AddFolder(u"G"_qs);
  TCustomEntry* entry = root->AddProp(u"D"_qs, QString());
  const TDateTime moment = EncodeDate(2026, 12, 14) + EncodeTime(17, 5, 0, 0);
  entry->SetAsDateTime(moment);
  EXPECT_EQ(entry->GetRawValue(), u"14.12.2026 17:05"_qs);
  EXPECT_DOUBLE_EQ(entry->GetAsDateTime(), moment);
  entry->SetAsTime(moment);
  EXPECT_DOUBLE_EQ(entry->GetAsDateTime(), EncodeTime(17, 5, 0, 0));
  entry->SetAsDate(moment);
  EXPECT_DOUBLE_EQ(entry->GetAsDateTime(), EncodeDate(2026, 12, 14));
  entry->SetRawValue(QString());
  EXPECT_EQ(entry->GetAsDateTime(), 0);
  entry->SetNumber(2, 1234.5);
  EXPECT_EQ(entry->GetRawValue(), u"1234,50"_qs);
  EXPECT_EQ(entry->GetNumber(), 1234.5);
}

// Inputs the fuzz target found (a crash, a hang or a written file that did not read cleanly) and
// hostile shapes written by hand: each must load, save and load again without a crash, and the
// second load must find no syntax error.
TEST(GAEB2000Parser, ReplaysFuzzFindings) {
  const QDir folder(testsupport::TestDataPath(u"gaeb2000/fuzz"_qs));
  ASSERT_TRUE(folder.exists()) << folder.path().toStdString();
  const QStringList files = folder.entryList(QDir::Files);
  ASSERT_FALSE(files.isEmpty());
  for (const QString& name : files) {
    SCOPED_TRACE(name.toStdString());
    TGAEB2000Parser parser;
    parser.SetUseMemOnly(true);
    Load(parser, testsupport::ReadTestData(u"gaeb2000/fuzz/"_qs + name));
    if (parser.FolderCount() > 0 && !parser.FolderList().front()->IsEmpty()) {
      TGAEB2000Parser again;
      again.SetUseMemOnly(true);
      const QByteArray written = Save(parser);
      Load(again, written);
      // What the writer produced reads cleanly, unless a "Zeichensatz" in the tree switches the code
      // page on reading that the writer did not use.
      if (!written.toLower().contains("zeichensatz")) {
        EXPECT_EQ(again.SyntaxErrors(), 0);
      }
    }
  }
}

TEST(DA2Value, EncodesSyntaxCharactersAsEntities) {
  EXPECT_EQ(EncodeDA2Value(u"A [B] #1 & C | D"_qs), u"A &#91;B&#93; &#35;1 &#38; C &#124; D"_qs);
  EXPECT_EQ(EncodeDA2Value(u"plain \\ text; &"_qs), u"plain \\ text; &#38;"_qs);
  const QString all = u"[]#&|\\x\r\n\x01"_qs;
  EXPECT_EQ(DecodeDA2Value(EncodeDA2Value(all), false), all);
}

TEST(DA2Value, DecodesOnlyEntitiesThatNameACharacter) {
  struct Case {
    const char16_t* raw;
    const char16_t* value;
  };
  const Case cases[] = {
      {u"&#91;x&#93;", u"[x]"},
      {u"&#128512;", u"\U0001F600"},
      {u"a&#;b", u"ab"},  // an empty entity carries nothing
      // no character: kept as written
      {u"&#0;", u"&#0;"},
      {u"&#55357;", u"&#55357;"},  // a lone surrogate
      {u"&#1114112;", u"&#1114112;"},
      {u"&#99999999999;", u"&#99999999999;"},
      {u"&#999999999999999999999999999999;", u"&#999999999999999999999999999999;"},
      // not an entity at all
      {u"&#12", u"&#12"},
      {u"&#x41;", u"&#x41;"},
      {u"& #65;", u"& #65;"},
      {u"&&#38;", u"&&"},
      {u"a\\|b", u"a\\|b"},  // the bar escape belongs to structures only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.raw).toStdString());
    EXPECT_EQ(DecodeDA2Value(QString::fromUtf16(c.raw), false), QString::fromUtf16(c.value));
  }
}

TEST(DA2Struct, SplitsAtUnescapedBars) {
  struct Case {
    const char16_t* raw;
    QStringList elements;
  };
  const Case cases[] = {
      {u"a|b\\|c|", {u"a"_qs, u"b|c"_qs}},
      {u"a||b", {u"a"_qs, QString(), u"b"_qs}},
      {u"|a", {QString(), u"a"_qs}},
      {u"&#124;|x\\y", {u"|"_qs, u"x\\y"_qs}},
      {u"", {}},
      {u"|", {QString()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.raw).toStdString());
    EXPECT_EQ(SplitDA2Struct(QString::fromUtf16(c.raw)), c.elements);
  }
  const QStringList elements{u"x|y"_qs, QString(), u"[a]"_qs};
  EXPECT_EQ(SplitDA2Struct(JoinDA2Struct(elements)), elements);
  EXPECT_EQ(JoinDA2Struct({}), QString());
}

TEST(DA2Date, ReadsDayMonthYearByPosition) {
  const TDateTime date = EncodeDate(2026, 3, 7);
  EXPECT_EQ(DA2DateToStr(date), u"07.03.2026"_qs);
  EXPECT_EQ(DA2StrToDate(DA2DateToStr(date)), date);
  EXPECT_EQ(DA2StrToDate(u"07/03/2026"_qs), date);  // separators are not looked at
  for (const QString& bad : {u"2026.03.07"_qs, u"31.02.2026"_qs, u"7.3.2026"_qs, u"07.03.26"_qs, QString()}) {
    SCOPED_TRACE(bad.toStdString());
    EXPECT_EQ(DA2StrToDate(bad), 0);
  }
}

TEST(DA2Time, ReadsHoursMinutesAndOptionalSeconds) {
  EXPECT_EQ(DA2TimeToStr(EncodeTime(9, 5, 59, 0)), u"09:05"_qs);
  EXPECT_EQ(DA2StrToTime(u"9:05"_qs), EncodeTime(9, 5, 0, 0));
  EXPECT_EQ(DA2StrToTime(u"09:05:30"_qs), EncodeTime(9, 5, 30, 0));
  EXPECT_EQ(DA2StrToTime(u"09:05:xx"_qs), EncodeTime(9, 5, 0, 0));
  for (const QString& bad : {u"9"_qs, u"x:05"_qs, u"09:60"_qs, u"25:00"_qs, QString()}) {
    SCOPED_TRACE(bad.toStdString());
    EXPECT_EQ(DA2StrToTime(bad), 0);
  }
}

}  // namespace
