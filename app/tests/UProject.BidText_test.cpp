// What a bid carries of the bidder's texts, in each GAEB format: nothing a strict reader refuses.
// Control characters pasted with a text (Word's line break, a NUL) become blanks, the texts after
// them stay, and the write log names each text it changed; a DA XML bid carries every ID once and
// as an XML name, even where its tender repeated one, and reads back by the same IDs. The bidder's
// text additions show as their text with their formatting (the window's text, the long and short
// lists) and go into the bid as text, never as RTF code, in the texts of a building-data (STLB-Bau)
// catalogue, placed by lines and columns, as in ordinary texts, between apostrophes.
#include <gtest/gtest.h>

#include <map>

#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include "app/UGlobals.h"
#include "app/UProject.h"
#include "app/tests/FolderSettings.h"
#include "app/tests/ItemByNo.h"
#include "app/tests/RichTextOf.h"
#include "foundation/Stream.h"
#include "gaeb/RUZU.Proj.BQ.Dev.Errors.h"
#include "model/RUZU.DB.Project.BQ.Bidd.h"
#include "model/RUZU.DB.Project.BQ.h"
#include "testsupport/TestSupport.h"
#include "text/RTFContainer.h"
#include "text/RUZU.Lib.TextParams.h"
#include "text/RichDocument.h"
#include "text/Utils.RTF.Hlp.h"

namespace uproject_bidtext_test {

using namespace Qt::StringLiterals;

class BidTextTest : public testing::Test {
 protected:
  BidTextTest() { apptest::UseFolderSettings(tmp_); }
  ~BidTextTest() override {
    ctl_.reset();
    SetSettingsLocation(ProgramSettingsLocation());
    FinalizeSettings();
  }

  TDProject& Ctl() {
    if (!ctl_) {
      ctl_ = std::make_unique<TDProject>();
      ctl_->OnError = [this](TProjectDevice&, TItemErrors& errors) {
        for (int i = 0; i < errors.FullCount(); ++i) lines_ << errors.GetItem(i).Error();
      };
    }
    return *ctl_;
  }
  TBQItem* Item(const QString& no) { return apptest::ItemByNo(Ctl().BQ(), no); }
  TBQBiddData* Bid(TBQItem* item) { return item->GetBiddData(Ctl().BidderID().Value()); }
  // Fills the bidder's first entry of the item's text.
  void Fill(TBQItem* item, const QString& entry) {
    std::unique_ptr<TTextParams> params = item->CreateTextParams();
    ASSERT_NE(params, nullptr);
    for (int i = 0; i < params->EntryCount(); ++i) {
      if (!params->GetIsBidderEntry(i)) continue;
      params->SetEntry(i, entry);
      break;
    }
    Bid(item)->WriteParams(params.get());
    Bid(item)->Post();
  }
  // The bidder's entries of the item's text as plain text, as the read-back left them.
  QStringList Entries(TBQItem* item) {
    QStringList entries;
    std::unique_ptr<TTextParams> params = Bid(item)->CreateParams();
    for (int i = 0; params != nullptr && i < params->EntryCount(); ++i) {
      if (!params->GetIsBidderEntry(i)) continue;
      const QString entry = params->GetEntry(i);
      entries << (HasRTFHeader(entry) ? TRTFContainer::RTFToText(entry, true) : entry);
    }
    return entries;
  }
  static QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
  }
  // The lines naming a changed text.
  QStringList Changed() const {
    QStringList changed;
    for (const QString& line : lines_)
      if (line.contains(u"enthielt Steuerzeichen"_s)) changed << line;
    return changed;
  }

  testsupport::TempFolder tmp_;
  std::unique_ptr<TDProject> ctl_;
  QStringList lines_;
};

struct Format {
  const char* name;
  QString fixture;  // below testdata/
  QString file;     // the name the tender gets
  QString position;
  QString schema;  // the DA XML bid's schema; empty for the other formats
};
void PrintTo(const Format& format, std::ostream* os) { *os << format.name; }

class ControlCharacterTest : public BidTextTest, public testing::WithParamInterface<Format> {};

