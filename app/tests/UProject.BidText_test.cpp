// What a bid carries of the bidder's texts, in each GAEB format: nothing a strict reader refuses.
// Control characters pasted with a text (Word's line break, a NUL) become blanks, the texts after
// them stay, and the write log names each text it changed; a DA XML bid carries every ID once and
// as an XML name, even where its tender repeated one, and reads back by the same IDs.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include "app/UGlobals.h"
#include "app/UProject.h"
#include "app/tests/FolderSettings.h"
#include "app/tests/ItemByNo.h"
#include "gaeb/RUZU.Proj.BQ.Dev.Errors.h"
#include "model/RUZU.DB.Project.BQ.Bidd.h"
#include "model/RUZU.DB.Project.BQ.h"
#include "testsupport/TestSupport.h"
#include "text/RTFContainer.h"
#include "text/RUZU.Lib.TextParams.h"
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

}  // namespace uproject_bidtext_test
