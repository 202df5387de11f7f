/*
 * Runs the ANSI string list through sorting, duplicates, capacity, object ownership, change
 * events, name=value pairs, text splitting and loading or saving in several encodings, and ends
 * with the line break function. Most checks flatten a list with Items and compare the result with
 * a literal in cp1252 bytes. Each test builds its own lists, but inside a test the steps build on
 * one another, so moving a line changes what later ones expect. Table tests name the running case
 * through SCOPED_TRACE, so a failure shows which row it came from.
 */
#include "foundation/Utils.AnsiStrings_.h"

#include <memory>

#include <gtest/gtest.h>

#include "foundation/Stream.h"
#include "foundation/Utils.WStrFct.h"
#include "testsupport/TestSupport.h"

namespace {

using namespace Qt::StringLiterals;

// An empty list and a list with one empty item both give "", so tests that must tell them apart
// check Count as well.
QByteArray Items(const TAnsiStrings& list) {  // "a|b|c"
  QByteArray result;
  for (int i = 0; i < list.Count(); ++i) {
    if (i > 0) result += '|';
    result += list.Strings(i);
  }
  return result;
}

// An object that counts its destructions, to see what a list frees.
struct Tracked : TObject {
  explicit Tracked(int* deaths) : deaths_(deaths) {}
  ~Tracked() override { ++*deaths_; }
  // Not owned: the counter must outlive the object, as the destructor still writes to it.
  int* deaths_;
};

TEST(TAnsiStringList, SortedAddFollowsDuplicateRule) {
  TAnsiStringList list;
  list.SetSorted(true);
  // Add returns the place where the item landed: "b" is first at 0, then "a" goes before it and
  // also gets 0.
  EXPECT_EQ(list.Add("b"), 0);
  EXPECT_EQ(list.Add("a"), 0);
  EXPECT_EQ(list.Add("c"), 2);
  EXPECT_EQ(list.Add("B"), 1);  // dupIgnore, case-insensitive: the existing index
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(Items(list), "a|b|c");

  list.SetDuplicates(dupError);
  try {
    list.Add("A");
    FAIL() << "no error";
  } catch (const EStringListError& e) {
    EXPECT_EQ(e.Message(), u"In der String-Liste sind Duplikate nicht zulässig"_s);
  }
  EXPECT_EQ(list.Count(), 3);

  list.SetDuplicates(dupAccept);
  // The list is now a|b|b|b|c. A search for "b" has to give the first of the run, and "bb" belongs
  // after all three, before "c".
  list.Add("b");
  list.Add("b");
  int index = -1;
  EXPECT_TRUE(list.Find("b", index));
  EXPECT_EQ(index, 1);  // the first of three equal items
  EXPECT_EQ(list.IndexOf("B"), 1);
  EXPECT_FALSE(list.Find("bb", index));
  EXPECT_EQ(index, 4);  // insertion point
  EXPECT_EQ(list.IndexOf("x"), -1);
}

TEST(TAnsiStringList, SortsInGermanOrderAndByCase) {
  TAnsiStringList list;
  // The German order expected here is 10, 9, ägypten, apfel and Apfel, Ärger, Bau, Zaun. By byte
  // value the umlauts would come after Zaun.
  list.SetCommaText("Zaun,\xC4rger,apfel,Apfel,\xE4gypten,Bau,10,9");  // cp1252: Ärger, ägypten
  list.Sort();
  // Umlauts sort with their base letter, digits by collation (not by value), before letters.
  EXPECT_EQ(Items(list).left(12), "10|9|\xE4gypten");
  EXPECT_LT(list.IndexOf("\xC4rger"), list.IndexOf("Bau"));
  EXPECT_LT(list.IndexOf("\xE4gypten"), list.IndexOf("\xC4rger"));
  EXPECT_EQ(list.Strings(list.Count() - 1), "Zaun");

  list.SetSorted(true);
  // While case is ignored, "apfel" and "Apfel" count as equal and a search may stop at either.
  // With case it has to tell them apart in a list that was sorted before the switch.
  list.SetCaseSensitive(true);
  int index = -1;
  EXPECT_TRUE(list.Find("apfel", index));
  EXPECT_EQ(list.Strings(index), "apfel");
  EXPECT_TRUE(list.Find("Apfel", index));
  EXPECT_EQ(list.Strings(index), "Apfel");
}

TEST(TAnsiStringList, CustomSortSurvivesAContradictoryCompare) {
  TAnsiStringList list;
  // 7919 and 200 share no factor, so the values 0 to 199 each occur once in mixed order (0, 119,
  // 38 and so on). That is why item i must equal i at the end.
  for (int i = 0; i < 200; ++i) list.Add(QByteArray::number(i * 7919 % 200));
  // std::sort has undefined behaviour with such a compare. Here the sort only has to return with
  // all items; the proper sort that follows shows that none was lost or doubled.
  list.CustomSort([](TAnsiStringList&, int, int) { return -1; });  // always "less": no order exists
  EXPECT_EQ(list.Count(), 200);
  // The compare gets indexes, not strings, and reads the list itself. So the list must stay
  // readable during the sort, with the indexes matching what it holds at that moment.
  list.CustomSort([](TAnsiStringList& l, int a, int b) {
    const int x = l.Strings(a).toInt();
    const int y = l.Strings(b).toInt();
    return x < y ? -1 : (x > y ? 1 : 0);
  });
  for (int i = 0; i < 200; ++i) ASSERT_EQ(list.Strings(i).toInt(), i);
}

TEST(TAnsiStringList, IndexAndSortedErrors) {
  TAnsiStringList list;
  list.Add("a");
  // Returns the error text, or "no error" when nothing was thrown, so a missing exception shows up
  // as a plain text mismatch.
  const auto message = [](const std::function<void()>& action) {
    try {
      action();
    } catch (const EStringListError& e) {
      return e.Message();
    }
    return u"no error"_s;
  };
  EXPECT_EQ(message([&] { (void)list.Strings(1); }), u"Listenindex außerhalb des gültigen Bereichs (1)"_s);
  EXPECT_EQ(message([&] { (void)list.Strings(-1); }), u"Listenindex außerhalb des gültigen Bereichs (-1)"_s);
  EXPECT_EQ(message([&] { list.Insert(2, "x"); }), u"Listenindex außerhalb des gültigen Bereichs (2)"_s);
  EXPECT_EQ(message([&] { list.Delete(5); }), u"Listenindex außerhalb des gültigen Bereichs (5)"_s);
  // Both indexes are out of range; the message names the first.
  EXPECT_EQ(message([&] { list.Exchange(3, 7); }), u"Listenindex außerhalb des gültigen Bereichs (3)"_s);
  list.SetSorted(true);
  EXPECT_EQ(message([&] { list.Insert(0, "x"); }), u"Operation für sortierte Listen nicht zulässig"_s);
  EXPECT_EQ(message([&] { list.SetStrings(0, "x"); }), u"Operation für sortierte Listen nicht zulässig"_s);
  // With two items both indexes of the move are valid, which leaves the sort rule as the only
  // ground for refusing it.
  list.Add("b");
  EXPECT_EQ(message([&] { list.Move(0, 1); }), u"Operation für sortierte Listen nicht zulässig"_s);
  EXPECT_EQ(Items(list), "a|b");  // a refused move loses nothing
}

TEST(TAnsiStringList, CapacityGrowsAndRefusesToShrinkBelowCount) {
  TAnsiStringList list;
  int expected[] = {4, 8, 12, 28, 44, 60, 76, 95};  // +4 up to 8, +16 up to 64, then a quarter
  int next = 0;
  for (int i = 0; i < 80; ++i) {
    list.Add("x");
    // Checks on the first item and whenever the capacity leaves the current step; only a later
    // growth moves on to the next one. The last step comes with item 77: 76 + 76 / 4 = 95.
    if (list.Count() == 1 || list.Capacity() != expected[next]) {
      if (list.Count() > 1) ++next;
      EXPECT_EQ(list.Capacity(), expected[next]) << "after " << list.Count() << " items";
    }
  }
  try {
    // The list holds 80 items, so 10 would cut some off. The message carries the requested
    // capacity, not the count.
    list.SetCapacity(10);
    FAIL() << "no error";
  } catch (const EStringListError& e) {
    EXPECT_EQ(e.Message(), u"Kapazität der Liste ist erschöpft (10)"_s);
  }
  EXPECT_EQ(list.Count(), 80);
}

TEST(TAnsiStringList, OwnedObjectsAreFreedOnceAndMovesKeepThem) {
  int deaths = 0;
  {
    // The argument true makes the list the owner of its objects; the default constructor used
    // further down only borrows them.
    TAnsiStringList list(true);
    list.AddObject("a", new Tracked(&deaths));
    list.AddObject("b", new Tracked(&deaths));
    list.AddObject("c", new Tracked(&deaths));
    list.Move(0, 2);  // the moving object must survive
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(Items(list), "b|c|a");
    // Turns b|c|a into c|b|a, so the delete frees the object of "c" alone. Clear then frees the
    // other two, and the list's destructor frees "d", which makes four.
    list.Exchange(0, 1);
    list.Delete(0);
    EXPECT_EQ(deaths, 1);
    list.Clear();
    EXPECT_EQ(deaths, 3);
    list.AddObject("d", new Tracked(&deaths));
  }
  EXPECT_EQ(deaths, 4);

  TAnsiStringList borrowing;
  Tracked kept(&deaths);
  borrowing.AddObject("k", &kept);
  EXPECT_EQ(borrowing.IndexOfObject(&kept), 0);
  // The tracked object lives on the stack, so a list that freed it would delete memory it doesn't
  // own. It is also destroyed before the list, which is why the list lets go of it here.
  borrowing.Clear();
  EXPECT_EQ(deaths, 4);
}

TEST(TAnsiStringList, ChangeEventsRespectUpdateBrackets) {
  TAnsiStringList list;
  int changing = 0;
  int changed = 0;
  list.SetOnChanging([&](TAnsiStringList&) { ++changing; });
  list.SetOnChange([&](TAnsiStringList&) { ++changed; });
  list.Clear();  // empty: no events
  EXPECT_EQ(changing + changed, 0);
  list.Add("a");
  EXPECT_EQ(changing, 1);
  EXPECT_EQ(changed, 1);
  // Brackets nest: the inner EndUpdate reports nothing, and the outer one reports both adds as a
  // single change. Each counter thus goes from 1 to 2.
  list.BeginUpdate();
  list.BeginUpdate();
  list.Add("b");
  list.Add("c");
  list.EndUpdate();
  EXPECT_EQ(changed, 1);
  list.EndUpdate();
  EXPECT_EQ(changing, 2);
  EXPECT_EQ(changed, 2);
  list.SetText("x\r\ny\r\n");  // one bracket around clear and adds
  EXPECT_EQ(changing, 3);
  EXPECT_EQ(changed, 3);
}

TEST(TAnsiStrings, NameValuePairs) {
  TAnsiStringList list;
  // The first "=" splits name from value, so the second item has the value "3=4". The last item
  // has an empty name but does have a value.
  list.SetText("Breite=12\r\nH\xF6he=3=4\r\nohne\r\n=leer\r\n");
  EXPECT_EQ(list.Names(0), "Breite");
  EXPECT_EQ(list.Names(2), "");
  EXPECT_EQ(list.Values("breite"), "12");
  EXPECT_EQ(list.Values("H\xD6HE"), "3=4");  // Höhe, case-insensitive
  EXPECT_EQ(list.Values("ohne"), "");        // an item without separator is no name
  EXPECT_EQ(list.ValueFromIndex(2), "");
  EXPECT_EQ(list.ValueFromIndex(3), "leer");
  // Unlike Strings, which throws for -1, this answers with an empty value.
  EXPECT_EQ(list.ValueFromIndex(-1), "");
  EXPECT_EQ(list.IndexOfName("ohne"), -1);

  list.SetValue("Breite", "15");
  list.SetValue("Tiefe", "2");
  EXPECT_EQ(list.Text(), "Breite=15\r\nH\xF6he=3=4\r\nohne\r\n=leer\r\nTiefe=2\r\n");
  // An empty value removes the pair instead of storing "Höhe=". The next call does the same by
  // index, where 0 is still "Breite". Index -1 appends a new item with an empty name.
  list.SetValue("H\xF6he", "");
  list.SetValueFromIndex(0, "");
  list.SetValueFromIndex(-1, "neu");
  EXPECT_EQ(Items(list), "ohne|=leer|Tiefe=2|=neu");

  // A new pair on a sorted list lands at its place and leaves no empty item behind.
  TAnsiStringList sorted;
  sorted.SetSorted(true);
  sorted.SetValue("b", "1");
  sorted.SetValue("a", "2");
  EXPECT_EQ(Items(sorted), "a=2|b=1");
}

TEST(TAnsiStrings, CommaAndDelimitedText) {
  struct Case {
    QByteArray text;
    // Strict means that only the delimiter separates, so blanks stay part of the items. Otherwise
    // blanks separate too, and those around an item are dropped.
    bool strict;
    QByteArray items;
  };
  // A delimiter at the end adds an empty item, so "," alone gives two. Inside quotes, delimiters
  // and blanks are plain text and a doubled quote stands for one.
  const Case cases[] = {
      {"eins,\"zwei, drei\", vier", false, "eins|zwei, drei|vier"},
      {"a b", false, "a|b"},
      {"a b", true, "a b"},
      {"a,b,", false, "a|b|"},
      {"a,b,", true, "a|b|"},
      {"\"x\"\"y\",z", false, "x\"y|z"},
      {"  a  ,  b  ", false, "a|b"},
      {"  a  ,  b  ", true, "  a  |  b  "},
      {"a,,b", false, "a||b"},
      {"\"offen", false, "offen"},  // an unclosed quote runs to the end
      {"", false, ""},
      {",", false, "|"},
      {QByteArray("a\0b,c", 5), false, "a"},  // the text ends at a byte 0
      {QByteArray("a\0b,c", 5), true, "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    TAnsiStringList list;
    list.SetStrictDelimiter(c.strict);
    list.SetCommaText(c.text);
    EXPECT_EQ(Items(list), c.items);
  }

  TAnsiStringList list;
  list.SetCommaText("eins,\"zwei, drei\", vier");
  EXPECT_EQ(list.CommaText(), "eins,\"zwei, drei\",vier");
  list.Add("mit blank");
  list.Add("tab\there");
  list.Add("quote\"d");
  // Without the strict setting a blank or a tab would split the item on reading, so such items are
  // quoted. In strict mode only the delimiter and the quote character still call for it, as the
  // next check shows.
  EXPECT_EQ(list.CommaText(), "eins,\"zwei, drei\",vier,\"mit blank\",\"tab\there\",\"quote\"\"d\"");
  list.SetStrictDelimiter(true);
  EXPECT_EQ(list.CommaText(), "eins,\"zwei, drei\",vier,mit blank,tab\there,\"quote\"\"d\"");

  TAnsiStringList one;
  one.Add("");
  // Written as a pair of quotes, because plain empty text would look the same as a list without
  // items.
  EXPECT_EQ(one.CommaText(), "\"\"");

  // CommaText leaves the list's own settings alone.
  TAnsiStringList semicolon;
  semicolon.SetDelimiter(';');
  semicolon.SetQuoteChar('\'');
  // Splits at the comma although the list is set to ";", so "a;b" stays one item. DelimitedText
  // then uses the list's own characters and must quote that item with "'".
  semicolon.SetCommaText("a;b,c");
  EXPECT_EQ(Items(semicolon), "a;b|c");
  EXPECT_EQ(semicolon.DelimitedText(), "'a;b';c");
}

TEST(TAnsiStrings, LineBreakText) {
  struct Case {
    QByteArray text;
    QByteArray items;
    // Needed beside the items: "" gives no item and "\r\n" gives one empty item, yet both flatten
    // to "". A break ends an item, so a trailing one adds nothing further.
    int count;
  };
  const Case cases[] = {
      {"", "", 0},
      {"\r\n", "", 1},
      {"a", "a", 1},
      {"a\r\nb\r\n", "a|b", 2},
      {"a\rb\nc\r\n\r\nd", "a|b|c||d", 5},
      {"a\n\rb", "a||b", 3},                                  // LF CR is two breaks
      {QByteArray("a\0b\r\n", 5), QByteArray("a\0b", 3), 1},  // a byte 0 is kept, not an end of text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    TAnsiStringList list;
    list.SetText(c.text);
    EXPECT_EQ(list.Count(), c.count);
    EXPECT_EQ(Items(list), c.items);
  }

  TAnsiStringList list;
  EXPECT_EQ(list.Text(), "");
  list.Add("");
  EXPECT_EQ(list.Text(), "\r\n");
  list.SetLineBreak("||");
  // The text is split at the list's own break and written with it again, including one after the
  // last item.
  list.SetText("a||b||");
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Text(), "a||b||");
}

TEST(TAnsiStrings, AssignAddStringsEqualsAndIteration) {
  TAnsiStringList source;
  source.SetDelimiter(';');
  source.SetCommaText("a,b,c");
  TAnsiStringList copy;
  copy.Add("old");
  copy.Assign(source);
  EXPECT_TRUE(copy.Equals(source));
  // The source's delimiter came along with its items, or the result would be joined with the
  // default one.
  EXPECT_EQ(copy.DelimitedText(), "a;b;c");
  // The list grows while it is its own source. A loop that asked for the count anew each time
  // would never end.
  copy.AddStrings(copy);  // each item once
  EXPECT_EQ(Items(copy), "a|b|c|a|b|c");
  EXPECT_FALSE(copy.Equals(source));
  QByteArray walked;
  for (const AnsiString& s : source) walked += s;
  EXPECT_EQ(walked, "abc");
  // The enumerator starts before the first item, so MoveNext has to come before the first Current.
  TAnsiStringsEnumerator e = source.GetEnumerator();
  int n = 0;
  while (e.MoveNext()) EXPECT_EQ(e.Current(), source.Strings(n++));
  EXPECT_EQ(n, 3);
}

TEST(TAnsiStrings, LoadFromStreamDecodesByMark) {
  const TMBCSEncoding cp858(858);
  struct Case {
    const char* name;
    QByteArray bytes;
    // Null leaves the choice to the mark at the start of the data; without a mark the bytes are
    // taken over unchanged.
    const TEncoding* encoding;
    QByteArray items;
  };
  // Results are cp1252, where the euro sign is byte 80 and a character without a place becomes
  // "?". The UTF-16 rows give their length because the literal contains zero bytes, where a plain
  // C string would end. A last byte without its partner is dropped.
  const Case cases[] = {
      {"no mark: byte for byte", "\xC4pfel\r\n\x80", nullptr, "\xC4pfel|\x80"},
      {"UTF-8 mark", "\xEF\xBB\xBF\xC3\x84pfel\r\n\xE2\x82\xAC", nullptr, "\xC4pfel|\x80"},
      {"UTF-16 LE mark", QByteArray("\xFF\xFE\xC4\x00\r\x00\n\x00\xAC\x20", 10), nullptr, "\xC4|\x80"},
      {"UTF-16 BE mark", QByteArray("\xFE\xFF\x00\xC4\x00\r\x00\n\x20\xAC", 10), nullptr, "\xC4|\x80"},
      {"UTF-16 odd last byte",
       QByteArray("\xFF\xFE"
                  "a\x00"
                  "b",
                  5),
       nullptr, "a"},
      {"UTF-8 given, no mark", "\xC3\x84", &TEncoding::UTF8(), "\xC4"},
      {"UTF-8 given, mark", "\xEF\xBB\xBF\xC3\x84", &TEncoding::UTF8(), "\xC4"},
      {"ANSI looks for no mark",
       "\xEF\xBB\xBF"
       "a",
       &TEncoding::ANSI(),
       "\xEF\xBB\xBF"
       "a"},
      {"DOS code page", "\x84\xD5", &cp858, "\xE4\x80"},
      {"character missing in ANSI", "\xE2\x84\xA6", &TEncoding::UTF8(), "?"},
      {"broken UTF-8", "\xEF\xBB\xBF\xC3", nullptr, "?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryStream stream(c.bytes);
    TAnsiStringList list;
    list.LoadFromStream(stream, c.encoding);
    EXPECT_EQ(Items(list), c.items);
  }

  // Loading starts at the stream's position.
  MemoryStream stream(
      QByteArray("skip\xEF\xBB\xBF"
                 "a"));
  // The mark now lies at position 4. If it were looked for only at the start of the stream, its
  // three bytes would end up in the item.
  stream.SetPosition(4);
  TAnsiStringList list;
  list.LoadFromStream(stream);
  EXPECT_EQ(Items(list), "a");
}

TEST(TAnsiStrings, SaveWritesMarkOnlyForOtherEncodings) {
  TAnsiStringList list;
  list.SetText("\xC4\r\n\x80");
  MemoryStream ansi;
  list.SaveToStream(ansi);
  // The text was set without a final break, but saving writes one after each item. No encoding
  // means the bytes go out as they are, without a mark.
  EXPECT_EQ(ansi.Bytes(), "\xC4\r\n\x80\r\n");
  MemoryStream utf8;
  list.SaveToStream(utf8, &TEncoding::UTF8());
  EXPECT_EQ(utf8.Bytes(), "\xEF\xBB\xBF\xC3\x84\r\n\xE2\x82\xAC\r\n");
  MemoryStream utf16;
  list.SaveToStream(utf16, &TEncoding::Unicode());
  // 14 bytes: 2 for the mark, then 2 for each of the two characters and 4 for each of the two
  // breaks.
  EXPECT_EQ(utf16.Bytes(), QByteArray("\xFF\xFE\xC4\x00\r\x00\n\x00\xAC\x20\r\x00\n\x00", 14));
}

TEST(TAnsiStrings, FilesRoundTripAndMissingFileRaises) {
  testsupport::TempFolder folder;
  TAnsiStringList list;
  list.SetText("eins\r\nzwei\r\n");
  const QString path = folder.File(u"liste.txt"_s);
  list.SaveToFile(path, &TEncoding::UTF8());
  TAnsiStringList read;
  // No encoding is passed: the mark written by the save is what tells the load that the file is
  // UTF-8.
  read.LoadFromFile(path);
  EXPECT_TRUE(read.Equals(list));
  EXPECT_THROW(read.LoadFromFile(folder.File(u"fehlt.txt"_s)), EStreamError);
  EXPECT_TRUE(read.Equals(list));  // a failed load keeps the list
  EXPECT_THROW(list.SaveToFile(folder.File(u"kein/ordner.txt"_s)), EStreamError);
}

TEST(AdjustLineBreaksAnsi, MakesBreaksUniform) {
  struct Case {
    QByteArray text;
    QByteArray crlf;
    QByteArray lf;
  };
  // CR LF is one break but LF CR is two. So "\r\r\n\n" is read as CR, CR LF, LF and gives three
  // breaks in either style.
  const Case cases[] = {
      {"", "", ""},
      {"abc", "abc", "abc"},
      {"a\r\nb", "a\r\nb", "a\nb"},
      {"a\nb\rc", "a\r\nb\r\nc", "a\nb\nc"},
      {"a\n\r", "a\r\n\r\n", "a\n\n"},
      {"\r\r\n\n", "\r\n\r\n\r\n", "\n\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    EXPECT_EQ(AdjustLineBreaksAnsi(c.text, tlbsCRLF), c.crlf);
    EXPECT_EQ(AdjustLineBreaksAnsi(c.text, tlbsLF), c.lf);
  }
}

}  // namespace