// A bidder's name with Word's line break was written as "&#11;", which XML 1.0 forbids, and into
// GAEB 2000 as a raw control byte; a NUL in a note cut it there. Every format writes blanks, keeps
// what follows and names both texts, the same way.
TEST_P(ControlCharacterTest, ControlCharactersBecomeBlanksAndAreNamed) {
  Ctl().Load(tmp_.Write(GetParam().file, testsupport::ReadTestData(GetParam().fixture)));
  TBQItem* pos = Item(GetParam().position);
  ASSERT_NE(pos, nullptr);
  Bid(pos)->FUP().SetAsCurrency(Currency::FromDouble(12.5));
  QString note = u"Bitte_vorher anrufen"_s;
  note[5] = QChar(0);
  Bid(pos)->FNotice().SetAsString(note);
  Bid(pos)->Post();
  TProjAddress& an = Ctl().ProjHeader().AN();
  an.SetName1(u"Maler\u000BSchmidt\uFFFF GmbH"_s);
  an.SetPLZ(u"10115"_s);
  lines_.clear();
  const QString bid = tmp_.File(u"angebot.84"_s);
  ASSERT_TRUE(Ctl().Save84As(bid)) << lines_.join(u'\n').toStdString();

  const QByteArray bytes = Read(bid);
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    EXPECT_FALSE(b < 0x20 && b != '\t' && b != '\r' && b != '\n') << "byte " << int(b) << " at " << i;
  }
  EXPECT_FALSE(bytes.contains("&#11;") || bytes.contains("&#0;") || bytes.contains("\xEF\xBF\xBF"));
  EXPECT_TRUE(bytes.contains("Maler Schmidt  GmbH")) << bytes.toStdString();
  EXPECT_TRUE(bytes.contains("Bitte vorher anrufen")) << bytes.toStdString();
  if (!GetParam().schema.isEmpty()) {
    EXPECT_TRUE(testsupport::MatchesSchema(bid, GetParam().schema));
  }

  const QStringList changed = Changed();
  ASSERT_EQ(changed.size(), 2) << lines_.join(u'\n').toStdString();
  EXPECT_EQ(changed[0],
            u"Der Text \"Maler Schmidt  GmbH\" enthielt Steuerzeichen, die in der Datei nicht stehen dürfen; sie "
            u"wurden durch Leerzeichen ersetzt."_s);
  EXPECT_TRUE(changed[1].endsWith(
      u"Der Text \"Bitte vorher anrufen\" enthielt Steuerzeichen, die in der Datei nicht stehen dürfen; sie "
      u"wurden durch Leerzeichen ersetzt."_s))
      << changed[1].toStdString();
  EXPECT_TRUE(changed[1].startsWith(u"Pos. "_s) || changed[1].contains(GetParam().position.chopped(1)))
      << changed[1].toStdString();
}

std::string FormatName(const testing::TestParamInfo<Format>& info) { return std::string(info.param.name); }

const Format kFormats[] = {
    {"DAXML", u"project/tender-3.3.X83"_s, u"t.X83"_s, u"01.0020."_s, u"GAEB_DA_XML_84_3.3_2021-05.xsd"_s},
    {"GAEB2000", u"project/tender-1.2.X83"_s, u"t.P83"_s, u"01.0020."_s, {}},
    {"GAEB90", u"gaeb90/tender.d83"_s, u"t.d83"_s, u"01.02.0020."_s, {}},
};
INSTANTIATE_TEST_SUITE_P(Formats, ControlCharacterTest, testing::ValuesIn(kFormats), FormatName);

// A bidder's text addition cut at a NUL lost what followed in the DA XML bid.
TEST_F(BidTextTest, TextAdditionKeepsWhatFollowsANul) {
  Ctl().Load(tmp_.Write(u"t.X83"_s, testsupport::ReadTestData(u"project/tender-3.3.X83"_s)));
  TBQItem* pos = Item(u"01.0010."_s);
  ASSERT_NE(pos, nullptr);
  QString entry = u"Knauf_Diamant"_s;
  entry[5] = QChar(0);
  Fill(pos, entry);
  Ctl().ProjHeader().AN().SetName1(u"Maler Schmidt GmbH"_s);
  const QString bid = tmp_.File(u"angebot.X84"_s);
  ASSERT_TRUE(Ctl().Save84As(bid)) << lines_.join(u'\n').toStdString();
  EXPECT_TRUE(Read(bid).contains("Knauf Diamant")) << Read(bid).toStdString();
  EXPECT_TRUE(testsupport::MatchesSchema(bid, u"GAEB_DA_XML_84_3.3_2021-05.xsd"_s));
  ASSERT_EQ(Changed().size(), 1) << lines_.join(u'\n').toStdString();
  EXPECT_TRUE(Changed()[0].contains(u"\"Knauf Diamant\""_s)) << Changed()[0].toStdString();
}

