/*
 * Drives the hierarchical parser through TTestParser, a small descendant with a text format of its
 * own. Entries are added in code or by path, Raw() writes the tree as bytes and SetRaw() parses
 * bytes into a tree, so many tests compare a round trip. Others cover typed reads and writes,
 * lookup by backslash paths, moving and deleting entries, events, the temporary string store and
 * the character reader underneath. Entries belong to their parser: pointers held by a test go
 * stale once an entry or its parent is deleted.
 */
#include "foundation/Utils.HierPars.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "foundation/FormatSettings.h"
#include "foundation/Utils.WStrFct.h"
#include "foundation/tests/HierParsTestParser.h"
#include "testsupport/TestSupport.h"

namespace {

using hierpars_test::TTestParser;

// Sets the program's format settings for one test and restores them afterwards.
class ProgramSettingsScope {
 public:
  // The old settings are copied in the initialiser list, before the body replaces them.
  explicit ProgramSettingsScope(const FormatSettings& settings) : saved_(ProgramFormatSettings()) {
    SetProgramFormatSettings(settings);
  }
  ~ProgramSettingsScope() { SetProgramFormatSettings(saved_); }

 private:
  FormatSettings saved_;
};

void BuildSample(TTestParser& p) {
  TCustomEntry* main = p.AddFolder(u"Main"_qs);
  main->AddProp(u"Name"_qs, u"Müller & Söhne"_qs);
  main->AddComment(QString(), u"kept"_qs);
  TCustomEntry* sub = main->AddFolder(u"Sub"_qs);
  sub->AddProp(u"Lines"_qs, u"a\r\nb|c\\d"_qs);
  sub->AddPropStruct(u"List"_qs, {u"1"_qs, u"x|y"_qs, QString()});
  sub->AddProp(u"Long"_qs, QString(100, u'L'));  // kept in the temporary store
  p.AddFolder(u"Empty"_qs);
}

TEST(HierParsTest, DescendantWritesAndRereadsItsTree) {
  TTestParser p;
  p.SetWriteOffset(2);
  BuildSample(p);
  const QByteArray raw = p.Raw();
  EXPECT_EQ(raw, testsupport::ReadTestData(u"hierpars/sample-ansi.txt"_qs));
  EXPECT_EQ(p.TotalFolderCount(), 3);
  // Five is the four properties plus the comment; together with the three folders that makes the
  // eight items below.
  EXPECT_EQ(p.TotalPropertyCount(), 5);
  EXPECT_EQ(p.TotalItemCount(), 8);

  TTestParser q;
  // The offset is the indentation of the written text. Without the same value, q would write other
  // bytes than it read.
  q.SetWriteOffset(2);
  q.SetRaw(raw);
  EXPECT_EQ(q.SyntaxErrors(), 0);
  EXPECT_EQ(q.Raw(), raw);
  EXPECT_EQ(q.PropertyVal(u"Main\\Name"_qs), u"Müller & Söhne");
  EXPECT_EQ(q.PropertyVal(u"Main\\Sub\\Lines"_qs), u"a\r\nb|c\\d");
  EXPECT_EQ(q.PropertyVal(u"Main\\Sub\\Long"_qs), QString(100, u'L'));
  EXPECT_EQ(q.ReadStruct(u"Main\\Sub"_qs, u"List"_qs, {}), (QStringList{u"1"_qs, u"x|y"_qs, QString()}));
  EXPECT_EQ(q.FindPath(u"Main\\Sub\\List"_qs)->GetStructIdx(1), u"x|y");
  // Indexes start at 0, so 3 is one past the end and reads as empty instead of raising.
  EXPECT_EQ(q.FindPath(u"Main\\Sub\\List"_qs)->GetStructIdx(3), QString());

  // In UTF-8 with its mark, and read back by a parser that finds the mark itself.
  p.SetEncoding(&TEncoding::UTF8());
  const QByteArray utf8 = p.Raw();
  EXPECT_TRUE(utf8.startsWith("\xEF\xBB\xBF[Main]\r\n  Name=M\xC3\xBC"));
  TTestParser r;
  r.SetWriteOffset(2);
  r.SetRaw(utf8);
  EXPECT_EQ(r.CodePageNo(), 65001);
  EXPECT_EQ(r.PropertyVal(u"Main\\Name"_qs), u"Müller & Söhne");
  // The same parser reads an 8-bit file next: the encoding is looked for again.
  r.SetRaw(raw);
  EXPECT_EQ(r.CodePageNo(), 1252);
  EXPECT_EQ(r.PropertyVal(u"Main\\Name"_qs), u"Müller & Söhne");
  // An encoding set by the program stays.
  TTestParser u;
  u.SetEncoding(&TEncoding::Unicode());
  u.SetRaw(r.Raw());
  EXPECT_EQ(u.CodePageNo(), 1200);
  EXPECT_GT(u.SyntaxErrors(), 0);  // 8-bit bytes read as UTF-16 make no sense
  EXPECT_EQ(u.FolderCount(), 0);
}

TEST(HierParsTest, SyntaxErrorsAreCountedNotThrown) {
  TTestParser p;
  // The text breaks the rules four times: a property outside a folder, a line without an equals
  // sign, one closing mark too many and a folder left open at the end. What follows an error is
  // still read, as the value of x shows.
  p.SetRaw("outside=1\r\n[A]\r\nnovalue\r\n[/]\r\n[/]\r\n[B]\r\nx=1");
  EXPECT_EQ(p.SyntaxErrors(), 4);
  EXPECT_EQ(p.PropertyVal(u"B\\x"_qs), u"1");

  QByteArray deep;
  // A thousand nested folders must not become a thousand levels; the parser counts errors and
  // stops going deeper at its own limit.
  for (int i = 0; i < 1000; ++i) deep += "[d]\n";
  p.SetRaw(deep);
  EXPECT_GT(p.SyntaxErrors(), 0);
  EXPECT_LE(p.TotalFolderCount(), TTestParser::kMaxDepth);

  // The base refuses entries below kMaxEntryLevel, whatever a descendant does.
  TTestParser q;
  TCustomEntry* e = q.AddFolder(u"0"_qs);
  // The first folder has level 0, so after the loop e is at the deepest level allowed and one more
  // must raise. The failed attempt leaves no half-added entry behind.
  for (int i = 0; i < kMaxEntryLevel; ++i) e = e->AddFolder(u"d"_qs);
  EXPECT_EQ(e->Level(), kMaxEntryLevel);
  const int before = q.TotalItemCount();
  EXPECT_THROW(e->AddFolder(u"d"_qs), Exception);
  EXPECT_EQ(q.TotalItemCount(), before);
}

TEST(HierParsTest, TypedReads) {
  TTestParser p;
  // The default of -7 differs from every valid result, so it shows that a text was refused. Blanks
  // around a number are ignored, "0x" without digits is no number, and 0xFFFFFFFF wraps to -1 in
  // 32 bits.
  const std::pair<const char16_t*, int> integers[] = {{u"0x1F", 31},       {u" 12 ", 12}, {u"abc", -7}, {u"0x", -7},
                                                      {u"0xFFFFFFFF", -1}, {u"-5", -5},   {u"", -7}};
  for (const auto& [text, expected] : integers) {
    p.SetPropertyVal(u"S\\I"_qs, QString::fromUtf16(text));
    EXPECT_EQ(p.ReadInteger(u"S"_qs, u"I"_qs, -7), expected) << QString::fromUtf16(text).toStdString();
  }
  EXPECT_EQ(p.ReadInteger(u"S"_qs, u"Missing"_qs, 3), 3);
  // Any number but 0 counts as true. Each default is the opposite of the expected answer, so
  // falling back to it would fail the test.
  p.SetPropertyVal(u"S\\B"_qs, u"2"_qs);
  EXPECT_TRUE(p.ReadBool(u"S"_qs, u"B"_qs, false));
  p.SetPropertyVal(u"S\\B"_qs, u"0"_qs);
  EXPECT_FALSE(p.ReadBool(u"S"_qs, u"B"_qs, true));

  // Point and comma must both read as the decimal sign, whichever of the two the program's
  // settings use.
  for (const FormatSettings& settings : {FormatSettings::German(), FormatSettings::Invariant()}) {
    ProgramSettingsScope scope(settings);
    for (const char16_t* text : {u"1.5", u"1,5", u" 1.5 "}) {
      p.SetPropertyVal(u"S\\F"_qs, QString::fromUtf16(text));
      EXPECT_DOUBLE_EQ(p.ReadFloat(u"S"_qs, u"F"_qs, 0), 1.5) << QString::fromUtf16(text).toStdString();
    }
    // A number followed by other text is refused as a whole; it does not read as 1.5.
    p.SetPropertyVal(u"S\\F"_qs, u"1.5x"_qs);
    EXPECT_DOUBLE_EQ(p.ReadFloat(u"S"_qs, u"F"_qs, -1), -1);
    // Written locale-free.
    p.WriteFloat(u"S"_qs, u"W"_qs, 1234.25);
    EXPECT_EQ(p.ReadString(u"S"_qs, u"W"_qs, QString()), u"1234.25");
    EXPECT_DOUBLE_EQ(p.ReadFloat(u"S"_qs, u"W"_qs, 0), 1234.25);
  }

  // Two hex digits make one byte. An odd number of digits, a foreign character or an empty text
  // gives the default, while blanks around the digits are ignored.
  const std::pair<const char16_t*, QByteArray> bins[] = {
      {u"0aff", QByteArray("\x0a\xff", 2)}, {u"abc", "def"}, {u"0g", "def"}, {u"", "def"}, {u" 00 ", QByteArray(1, 0)}};
  for (const auto& [text, expected] : bins) {
    p.SetPropertyVal(u"S\\Bin"_qs, QString::fromUtf16(text));
    EXPECT_EQ(p.ReadBin(u"S"_qs, u"Bin"_qs, "def"), expected) << QString::fromUtf16(text).toStdString();
  }
  p.WriteBin(u"S"_qs, u"Bin"_qs, QByteArray("\x0a\xff", 2));
  EXPECT_EQ(p.ReadString(u"S"_qs, u"Bin"_qs, QString()), u"0AFF");

  // The date and the time of day add up to one number. The time has no milliseconds, because the
  // text keeps whole seconds and the value could not come back equal otherwise.
  const TDateTime moment = EncodeDate(2024, 2, 29) + EncodeTime(13, 45, 10, 0);
  p.WriteDateTime(u"S"_qs, u"DT"_qs, moment);
  EXPECT_EQ(p.ReadString(u"S"_qs, u"DT"_qs, QString()), u"2024-02-29 13:45:10");
  EXPECT_DOUBLE_EQ(p.ReadDateTime(u"S"_qs, u"DT"_qs, 0), moment);
  p.WriteDate(u"S"_qs, u"D"_qs, moment);
  EXPECT_EQ(p.ReadString(u"S"_qs, u"D"_qs, QString()), u"2024-02-29");
  // WriteDate dropped the time of day, so only the date part returns.
  EXPECT_DOUBLE_EQ(p.ReadReadDate(u"S"_qs, u"D"_qs, 0), EncodeDate(2024, 2, 29));
  p.WriteTime(u"S"_qs, u"T"_qs, moment);
  EXPECT_EQ(p.ReadString(u"S"_qs, u"T"_qs, QString()), u"13:45:10");
  p.SetPropertyVal(u"S\\D"_qs, u"kein Datum"_qs);
  EXPECT_DOUBLE_EQ(p.ReadReadDate(u"S"_qs, u"D"_qs, 42), 42);
}

TEST(HierParsTest, WritesCreateAndEmptyValuesRemove) {
  TTestParser p;
  // An empty value means removal here: with nothing to remove, not even the folders of the path
  // are created.
  p.WriteString(u"A\\B"_qs, u"C"_qs, QString());
  EXPECT_EQ(p.FolderCount(), 0);
  p.WriteString(u"A\\B"_qs, u"C"_qs, u"v"_qs);
  EXPECT_TRUE(p.ValueExists(u"A\\B"_qs, u"C"_qs));
  p.WriteString(u"A\\B"_qs, u"C"_qs, QString());
  EXPECT_FALSE(p.ValueExists(u"A\\B"_qs, u"C"_qs));
  EXPECT_NE(p.FindPath(u"A\\B"_qs), nullptr);  // the folders stay
  p.WriteStruct(u"A"_qs, u"S"_qs, {u"1"_qs});
  EXPECT_TRUE(p.FindPath(u"A\\S"_qs)->IsStruct());
  // An empty list removes a structured property in the same way.
  p.WriteStruct(u"A"_qs, u"S"_qs, {});
  EXPECT_EQ(p.FindPath(u"A\\S"_qs), nullptr);

  // A path of one part names no property: nothing is read or created.
  p.SetPropertyVal(u"Only"_qs, u"x"_qs);
  EXPECT_EQ(p.PropertyVal(u"Only"_qs), QString());
  EXPECT_EQ(p.FindFolder(u"Only"_qs), nullptr);
  // An empty value still creates the property.
  p.FindFolder(u"A"_qs)->SetPropVal(u"E"_qs, QString());
  EXPECT_TRUE(p.ValueExists(u"A"_qs, u"E"_qs));
}

TEST(HierParsTest, PathsKindsAndNames) {
  TTestParser p;
  TCustomEntry* a = p.AddFolder(u"A"_qs);
  TCustomEntry* b = a->AddFolder(u"B"_qs);
  TCustomEntry* c = b->AddFolder(u"C"_qs);
  TCustomEntry* prop = a->AddProp(u"P"_qs, u"1"_qs);
  EXPECT_EQ(p.FindPath(u"A"_qs), a);
  // Empty parts are skipped, so doubled backslashes do no harm.
  EXPECT_EQ(p.FindPath(u"\\\\A\\\\B\\C"_qs), c);
  EXPECT_EQ(a->FindPath(u"B"_qs), b);
  EXPECT_EQ(a->FindPath(u"P"_qs), prop);
  EXPECT_EQ(a->FindPath(u"P\\X"_qs), nullptr);  // P is no folder
  // A leading backslash starts the search at the top of the tree, even when it is called on an
  // entry.
  EXPECT_EQ(a->FindPath(u"\\A\\B"_qs), b);      // absolute
  EXPECT_EQ(a->FindPath(QString()), a);
  EXPECT_EQ(p.FindPath(QStringList{u"A"_qs, QString(), u"B"_qs}), b);
  EXPECT_EQ(p.FindFolder(u"a"_qs), a);  // names compare without case
  EXPECT_EQ(p.FindFolders(u"a\\b\\c"_qs), c);
  EXPECT_EQ(p.FindFolders(u"a\\x\\c"_qs), nullptr);
  // Path() names the folders above an entry and leaves out its own name, so D and C both give A\B
  // and the top-level A gives an empty path.
  EXPECT_EQ(p.ForceFolders(u"A\\B\\D"_qs)->Path(), u"A\\B");
  EXPECT_EQ(c->Path(), u"A\\B");
  EXPECT_EQ(a->Path(), QString());
  EXPECT_EQ(c->Level(), 2);
  EXPECT_EQ(c->Root(), a);
  // An existing path is returned and not created a second time.
  EXPECT_EQ(p.ForcePath(u"A\\B\\C"_qs), c);
  EXPECT_EQ(p.ForcePath(QString()), nullptr);
  EXPECT_EQ(a->ForcePath(QString()), a);

  try {
    prop->AddFolder(u"X"_qs);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Für eine Eigenschaft sind keine Untereinträge erlaubt!");
  }
  EXPECT_EQ(prop->Count(), 0);

  // C and D are deleted here, so c must not be used after this line. Three entries remain for the
  // count below: A, B and P.
  b->SetKind(ekProperty);  // frees its children
  EXPECT_EQ(b->Count(), 0);
  EXPECT_EQ(p.FindPath(u"A\\B\\C"_qs), nullptr);
  a->SetKind(ekComment);  // top-level stays a folder
  EXPECT_EQ(a->Kind(), ekFolder);
  EXPECT_TRUE(a->IsFolder());
  EXPECT_EQ(p.TotalItemCount(), 3);

  QString parent, name;
  // The parent is filled before the name; SplitFirstName likewise gives the rest before the first
  // part.
  SplitEntryPath(u"A\\B\\C"_qs, parent, name);
  EXPECT_EQ(parent, u"A\\B");
  EXPECT_EQ(name, u"C");
  QString rest, first;
  SplitFirstName(u"A\\B\\C"_qs, rest, first);
  EXPECT_EQ(first, u"A");
  EXPECT_EQ(rest, u"B\\C");
  EXPECT_EQ(SplitPathParts(u"\\A\\\\B\\"_qs), (QStringList{u"A"_qs, u"B"_qs}));
  EXPECT_EQ(TCustomParser::BuildPath({QString(), u"A"_qs, QString(), u"B"_qs}), u"A\\B");
}

TEST(HierParsTest, OrderParentsAndDeletion) {
  TTestParser p;
  TCustomEntry* root = p.AddFolder(u"R"_qs);
  TCustomEntry* x1 = root->AddFolder(u"X"_qs);
  root->AddFolder(u"Y"_qs);
  TCustomEntry* x2 = root->AddFolder(u"x"_qs);
  root->AddProp(u"X"_qs, u"p"_qs);
  // Lookup ignores case and keeps the order of the children. GetEntryList also counts the property
  // X, which makes three.
  EXPECT_EQ(root->GetFolderList(u"X"_qs), (std::vector<TCustomEntry*>{x1, x2}));
  EXPECT_EQ(root->GetEntryList(u"X"_qs).size(), 3u);
  TEntryNameList named;
  root->GetPropList(u"x"_qs, named);
  ASSERT_EQ(named.size(), 1);
  // The list gives the name as stored, not as asked for.
  EXPECT_EQ(named[0].first, u"X");
  EXPECT_EQ(root->FolderCount(), 3);
  EXPECT_EQ(root->PropertyCount(), 1);
  EXPECT_EQ(root->Folders(2), x2);
  // Folders() and Propertys() count only their own kind, and an index past the end gives nullptr.
  // Items() raises instead.
  EXPECT_EQ(root->Propertys(1), nullptr);
  EXPECT_THROW((void)root->Items(9), Exception);
  // Counts over the whole tree: R, X and x.
  EXPECT_EQ(p.GetAllFolderCount({u"x"_qs, u"r"_qs}), 3);

  x2->SetIndex(0);
  EXPECT_EQ(root->Items(0), x2);
  EXPECT_EQ(x2->Index(), 0);
  // Clears the marks first, so that the checks below prove the move itself sets them, on the moved
  // entry and on its old parent.
  p.SetModified(false);
  x1->SetParent(x2);
  EXPECT_EQ(x1->Path(), u"R\\x");
  EXPECT_TRUE(x1->Modified());
  EXPECT_TRUE(root->Modified());
  x2->SetParent(x1);  // would hang below its own child: ignored
  EXPECT_EQ(x2->Parent(), root);
  // Without a parent the entry becomes a top-level folder beside R.
  x1->SetParent(nullptr);
  EXPECT_EQ(p.FolderCount(), 2);

  TCustomEntry* y = p.ForcePath(u"T\\Y"_qs);
  y->AddFolder(u"Z"_qs);
  y->AddFolder(u"Z"_qs)->AddProp(u"n"_qs, u"2"_qs);
  y->AddFolder(u"Z"_qs);
  // The index counts folders of the same name from 0, so this removes the second Z, the one that
  // holds n. Indexes 5 and -1 match none and change nothing.
  p.DelFolder(u"T\\Y\\Z"_qs, 1);
  EXPECT_EQ(y->Count(), 2);
  EXPECT_EQ(p.PropertyVal(u"T\\Y\\Z\\n"_qs), QString());
  p.DelFolder(u"T\\Y\\Z"_qs, 5);
  p.DelFolder(u"T\\Y\\Z"_qs, -1);
  EXPECT_EQ(y->Count(), 2);
  p.DelFolders(u"T\\Y\\Z"_qs);
  EXPECT_EQ(y->Count(), 0);
  y->AddProp(u"q"_qs, u"1"_qs);
  p.DelProperty(u"T\\Y\\q"_qs);
  EXPECT_TRUE(y->IsEmpty());
  p.DelFolders(u"T"_qs);  // a single part deletes nothing
  EXPECT_NE(p.FindFolder(u"T"_qs), nullptr);

  TTestParser copy;
  copy.Assign(p);
  copy.SetWriteOffset(0);
  EXPECT_EQ(copy.Raw(), p.Raw());
  EXPECT_EQ(copy.TotalItemCount(), p.TotalItemCount());
  // Assigning replaces the target's content, and here the source is part of that content.
  root->Assign(root->Items(0));  // a descendant into its ancestor: refused, nothing lost
  EXPECT_EQ(p.Raw(), copy.Raw());
}

TEST(HierParsTest, SortedParserKeepsNamesInOrder) {
  TTestParser p;
  p.SetSorted(true);
  TCustomEntry* f = p.AddFolder(u"F"_qs);
  for (const char16_t* name : {u"m", u"B", u"z", u"a"}) f->AddProp(QString::fromUtf16(name), u"1"_qs);
  QStringList names;
  for (TCustomEntry* e : *f) names << e->Name();
  // Sorting ignores case; by character code B would come first.
  EXPECT_EQ(names, (QStringList{u"a"_qs, u"B"_qs, u"m"_qs, u"z"_qs}));
  // Renaming moves the entry to its new place at once, between m and z.
  f->FindEntry(u"a"_qs)->SetName(u"y"_qs);
  names.clear();
  for (TCustomEntry* e : *f) names << e->Name();
  EXPECT_EQ(names, (QStringList{u"B"_qs, u"m"_qs, u"y"_qs, u"z"_qs}));
  f->Items(3)->SetIndex(0);  // sorted lists ignore moves
  EXPECT_EQ(f->Items(0)->Name(), u"B");
}

TEST(HierParsTest, EmptyTreeIsNotSavedAndNoFileAppears) {
  testsupport::TempFolder dir;
  TTestParser p;
  const QString file = dir.File(u"settings.txt"_qs);
  try {
    p.SaveToFile(file);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Es liegen keine Daten zum Schreiben vor! TTestParser");
  }
  EXPECT_FALSE(QFile::exists(file));
  MemoryStream stream;
  // The refusal comes before anything is written, so neither a file nor a single byte in the
  // stream is left behind.
  EXPECT_THROW(p.SaveToStream(stream), Exception);
  EXPECT_EQ(stream.Size(), 0);
  EXPECT_EQ(p.State(), psNothing);

  BuildSample(p);
  p.SaveToFile(file);
  TTestParser q;
  q.LoadFromFile(file);
  EXPECT_EQ(q.Raw(), p.Raw());
  EXPECT_THROW(q.LoadFromFile(dir.File(u"missing.txt"_qs)), Exception);
}

TEST(HierParsTest, EventsAndProgress) {
  TTestParser p;
  BuildSample(p);
  int ready = 0;
  int last_progress = -1;
  p.OnReadyEntry = [&](TCustomParser& sender, TCustomEntry*, bool& stop) {
    ++ready;
    last_progress = sender.Progress();
    // Stops the write after the third of eight entries. The progress must return to 0 even after
    // such an early end.
    stop = ready == 3;
  };
  (void)p.Raw();
  EXPECT_EQ(ready, 3);
  EXPECT_GT(last_progress, 0);
  EXPECT_EQ(p.Progress(), 0);  // outside a write
  int started = 0;
  TTestParser q;
  // Only calls with an entry are counted; the result matches the three folders of the sample.
  q.OnStartEntry = [&](TCustomParser&, TCustomEntry* e, bool&) { started += e != nullptr; };
  p.OnReadyEntry = nullptr;
  q.SetRaw(p.Raw());
  EXPECT_EQ(started, 3);
}

TEST(HierParsTest, TemporaryStoreInFileAndMemory) {
  for (const bool mem_only : {false, true}) {
    TTestParser p;
    p.SetUseMemOnly(mem_only);
    const int64_t first = p.StoreTempString(u"erster Text"_qs);
    const int64_t empty = p.StoreTempString(QString());
    const int64_t second = p.StoreTempString(QString(3000, u'ß'));
    // Both directions are tested, from file to memory and back. The positions handed out before
    // the switch must stay valid after it.
    p.SetUseMemOnly(!mem_only);  // the store moves with its contents
    EXPECT_EQ(p.ReadTempString(first), u"erster Text");
    EXPECT_EQ(p.ReadTempString(empty), QString());
    EXPECT_EQ(p.ReadTempString(second), QString(3000, u'ß'));
    // A position that is not the start of a stored string raises an error. Without a store, as in
    // the last check, position 0 reads as empty.
    EXPECT_THROW((void)p.ReadTempString(second + 10), EReadError);
  }
  TTestParser none;
  EXPECT_EQ(none.ReadTempString(0), QString());
}

TEST(HierParsTest, ReaderMovesOverTheDecodedText) {
  TTestParser p;
  EXPECT_THROW(TCustomReader(p, nullptr), Exception);
  try {
    TCustomReader reader(p, nullptr);
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Es ist kein Stream zugewiesen! TCustomReader");
  }
  // Positions count from 1: a is at 3, the line break at 5 and 6, c at 7, the equals sign at 9 and
  // the last character at 10.
  MemoryStream stream(QByteArray("  ab\r\ncd=\xE4"));
  TCustomReader r(p, &stream);
  EXPECT_EQ(r.BufLen(), 10);
  EXPECT_EQ(r.PrevChar(), QChar(0));
  r.GotoFirst(100);
  EXPECT_EQ(r.Pos(), 3);
  EXPECT_EQ(r.ActChar(), u'a');
  EXPECT_EQ(r.PrevChar(), u' ');
  // NextChar only looks ahead. The position stays on a, so RestStr still returns "ab" and then
  // stops in front of the line break.
  EXPECT_EQ(r.NextChar(), u'b');
  EXPECT_EQ(r.RestStr(), u"ab");
  EXPECT_EQ(r.ActChar(), u'\r');
  EXPECT_TRUE(r.GotoSign(u'='));
  EXPECT_EQ(r.Pos(), 9);
  EXPECT_EQ(r.LineStart(), 7);
  r.IncPos();
  EXPECT_EQ(r.ActChar(), u'ä');  // decoded with code page 1252
  EXPECT_EQ(r.NextChar(), QChar(0));
  EXPECT_FALSE(r.GotoStr(u"cd"_qs));  // only forward, and not from the last character
  r.SetPos(1);
  EXPECT_TRUE(r.GotoStr(u"cd"_qs));
  EXPECT_EQ(r.Pos(), 7);
  // One past the last character is a valid position and means the end; reading there gives a zero
  // character.
  r.SetPos(11);
  EXPECT_TRUE(r.Eof());
  EXPECT_EQ(r.ActChar(), QChar(0));
  EXPECT_EQ(r.LineStart(), 11);
}

// The reader decodes a large text piece by piece (1 MB at a time): characters and broken sequences
// that straddle the pieces read as a decoding of the whole does, in every encoding.
TEST(HierParsTest, ReaderDecodesLargeTextsAsAWhole) {
  QByteArray utf8;
  // Sequences of one to four bytes and a broken one, so that every kind meets a piece's end.
  for (int i = 0; utf8.size() < 3 * 1024 * 1024 + 7; ++i) {
    // Five rounds make 4 * 10 + 2 = 42 bytes. With pieces of 1048576 bytes the ends fall 4, 8 and
    // 12 bytes into that pattern and split a sequence of three, four and two bytes. The extra 7
    // bytes carry the text past the third end.
    utf8 += i % 5 == 4 ? QByteArray("\xE4\xB8") : QByteArray("a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80");
  }
  struct Case {
    const char* name;
    const TEncoding* encoding;
    QByteArray bytes;
  };
  const QString text = QString::fromUtf8(utf8);
  const QByteArray utf16 = TEncoding::Unicode().GetBytes(text) + QByteArray("\x41");  // an odd last byte
  const Case cases[] = {
      {"UTF-8", &TEncoding::UTF8(), utf8},
      {"UTF-16", &TEncoding::Unicode(), utf16},
      {"code page 1252", &TEncoding::ANSI(), utf8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTestParser p;
    p.SetEncoding(c.encoding);
    MemoryStream stream(c.bytes);
    TCustomReader reader(p, &stream);
    // The reference is one decoding of all bytes in a single call.
    EXPECT_EQ(reader.Buffer(), c.encoding->GetString(c.bytes));
    EXPECT_EQ(stream.Position(), stream.Size());
  }
}

// Inputs the fuzz target once failed on (testdata/hierpars/fuzz/): each must read without harm.
TEST(HierParsTest, FuzzFindingsStayFixed) {
  const QDir dir(testsupport::TestDataPath(u"hierpars/fuzz"_qs));
  const QStringList files = dir.entryList(QDir::Files, QDir::Name);
  // Without this check a missing folder would let the test pass with nothing tested.
  ASSERT_FALSE(files.isEmpty()) << "no fixtures in " << dir.path().toStdString();
  for (const QString& name : files) {
    SCOPED_TRACE(name.toStdString());
    TTestParser p;
    p.SetUseMemOnly(true);
    p.SetRaw(testsupport::ReadTestData(u"hierpars/fuzz/"_qs + name));
    // Writing an empty tree is an error of its own, so only trees with a folder are written back.
    if (p.FolderCount() > 0) (void)p.Raw();
  }
}

}  // namespace