// A tender that repeats an ID (or carries one that is no XML name) gave a bid that repeated it, which
// every validating reader refuses. The bid carries each ID once, names the ones it changed, and
// reads back by them: the remark whose ID was taken by its section brings its entry back.
TEST_F(BidTextTest, DuplicateTenderIdsGoOutUniqueAndReadBack) {
  const QString tender = tmp_.Write(u"t.X83"_s, testsupport::ReadTestData(u"gaebxml/duplicate-ids-3.3.X83"_s));
  Ctl().Load(tender);
  TBQItem* remark = nullptr;
  Ctl().BQ()->Enum(
      [&](TBQItem* item) {
        if (item->Kind() == ikRemark) remark = item;
      },
      true);
  ASSERT_NE(remark, nullptr);
  for (const char* no : {"01.0010.", "01.0020.", "01.0030."}) {
    ASSERT_NE(Item(QString::fromLatin1(no)), nullptr) << no;
    Bid(Item(QString::fromLatin1(no)))->FUP().SetAsCurrency(Currency::FromDouble(10));
    Bid(Item(QString::fromLatin1(no)))->Post();
  }
  Fill(Item(u"01.0010."_s), u"Knauf"_s);
  Fill(remark, u"Werk Iphofen"_s);
  Ctl().ProjHeader().AN().SetName1(u"Maler Schmidt GmbH"_s);
  lines_.clear();
  const QString bid = tmp_.File(u"angebot.X84"_s);
  ASSERT_TRUE(Ctl().Save84As(bid)) << lines_.join(u'\n').toStdString();

  EXPECT_TRUE(testsupport::MatchesSchema(bid, u"GAEB_DA_XML_84_3.3_2021-05.xsd"_s));
  const QString xml = QString::fromUtf8(Read(bid));
  QStringList ids;
  static const QRegularExpression id_attr(u" ID=\"([^\"]*)\""_s);
  for (const QRegularExpressionMatch& m : id_attr.globalMatch(xml)) ids << m.captured(1);
  EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), ids.size()) << ids.join(u',').toStdString();
  EXPECT_TRUE(ids.contains(u"I1"_s) && ids.contains(u"I1_2"_s) && ids.contains(u"ID_3_Ecke"_s) &&
              ids.contains(u"T01_2"_s))
      << ids.join(u',').toStdString();
  const QString all = lines_.join(u'\n');
  EXPECT_TRUE(
      all.contains(u"Die ID \"I1\" ist in der Ausschreibung mehrfach vergeben; geschrieben wurde die ID \"I1_2\"."_s))
      << all.toStdString();
  EXPECT_TRUE(all.contains(
      u"Die ID \"3 Ecke\" der Ausschreibung ist keine gültige XML-ID; geschrieben wurde die ID \"ID_3_Ecke\"."_s))
      << all.toStdString();
  EXPECT_TRUE(
      all.contains(u"Die ID \"T01\" ist in der Ausschreibung mehrfach vergeben; geschrieben wurde die ID \"T01_2\"."_s))
      << all.toStdString();

  // The tender again, then the bid: each entry comes back to its item.
  ctl_.reset();
  Ctl().Load(tender);
  Ctl().Load84(bid);
  remark = nullptr;
  Ctl().BQ()->Enum(
      [&](TBQItem* item) {
        if (item->Kind() == ikRemark) remark = item;
      },
      true);
  ASSERT_NE(remark, nullptr);
  EXPECT_EQ(Entries(remark), QStringList{u"Werk Iphofen"_s});
  EXPECT_EQ(Entries(Item(u"01.0010."_s)), QStringList{u"Knauf"_s});
  EXPECT_EQ(Bid(Item(u"01.0030."_s))->FUP().AsCurrency(), Currency::FromDouble(10));
}

// ==== Text additions shown and written as text ====

using Opts = TDProject::TPrintOpts;

using apptest::BoldRun;
using apptest::PlainOf;

// What RTF code put into a page as characters leaves in its plain text.
testing::AssertionResult NoRTFCode(const QString& plain) {
  for (const QString& code : {u"rtf1"_s, u"\\"_s, u"{"_s, u"}"_s}) {
    if (plain.contains(code))
      return testing::AssertionFailure() << "\"" << code.toStdString() << "\" in\n" << plain.toStdString();
  }
  return testing::AssertionSuccess();
}

// The printouts and the window's text of the additions.
class AdditionsTest : public BidTextTest {
 protected:
  // A fresh controller on the tender `fixture` (below testdata/), put as `name`.
  void Open(const QString& fixture, const QString& name) {
    ctl_.reset();
    Ctl().Load(tmp_.Write(name, testsupport::ReadTestData(fixture)));
    ASSERT_NE(Ctl().BQ(), nullptr);
  }
  QByteArray Print(Opts opts) {
    MemoryStream target;
    Ctl().Print(u"unused.rtf"_s, &target, opts);
    return target.Bytes();
  }
  // The item's text as the window shows it, with the bidder's entries.
  QByteArray WindowText(const QString& no) {
    TBQItem* item = Item(no);
    EXPECT_NE(item, nullptr) << no.toStdString();
    if (item == nullptr) return {};
    std::unique_ptr<TTextParams> params;
    TTextEntryKinds kinds;
    return Ctl().GetText(item, params, true, kinds);
  }
  QStringList EntriesOf(const QString& no) {
    TBQItem* item = Item(no);
    EXPECT_NE(item, nullptr) << no.toStdString();
    return item != nullptr ? BidTextTest::Entries(item) : QStringList();
  }
};

// ---- A bid of another program read back ----

// The bid of another program carries a building-data addition that the bidder left empty as
// `Kind="Bidder" MarkLbl="11" Empty="Yes"` with "''" in a span of its body. It printed as
// "Erzeugnis {\rtf1\ansi...''}}"; in an ordinary text the same addition printed as '""'. Beside it
// in each text: an addition with a bold word, and one with an empty body (the tender's text stays).
TEST_F(AdditionsTest, AdditionsOfABidReadBackShowAsText) {
  Open(u"gaebxml/additions-3.3.X83"_s, u"t.X83"_s);
  Ctl().Load84(tmp_.Write(u"b.X84"_s, testsupport::ReadTestData(u"gaebxml/additions-3.3.X84"_s)));

  struct Case {
    const char* no;
    QStringList lines;  // lines of the long text, in order
    QStringList short_lines;
    QStringList entries;  // the bidder's entries read back
    const char* bold;     // a word of an entry that is bold in the window and the long list
  };
  const Case cases[] = {
      // Building data: the complements stand where the tender's lines and columns put them.
      {"01.0010.",
       {u"Erzeugnis ''"_s, u" vom Bieter einzutragen."_s, u"Plattentyp: Knauf Diamant"_s, u"Farbton: ..."_s},
       {u"Plattentyp: Knauf Diamant"_s},
       {QString(), u"Knauf Diamant"_s, QString()},
       "Knauf"},
      // An ordinary text: each value between its apostrophes.
      {"01.0020.",
       {u"Erzeugnis ''"_s, u" vom Bieter einzutragen."_s, u"Fabrikat: "_s, u"'Rigips Habito'"_s, u"Farbton: "_s,
        u"'...'"_s},
       {u"'Rigips Habito'"_s},
       {QString(), u"Rigips Habito"_s, QString()},
       "Rigips"},
      // A gap inside a paragraph of the tender, and one in the short text that the bid cannot carry.
      {"01.0030.",
       {u"Erzeugnis "_s, u"'Fermacell'"_s, u" vom Bieter einzutragen."_s},
       {u"'Fermacell'"_s},
       {u"Fermacell"_s},
       nullptr},
  };
  const QByteArray long_list = Print(Opts{TDProject::poGraphics});
  const QByteArray short_list = Print(Opts{TDProject::poShort});
  const QString long_plain = PlainOf(long_list);
  const QString short_plain = PlainOf(short_list);
  EXPECT_TRUE(NoRTFCode(long_plain));
  EXPECT_TRUE(NoRTFCode(short_plain));
  EXPECT_FALSE(long_plain.contains(u"\"\""_s)) << long_plain.toStdString();
  for (const Case& c : cases) {
    const QString no = QString::fromLatin1(c.no);
    SCOPED_TRACE(c.no);
    EXPECT_EQ(EntriesOf(no), c.entries);
    const QByteArray window = WindowText(no);
    const QString window_plain = PlainOf(window);
    EXPECT_TRUE(NoRTFCode(window_plain));
    EXPECT_TRUE(window_plain.contains(c.lines.join(u'\n'))) << window_plain.toStdString();
    EXPECT_TRUE(long_plain.contains(c.lines.join(u'\n'))) << long_plain.toStdString();
    for (const QString& line : c.short_lines) EXPECT_TRUE(short_plain.contains(line)) << short_plain.toStdString();
    if (c.bold != nullptr) {
      EXPECT_TRUE(BoldRun(window, QString::fromLatin1(c.bold)));
      EXPECT_TRUE(BoldRun(long_list, QString::fromLatin1(c.bold)));
    }
  }
}

// The bid this program writes after such a read-back carries each addition as its text, and reads
// back with the same entries.
TEST_F(AdditionsTest, TheBidWrittenAfterAReadBackCarriesTheAdditionsAsText) {
  Open(u"gaebxml/additions-3.3.X83"_s, u"t.X83"_s);
  Ctl().Load84(tmp_.Write(u"b.X84"_s, testsupport::ReadTestData(u"gaebxml/additions-3.3.X84"_s)));
  const QStringList nos{u"01.0010."_s, u"01.0020."_s, u"01.0030."_s};
  std::vector<QStringList> read;
  for (const QString& no : nos) read.push_back(EntriesOf(no));
  lines_.clear();
  const QString bid = tmp_.File(u"angebot.X84"_s);
  ASSERT_TRUE(Ctl().Save84As(bid)) << lines_.join(u'\n').toStdString();
  const QByteArray bytes = Read(bid);
  EXPECT_FALSE(bytes.contains("rtf1") || bytes.contains("\\")) << bytes.toStdString();
  EXPECT_TRUE(bytes.contains("Knauf") && bytes.contains("Rigips") && bytes.contains("Fermacell"));
  EXPECT_TRUE(testsupport::MatchesSchema(bid, u"GAEB_DA_XML_84_3.3_2021-05.xsd"_s));

  Open(u"gaebxml/additions-3.3.X83"_s, u"t.X83"_s);
  Ctl().Load84(bid);
  for (qsizetype i = 0; i < nos.size(); ++i)
    EXPECT_EQ(EntriesOf(nos[i]), read[static_cast<size_t>(i)]) << nos[i].toStdString();
  EXPECT_TRUE(NoRTFCode(PlainOf(Print(Opts{TDProject::poGraphics}))));
}

// ---- Additions the bidder typed, in each format ----

struct AdditionFormat {
  const char* name;
  QString fixture;  // below testdata/
  QString file;     // the name the tender gets
  QString dbd;      // the position of a building-data text
  QString plain;    // the position of an ordinary text
  QString schema;   // the DA XML bid's schema; empty for the other formats
};
void PrintTo(const AdditionFormat& format, std::ostream* os) { *os << format.name; }

class TypedAdditionTest : public AdditionsTest, public testing::WithParamInterface<AdditionFormat> {
 protected:
  // The bidder's entries of the item's text set one after the other; a null value keeps an entry.
  void FillAll(const QString& no, const std::vector<const QString*>& values) {
    TBQItem* item = Item(no);
    ASSERT_NE(item, nullptr) << no.toStdString();
    TBQBiddData* bid = item->GetBiddData(Ctl().BidderID().Value());
    ASSERT_NE(bid, nullptr);
    std::unique_ptr<TTextParams> params = item->CreateTextParams();
    ASSERT_NE(params, nullptr) << no.toStdString();
    if (std::unique_ptr<TTextParams> entered = bid->CreateParams()) params->AssignEqual(entered.get(), true);
    size_t next = 0;
    for (int i = 0; i < params->EntryCount() && next < values.size(); ++i) {
      if (!params->GetIsBidderEntry(i)) continue;
      if (values[next] != nullptr) params->SetEntry(i, *values[next]);
      ++next;
    }
    ASSERT_EQ(next, values.size()) << no.toStdString();
    bid->WriteParams(params.get());
    bid->Post();
  }
};

// The addition editor keeps what the bidder typed as RTF. A building-data addition typed so printed
// as its RTF code, in the window and both lists, and went into the bid so; a bid of this program
// that left out an earlier addition read back with the later one's value in the earlier one.
TEST_P(TypedAdditionTest, TypedAdditionsShowAndGoOutAsText) {
  const AdditionFormat& format = GetParam();
  Open(format.fixture, format.file);
  const QString typed =
      u"{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil Arial;}}\\pard\\f0\\fs20 {\\b Knauf} "
      u"Diamant}"_s;
  const QString none;
  for (const QString& no : {format.dbd, format.plain}) FillAll(no, {&none, &typed, nullptr});
  std::map<QString, QStringList> entered;
  for (const QString& no : {format.dbd, format.plain}) {
    entered[no] = EntriesOf(no);
    ASSERT_EQ(entered[no].value(1), u"Knauf Diamant"_s) << no.toStdString();
  }

  const QByteArray long_list = Print(Opts{TDProject::poGraphics});
  const QString short_plain = PlainOf(Print(Opts{TDProject::poShort}));
  EXPECT_TRUE(NoRTFCode(PlainOf(long_list)));
  EXPECT_TRUE(NoRTFCode(short_plain));
  EXPECT_TRUE(BoldRun(long_list, u"Knauf"_s));
  // In its place: after its lead-in in the building-data text, between its apostrophes in the other.
  for (const auto& [no, placed] :
       {std::pair{format.dbd, u"Plattentyp: Knauf Diamant"_s}, std::pair{format.plain, u"'Knauf Diamant'"_s}}) {
    SCOPED_TRACE(no.toStdString());
    const QByteArray window = WindowText(no);
    EXPECT_TRUE(NoRTFCode(PlainOf(window)));
    EXPECT_TRUE(PlainOf(window).contains(placed)) << PlainOf(window).toStdString();
    EXPECT_TRUE(BoldRun(window, u"Knauf"_s));
  }
  EXPECT_EQ(PlainOf(long_list).count(u"Knauf Diamant"_s), 2) << PlainOf(long_list).toStdString();
  EXPECT_EQ(short_plain.count(u"Knauf Diamant"_s), 2) << short_plain.toStdString();

  Ctl().ProjHeader().AN().SetName1(u"Innenausbau Keller GmbH"_s);
  Ctl().ProjHeader().AN().SetPLZ(u"54321"_s);
  lines_.clear();
  const QString bid = tmp_.File(u"angebot.84"_s);
  ASSERT_TRUE(Ctl().Save84As(bid)) << lines_.join(u'\n').toStdString();
  const QByteArray bytes = Read(bid);
  // A GAEB 2000 text is RTF itself: RTF code in it would stand there escaped.
  EXPECT_FALSE(bytes.contains("\\\\rtf") || (!format.file.endsWith(u"P83"_s) && bytes.contains("rtf1")))
      << bytes.toStdString();
  EXPECT_EQ(bytes.count("Knauf"), 2) << bytes.toStdString();
  if (!format.schema.isEmpty()) {
    EXPECT_TRUE(testsupport::MatchesSchema(bid, format.schema));
  }

  Open(format.fixture, format.file);
  Ctl().Load84(bid);
  for (const QString& no : {format.dbd, format.plain}) EXPECT_EQ(EntriesOf(no), entered[no]) << no.toStdString();
  EXPECT_TRUE(NoRTFCode(PlainOf(Print(Opts{TDProject::poGraphics}))));
}

const AdditionFormat kAdditionFormats[] = {
    {"DAXML", u"gaebxml/additions-3.3.X83"_s, u"t.X83"_s, u"01.0010."_s, u"01.0020."_s,
     u"GAEB_DA_XML_84_3.3_2021-05.xsd"_s},
    {"GAEB2000", u"gaeb2000/additions.P83"_s, u"t.P83"_s, u"01.0010."_s, u"01.0020."_s, {}},
    {"GAEB90", u"gaeb90/additions.d83"_s, u"t.d83"_s, u"01.02.0010."_s, u"01.02.0020."_s, {}},
};
std::string AdditionFormatName(const testing::TestParamInfo<AdditionFormat>& info) {
  return std::string(info.param.name);
}
INSTANTIATE_TEST_SUITE_P(Formats, TypedAdditionTest, testing::ValuesIn(kAdditionFormats), AdditionFormatName);

}  // namespace uproject_bidtext_test
