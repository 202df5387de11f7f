// The path from a tender to a submitted bid and back, in each GAEB format: open the tender, enter
// prices, a discount and the cover sheet, save the bid, open the tender again and read the bid back.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/UGlobals.h"
#include "app/UProject.h"
#include "app/tests/FolderSettings.h"
#include "app/tests/ItemByNo.h"
#include "foundation/Exceptions.h"
#include "foundation/Utils.FileTools.h"
#include "gaeb/RUZU.Proj.BQ.Dev.Errors.h"
#include "model/RUZU.DB.Project.BQ.Bidd.h"
#include "model/RUZU.DB.Project.BQ.Calc.h"
#include "testsupport/TestSupport.h"

using namespace Qt::StringLiterals;

namespace {

struct Format {
  const char* name;
  QString fixture;    // below testdata/
  QString file;       // the name the tender gets
  QString bid;        // the name Save84 writes
  QString position;   // a position to price (one without unit-price components)
  QString section;    // a section to discount
  QByteArray marker;  // bytes the bid must hold (format and version)
  // The field naming the program that wrote the bid, up to its value, and what ends the value.
  QByteArray program_field = {};
  QByteArray program_end = {};
};

void PrintTo(const Format& format, std::ostream* os) { *os << format.name; }

class RoundtripTest : public testing::TestWithParam<Format> {
 protected:
  RoundtripTest() {
    apptest::UseFolderSettings(tmp_);
    tender_ = tmp_.Write(GetParam().file, testsupport::ReadTestData(GetParam().fixture));
  }
  ~RoundtripTest() override {
    ctl_.reset();
    SetSettingsLocation(ProgramSettingsLocation());
    FinalizeSettings();
  }

  TDProject& Ctl() {
    if (!ctl_) {
      ctl_ = std::make_unique<TDProject>();
      ctl_->OnError = [this](TProjectDevice&, TItemErrors& errors) { errors_ << errors.Errors(); };
    }
    return *ctl_;
  }
  TBQItem* Item(const QString& no) { return apptest::ItemByNo(Ctl().BQ(), no); }
  TBQBiddData* Bid(const QString& no) {
    TBQItem* item = Item(no);
    return item != nullptr ? item->GetBiddData(Ctl().BidderID().Value()) : nullptr;
  }
  // Opens the tender, prices it, discounts a section, fills the cover sheet and saves the bid.
  QString SaveBid(double up) {
    Ctl().Load(tender_);
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join(u'\n').toStdString();
    TBQBiddData* pos = Bid(GetParam().position);
    TBQBiddData* section = Bid(GetParam().section);
    EXPECT_TRUE(pos != nullptr && section != nullptr);
    if (pos == nullptr || section == nullptr) return {};
    pos->FUP().SetAsCurrency(Currency::FromDouble(up));
    pos->Post();
    section->FDiscount().SetAsFloat(3);
    section->Post();
    TProjAddress& an = Ctl().ProjHeader().AN();
    an.SetName1(u"Maler Schmidt GmbH"_s);
    an.SetStrasse(u"Farbweg 3"_s);
    an.SetPLZ(u"10115"_s);
    an.SetOrt(u"Berlin"_s);
    Ctl().SetProjCurr(u"CHF"_s, u"Franken"_s);
    Ctl().ProjHeader().LVInfo().VAT().SetValue(7.7);
    EXPECT_TRUE(Ctl().IsDataNeeded().IsEmpty());
    EXPECT_TRUE(Ctl().Save84()) << errors_.join(u'\n').toStdString();
    return Ctl().File84Name();
  }
  static QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
  }

  testsupport::TempFolder tmp_;
  std::unique_ptr<TDProject> ctl_;
  QString tender_;
  QStringList errors_;
};

// Formats whose bid writer is in the program.
class SaveBidTest : public RoundtripTest {};
// Formats whose bid read-back is in the program too.
class ReadBidBackTest : public RoundtripTest {};
// Formats whose writer rejects a unit price too wide for its field (GAEB 90 only).
class RejectBidTest : public RoundtripTest {};
// Formats whose bid names the program that wrote it.
class ProgramNameTest : public RoundtripTest {};

TEST_P(SaveBidTest, SavesTheBidInTheTendersFormatAndVersion) {
  const QString bid = SaveBid(1234.567);
  EXPECT_EQ(QFileInfo(bid).fileName(), GetParam().bid);
  EXPECT_FALSE(Ctl().IsModified());
  EXPECT_TRUE(Read(bid).contains(GetParam().marker)) << Read(bid).left(400).constData();
  EXPECT_EQ(Ctl().IsValidFile(bid), gkD84);
}

// The GAEB 90 bid of a tender without an LV number showed only "LV: Das LV hat keine Nummer!", while
// the DA XML bid's messages began with "Die Datei wurde geschrieben": the bidder read a save that had
// failed. A save that wrote the file says so first, in every format.
TEST_P(SaveBidTest, ASaveWithMessagesSaysFirstThatTheFileWasWritten) {
  Ctl().Load(tender_);
  TBQItem* bq = Ctl().BQ();
  bq->FNo().SetAsString(QString());
  bq->Post();
  Ctl().ProjHeader().AN().SetName1(u"Maler Schmidt GmbH"_s);
  Ctl().ProjHeader().AN().SetPLZ(u"10115"_s);
  ASSERT_TRUE(Ctl().Save84()) << errors_.join(u'\n').toStdString();
  EXPECT_TRUE(QFileInfo::exists(Ctl().File84Name()));
  ASSERT_EQ(errors_.size(), 1);
  const QStringList lines = errors_.front().split(u"\r\n"_s);
  ASSERT_GE(lines.size(), 2) << errors_.front().toStdString();
  EXPECT_EQ(lines.front(), u"Die Datei wurde geschrieben"_s);
  EXPECT_EQ(lines.count(u"Die Datei wurde geschrieben"_s), 1);
  EXPECT_TRUE(errors_.front().contains(u"Das LV hat keine Nummer!"_s)) << errors_.front().toStdString();
}

TEST_P(ProgramNameTest, NamesTheProgramWithTheVersionOfTheAboutWindow) {
  const QByteArray bid = Read(SaveBid(10));
  const qsizetype start = bid.indexOf(GetParam().program_field);
  ASSERT_GE(start, 0);
  const qsizetype from = start + GetParam().program_field.size();
  const QByteArray value = bid.mid(from, bid.indexOf(GetParam().program_end, from) - from);
  // The about window shows the program file's version in four parts; the bid carries the same.
  const QString version = GetFileVersionStr(GetModuleFileNameEx());
  ASSERT_FALSE(version.isEmpty());
  EXPECT_TRUE(value.endsWith(' ' + version.toLatin1())) << value.constData();
}

TEST_P(ReadBidBackTest, ReadsTheSavedBidBack) {
  const QString bid = SaveBid(1234.567);
  ctl_.reset();
  Ctl().Load(tender_);
  const TInt64 load_bidder = Ctl().BidderID();
  Ctl().ProjHeader().LVInfo().Skonto().SetValue(2);
  Ctl().ProjHeader().LVInfo().SkontoDays().SetValue(14);
  Ctl().Load84(bid);
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join(u'\n').toStdString();
  EXPECT_NE(Ctl().BidderID(), load_bidder);
  EXPECT_EQ(Ctl().BQ()->BQData()->Bidders()->FindBidder(load_bidder.Value()), nullptr);
  ASSERT_NE(Bid(GetParam().position), nullptr);
  EXPECT_EQ(Bid(GetParam().position)->FUP().AsCurrency(), Currency::FromDouble(1234.567));
  EXPECT_DOUBLE_EQ(Bid(GetParam().section)->FDiscount().AsFloat(), 3);
  EXPECT_EQ(Ctl().ProjHeader().AN().Name1(), u"Maler Schmidt GmbH"_s);
  // GAEB 90 carries the bidder's name lines only.
  EXPECT_EQ(Ctl().ProjHeader().AN().Ort(), Ctl().SupportsFullAddress() ? u"Berlin"_s : QString());
  EXPECT_EQ(Ctl().ProjHeader().ProjInfo().Cur(), u"CHF"_s);
  EXPECT_EQ(Ctl().ProjHeader().ProjInfo().CurLbl(), u"Franken"_s);
  EXPECT_DOUBLE_EQ(Ctl().ProjHeader().LVInfo().VAT().Value(), 7.7);
  EXPECT_TRUE(Ctl().ProjHeader().LVInfo().Skonto().IsNull());
  EXPECT_TRUE(Ctl().ProjHeader().LVInfo().SkontoDays().IsNull());
  EXPECT_FALSE(Ctl().IsModified());
  EXPECT_EQ(Ctl().File84Name(), bid);
  // Close and load again: the bid starts from the tender's prices again.
  Ctl().Close();
  EXPECT_FALSE(Ctl().IsActive());
  Ctl().Load(tender_);
  TBQItem* pos = Item(GetParam().position);
  ASSERT_NE(pos, nullptr);
  EXPECT_EQ(Bid(GetParam().position)->FUP().IsNull(), pos->CalcDataEstimate()->FUP().IsNull());
  EXPECT_NE(Bid(GetParam().position)->FUP().AsCurrency(), Currency::FromDouble(1234.567));
}

// The GAEB 90 writer rejects a unit price too wide for its field only at the end of its walk.
TEST_P(RejectBidTest, RejectedBidKeepsTheOldFileAndTheUnsavedState) {
  Ctl().Load(tender_);
  const QString old_bid = tmp_.Write(GetParam().bid, "alter Stand");
  TBQBiddData* pos = Bid(GetParam().position);
  ASSERT_NE(pos, nullptr);
  pos->FUP().SetAsCurrency(Currency::FromDouble(123000000));
  pos->Post();
  Ctl().ProjHeader().AN().SetName1(u"Maler Schmidt GmbH"_s);
  EXPECT_FALSE(Ctl().Save84As(old_bid));
  EXPECT_EQ(Read(old_bid), "alter Stand");
  EXPECT_TRUE(Ctl().IsModified());
  EXPECT_TRUE(Ctl().File84Name().isEmpty());
  ASSERT_EQ(errors_.size(), 1);
  EXPECT_TRUE(errors_.front().contains(u"123000000"_s)) << errors_.front().toStdString();
  QStringList recent;
  LoadHistory(recent, hkBid);
  EXPECT_TRUE(recent.isEmpty());
  LoadHistory(recent, hkPair);
  EXPECT_TRUE(recent.isEmpty());
}

// A discount or VAT rate no bid can mean that reached the bid another way than typed (the window
// refuses them typed): the DA XML and GAEB 2000 writers saved it with negative totals, while GAEB 90
// refused only a discount above 100 %. Every writer now refuses the save, naming item and value alike.
// (A surcharge, a discount below 0, is no such value: bids carry it.)
TEST_P(SaveBidTest, ADiscountOrVATNoBidCanMeanRefusesTheSave) {
  struct Case {
    const char* what;
    std::function<void()> edit;
    QString message;
  };
  const QString position = u"Position "_s + GetParam().position + u": "_s;
  const QString section = u" "_s + GetParam().section + u": "_s;  // a "Titel" or "Gliederungsstufe"
  const Case cases[] = {
      {"a position's discount of 150 %",
       [this] {
         TBQBiddData* bid = Bid(GetParam().position);
         bid->FDiscount().SetAsFloat(150);
         bid->Post();
       },
       position + u"Der Wert Nachlass darf nicht größer als 100 % sein (150,00 %)!"_s},
      // A surcharge is written as it is; one that takes the position's total beyond the money range
      // can be written by no format.
      {"a position's surcharge beyond the money range",
       [this] {
         TBQBiddData* bid = Bid(GetParam().position);
         bid->FDiscount().SetAsFloat(-1e14);
         bid->Post();
       },
       position + u"Der Nachlass -100.000.000.000.000,00 % ist zu groß: Er oder die Summe nach ihm übersteigt "_s},
      {"a surcharge off a section beyond the money range",
       [this] {
         TBQBiddData* bid = Bid(GetParam().section);
         bid->SetDiscountKind(dkAbsolute);
         bid->FDiscount().SetAsFloat(-922337203685000);
         bid->Post();
       },
       section + u"Der Nachlass -922.337.203.685.000,00 ist zu groß: Er oder die Summe nach ihm übersteigt "_s},
      {"an amount off a section beyond its total",
       [this] {
         TBQBiddData* bid = Bid(GetParam().section);
         bid->SetDiscountKind(dkAbsolute);
         bid->FDiscount().SetAsFloat(5000);
         bid->Post();
       },
       section + u"Der Wert Summe darf nicht negativ sein (-"_s},  // the total less 5.000,00, by format
      {"a VAT of -5 %", [this] { Ctl().ProjHeader().LVInfo().VAT().SetValue(-5); },
       u"Der Wert MwSt darf nicht negativ sein (-5,00 %)!"_s},
      {"a VAT of 100 %", [this] { Ctl().ProjHeader().LVInfo().VAT().SetValue(100); },
       u"Der Wert MwSt muss kleiner als 100 % sein (100,00 %)!"_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ctl_.reset();
    errors_.clear();
    Ctl().Load(tender_);
    ASSERT_TRUE(errors_.isEmpty()) << errors_.join(u'\n').toStdString();
    TBQBiddData* pos = Bid(GetParam().position);
    ASSERT_NE(pos, nullptr);
    pos->FUP().SetAsCurrency(Currency::FromDouble(1234.56));
    pos->Post();
    Ctl().ProjHeader().AN().SetName1(u"Maler Schmidt GmbH"_s);
    c.edit();
    const QString old_bid = tmp_.Write(GetParam().bid, "alter Stand");
    EXPECT_FALSE(Ctl().Save84As(old_bid));
    EXPECT_EQ(Read(old_bid), "alter Stand");
    ASSERT_EQ(errors_.size(), 1);
    const QStringList lines = errors_.front().split(u"\r\n"_s);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString& line) { return line.contains(c.message); }))
        << errors_.front().toStdString();
  }
}

std::string FormatName(const testing::TestParamInfo<Format>& info) { return std::string(info.param.name); }

// ---- Bids of other programs: what a read-back changed is told ----

// A bid made from one this program saved, as another program writes it: the second position under
// the first one's number (its writer lost an index letter), or the second's unit price with six
// places where the tender takes three.
struct ForeignBid {
  const char* name;
  QString fixture;  // the tender below testdata/
  QString file;     // the name the tender gets
  QString first;    // a position, and the one after it in the bid
  QString second;
  QByteArray second_no;  // the second's number as the bid writes it, and the first's
  QByteArray first_no;
  QByteArray up;       // the second's unit price (22.12) as the bid writes it
  QByteArray many_up;  // the same with six places; empty where the format has no room for them
};
void PrintTo(const ForeignBid& bid, std::ostream* os) { *os << bid.name; }

class ForeignBidTest : public testing::TestWithParam<ForeignBid> {
 protected:
  ForeignBidTest() {
    apptest::UseFolderSettings(tmp_);
    tender_ = tmp_.Write(GetParam().file, testsupport::ReadTestData(GetParam().fixture));
  }
  ~ForeignBidTest() override {
    ctl_.reset();
    SetSettingsLocation(ProgramSettingsLocation());
    FinalizeSettings();
  }

  // A controller that shows the messages of a device run (`with_handler`) or has them raised.
  TDProject& Ctl(bool with_handler = true) {
    if (!ctl_) {
      ctl_ = std::make_unique<TDProject>();
      if (with_handler) {
        ctl_->OnError = [this](TProjectDevice&, TItemErrors& errors) {
          for (int i = 0; i < errors.FullCount(); ++i) {
            lines_ << errors.GetItem(i).Error();
            const TItemErrorKind kind = errors.GetItem(i).Kind();
            if (kind == iekCriticalError || kind == iekCriticalItemError) critical_ << errors.GetItem(i).Error();
          }
        };
      }
    }
    return *ctl_;
  }
  TBQBiddData* Bid(const QString& no) {
    TBQItem* found = nullptr;
    Ctl().BQ()->Enum(
        [&](TBQItem* item) {
          if (found == nullptr && item->FNo().AsString() == no) found = item;
        },
        true);
    return found != nullptr ? found->GetBiddData(Ctl().BidderID().Value()) : nullptr;
  }
  // The bid this program saves with the second position at 22.12, its bytes changed by `edit`.
  QString SavedBid(const QByteArray& from, const QByteArray& to) {
    Ctl().Load(tender_);
    TBQBiddData* second = Bid(GetParam().second);
    EXPECT_NE(second, nullptr);
    if (second == nullptr) return {};
    second->FUP().SetAsCurrency(Currency::FromDouble(22.12));
    second->Post();
    first_up_ = Bid(GetParam().first)->FUP().AsCurrency();
    Ctl().ProjHeader().AN().SetName1(u"Maler Schmidt GmbH"_s);
    Ctl().ProjHeader().AN().SetPLZ(u"10115"_s);
    const QString saved = tmp_.File(u"fremd.84"_s);
    EXPECT_TRUE(Ctl().Save84As(saved)) << lines_.join(u'\n').toStdString();
    QFile file(saved);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    EXPECT_EQ(bytes.count(from), 1) << from.constData();
    bytes.replace(from, to);
    ctl_.reset();
    return tmp_.Write(u"fremd-bearbeitet.84"_s, bytes);
  }

  testsupport::TempFolder tmp_;
  std::unique_ptr<TDProject> ctl_;
  QString tender_;
  Currency first_up_;
  QStringList lines_;     // every message shown, in order
  QStringList critical_;  // the critical ones
};

// The first price of a doubled number stays; the statistics, after a summary line, name the repeat
// with the price that stands and its own; the position the bid lacks, which had no price before the
// bid either, is counted. The second position lost its price with its number: the repeat that differs
// and the total the bid states for the section name it, critically (they were no critical message
// before, and the read-back seemed whole).
TEST_P(ForeignBidTest, DuplicateNumberKeepsTheFirstPriceAndIsNamed) {
  const QString bid = SavedBid(GetParam().second_no, GetParam().first_no);
  Ctl().Load(tender_);
  Ctl().Load84(bid);
  EXPECT_EQ(Ctl().File84Name(), bid);
  EXPECT_EQ(Bid(GetParam().first)->FUP().AsCurrency(), first_up_);
  EXPECT_TRUE(Bid(GetParam().second)->FUP().IsNull());
  ASSERT_FALSE(lines_.isEmpty());
  EXPECT_TRUE(lines_.front().startsWith(u"Angebot eingelesen. "_s)) << lines_.front().toStdString();
  EXPECT_TRUE(lines_.front().contains(u" Nicht übernommen: 1,"_s)) << lines_.front().toStdString();
  const QString all = lines_.join(u'\n');
  EXPECT_TRUE(all.contains(u"Position "_s + GetParam().first + u" ist im Angebot mehrfach vorhanden: Es gilt der "_s))
      << all.toStdString();
  EXPECT_TRUE(all.contains(u", der weitere (EP 22,12) wurde nicht übernommen."_s)) << all.toStdString();
  EXPECT_TRUE(all.contains(u"Nicht im Angebot gefunden und wie zuvor ohne Preis: 1 Position(en)."_s))
      << all.toStdString();
  ASSERT_EQ(critical_.size(), 2) << critical_.join(u'\n').toStdString();
  EXPECT_TRUE(critical_[0].contains(u".: Die Datei nennt als Summe "_s)) << critical_[0].toStdString();
  EXPECT_TRUE(critical_[1].startsWith(u"Position "_s + GetParam().first + u" ist im Angebot mehrfach vorhanden: "_s))
      << critical_[1].toStdString();
}

// Formats with room for more places of a unit price than a tender takes (GAEB 90 has three).
class ForeignPriceTest : public ForeignBidTest {};

// A unit price with more places than the tender takes is rounded once to its places (22.123456 to
// 22.123, not through 22.1235 to 22.124) and named once, critical in every format, with the value
// the bid carried and the one taken; the read-back itself stands.
TEST_P(ForeignPriceTest, UnitPriceWithTooManyPlacesIsRoundedAndNamed) {
  const QString bid = SavedBid(GetParam().up, GetParam().many_up);
  Ctl().Load(tender_);
  Ctl().Load84(bid);
  TBQBiddData* second = Bid(GetParam().second);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->FUP().AsCurrency(), Currency::FromDouble(22.123));
  EXPECT_EQ(critical_, QStringList{u"Position "_s + GetParam().second +
                                   u": Der Wert \"22,123456\" (EP) des Angebots hat mehr Nachkommastellen als "
                                   u"das Projekt und wurde als 22,123 übernommen."_s})
      << lines_.join(u'\n').toStdString();
  EXPECT_EQ(Ctl().File84Name(), bid);
}

// Without a handler the messages are raised: the read-back fails and nothing the user entered
// changes, not even the bidders of the BQ or the modified state.
TEST_P(ForeignBidTest, ReadBackRaisingItsMessagesChangesNothing) {
  const QString bid = SavedBid(GetParam().second_no, GetParam().first_no);
  ctl_.reset();
  TDProject& ctl = Ctl(false);
  ctl.Load(tender_);
  TBQBiddData* second = Bid(GetParam().second);
  second->FUP().SetAsCurrency(Currency::FromDouble(7.5));
  second->Post();
  ctl.ProjHeader().AN().SetName1(u"Eingetragen"_s);
  const TInt64 bidder = ctl.BidderID();
  const int bidders = ctl.BQ()->BQData()->Bidders()->Count();
  ASSERT_TRUE(ctl.IsModified());
  EXPECT_THROW(ctl.Load84(bid), EReportErrors);
  EXPECT_EQ(ctl.BidderID(), bidder);
  EXPECT_EQ(ctl.BQ()->BQData()->Bidders()->Count(), bidders);
  EXPECT_EQ(Bid(GetParam().second)->FUP().AsCurrency(), Currency::FromDouble(7.5));
  EXPECT_EQ(ctl.ProjHeader().AN().Name1(), u"Eingetragen"_s);
  EXPECT_TRUE(ctl.IsModified());
  EXPECT_TRUE(ctl.File84Name().isEmpty());
}

const ForeignBid kForeignBids[] = {
    {"DAXML", u"project/tender-3.3.X83"_s, u"t.X83"_s, u"01.0010."_s, u"01.0020."_s, "RNoPart=\"0020\"",
     "RNoPart=\"0010\"", "<UP>22.120</UP>", "<UP>22.123456</UP>"},
    {"GAEB2000", u"project/tender-1.2.X83"_s, u"t.X83"_s, u"01.0010."_s, u"01.0020."_s, "[OZ]010020[end]",
     "[OZ]010010[end]", "[EP]22,120[end]", "[EP]22,123456[end]"},
    {"GAEB90",
     u"gaeb90/tender.d83"_s,
     u"t.d83"_s,
     u"01.02.0010."_s,
     u"01.02.0020."_s,
     "2301020020",
     "2301020010",
     {},
     {}},
};
std::string ForeignBidName(const testing::TestParamInfo<ForeignBid>& info) { return std::string(info.param.name); }
INSTANTIATE_TEST_SUITE_P(Formats, ForeignBidTest, testing::ValuesIn(kForeignBids), ForeignBidName);
INSTANTIATE_TEST_SUITE_P(Formats, ForeignPriceTest, testing::Values(kForeignBids[0], kForeignBids[1]), ForeignBidName);

const Format kGaeb90{"GAEB90",    u"gaeb90/tender.d83"_s, u"t.txt"_s, u"t.D84"_s, u"01.02.0020."_s,
                     u"01.02."_s, "00        84"};
const Format kGaeb2000{"GAEB2000", u"project/tender-1.2.X83"_s, u"t.X83"_s,   u"t.P84"_s, u"01.0020."_s,
                       u"01."_s,   "[Version]1.2[end]",         "[ProgName]", "[end]"};
const Format kDAXML{"DAXML",  u"project/tender-3.3.X83"_s, u"t.X83"_s,   u"t.X84"_s,   u"01.0020."_s,
                    u"01."_s, "<Version>3.3</Version>",    "<ProgName>", "</ProgName>"};

// GAEB 90 bids whose unit price is split into components.
class ComponentsBidTest : public RoundtripTest {};

// Components of three places in the bid, which came by another way than typing (an earlier project):
// the GAEB 90 bid wrote them on record 30's two places, but the unit price 21,015 and its total in
// records 23 and 99, while the window showed 21,015 and 262,69. Now the save takes them on two places
// with the note typing gives, and the window shows what the file says: 21,02 and 262,75.
TEST_P(ComponentsBidTest, ASaveTakesComponentsOnThePlacesOfTheFileAndTheWindowShowsThem) {
  Ctl().Load(tender_);
  TBQBiddData* bid = Bid(GetParam().position);
  ASSERT_NE(bid, nullptr);
  bid->SetUPs({TUP::Create(ukUP1, Currency::FromRaw(200050)), TUP::Create(ukUP2, Currency::FromRaw(10010)),
               TUP::Create(ukUP3, Currency::FromRaw(90))});
  bid->Post();
  ASSERT_EQ(bid->FUP().AsCurrency(), Currency::FromRaw(210150));
  Ctl().ProjHeader().AN().SetName1(u"Maler Schmidt GmbH"_s);
  Ctl().ProjHeader().AN().SetPLZ(u"10115"_s);
  ASSERT_TRUE(Ctl().Save84()) << errors_.join(u'\n').toStdString();
  ASSERT_EQ(errors_.size(), 1);
  const QString note =
      u"Position 01.02.0010.: Der Wert \"%1\" (%2) hat mehr Nachkommastellen, als die "
      u"Angebotsdatei aufnimmt, und wurde als %3 übernommen."_s;
  EXPECT_EQ(errors_.front().split(u"\r\n"_s, Qt::SkipEmptyParts),
            (QStringList{u"Die Datei wurde geschrieben"_s, note.arg(u"20,005"_s, u"Lohn"_s, u"20,01"_s),
                         note.arg(u"1,001"_s, u"Stoffe"_s, u"1,00"_s), note.arg(u"0,009"_s, u"Geräte"_s, u"0,01"_s)}));
  EXPECT_EQ(bid->UPs().at(0).Value, Currency::FromRaw(200100));
  EXPECT_EQ(bid->FUP().AsCurrency(), Currency::FromRaw(210200));
  EXPECT_EQ(bid->FTP().AsCurrency(), Currency::FromRaw(2627500));
  const QByteArray file = Read(Ctl().File84Name());
  EXPECT_TRUE(file.contains("2301020010  00000021020 000000026275 ")) << file.constData();
  EXPECT_TRUE(file.contains("30          000000200100000001000000000001 ")) << file.constData();
}

const Format kGaeb90Components{
    "GAEB90", u"gaeb90/bidtender.d83"_s, u"t.d83"_s, u"t.D84"_s, u"01.02.0010."_s, u"01.02."_s, "00        84"};
INSTANTIATE_TEST_SUITE_P(Formats, ComponentsBidTest, testing::Values(kGaeb90Components), FormatName);

// The program's own bid with what a bid states most: positions marked for a markup item with a rate,
// a position's discount, a title's discount, an amount off the lot, a VAT. Its read-back compares
// every figure the file states (position and markup totals, the markup's base, the sections' totals
// before and after their discounts, the BQ's total and gross) with what it reads: none may differ,
// in any format.
TEST(OwnBidFigures, ABidWithMarkupsAndDiscountsReadsBackWithoutAWord) {
  struct Case {
    const char* format;
    QString fixture;
    QByteArray mark_0010, marked_0010, mark_0030, marked_0030;  // the tender's positions marked for the markup
    QString bid;
    QByteArray rate, other_rate;  // the markup item's rate as the bid states it, and another
    QString named;                // the figure that shows the other rate
  };
  const Case cases[] = {
      {"GAEB 90", u"gaebcheck/readback/tender.d83"_s, "2101010010 NNN         ", "2101010010 NNN     E   ",
       "2101010030 NNN         ", "2101010030 NNN     E   ", u"t.D84"_s, "00500 000000040150", "00600 000000040150",
       u"Gliederungsstufe 01.01.: Die Datei nennt als Summe 436,08, die gelesenen Werte ergeben 440,09."_s},
      {"GAEB 2000", u"gaebcheck/readback/tender.p83"_s, "[OZ]01010010[end]", "[OZ]01010010[end]\r\n[Bezuschl]J[end]",
       "[OZ]01010030[end]", "[OZ]01010030[end]\r\n[Bezuschl]J[end]", u"t.P84"_s, "[Zuschlag]5,00[end]",
       "[Zuschlag]6,00[end]",
       u"Zuschlagsposition 01.01.9000.: Die Datei nennt als GP 20,08, die gelesenen Werte ergeben 24,09."_s},
      {"DA XML", u"gaebcheck/readback/tender.x83"_s, "<Item ID=\"I1\" RNoPart=\"0010\">",
       "<Item ID=\"I1\" RNoPart=\"0010\"><MarkupIt>Yes</MarkupIt>", "<Item ID=\"I3\" RNoPart=\"0030\">",
       "<Item ID=\"I3\" RNoPart=\"0030\"><MarkupIt>Yes</MarkupIt>", u"t.X84"_s, "<Markup>5.00</Markup>",
       "<Markup>6.00</Markup>",
       u"Zuschlagsposition 01.01.9000.: Die Datei nennt als GP 20,08, die gelesenen Werte ergeben 24,09."_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    testsupport::TempFolder tmp;
    apptest::UseFolderSettings(tmp);
    QByteArray tender = testsupport::ReadTestData(c.fixture);
    ASSERT_EQ(tender.count(c.mark_0010), 1);
    ASSERT_EQ(tender.count(c.mark_0030), 1);
    tender.replace(c.mark_0010, c.marked_0010);
    tender.replace(c.mark_0030, c.marked_0030);
    const QString tender_file = tmp.Write(u"t.txt"_s, tender);
    QStringList errors;
    {
      TDProject ctl;
      ctl.OnError = [&errors](TProjectDevice&, TItemErrors& list) { errors << list.Errors(); };
      ctl.Load(tender_file);
      const auto bid = [&ctl](const QString& no) {
        TBQItem* item = apptest::ItemByNo(ctl.BQ(), no);
        return item != nullptr ? item->GetBiddData(ctl.BidderID().Value()) : nullptr;
      };
      const auto set = [](TBQBiddData* data, const std::function<void(TBQBiddData&)>& change) {
        ASSERT_NE(data, nullptr);
        change(*data);
        data->Post();
      };
      set(bid(u"01.01.0010."_s), [](TBQBiddData& d) {
        d.FUP().SetAsCurrency(Currency::FromDouble(17.5));
        d.FDiscount().SetAsFloat(3);
      });
      set(bid(u"01.01.0030."_s), [](TBQBiddData& d) { d.FUP().SetAsCurrency(Currency::FromDouble(12.4)); });
      set(bid(u"01.01.0050."_s), [](TBQBiddData& d) { d.FUP().SetAsCurrency(Currency::FromDouble(7.25)); });
      set(bid(u"01.01.9000."_s), [](TBQBiddData& d) { d.Markup().SetAsFloat(5); });
      set(bid(u"01.01."_s), [](TBQBiddData& d) { d.FDiscount().SetAsFloat(2); });
      set(bid(u"01."_s), [](TBQBiddData& d) {
        d.SetDiscountKind(dkAbsolute);
        d.FDiscount().SetAsFloat(10);
      });
      ctl.ProjHeader().AN().SetName1(u"Maler Schmidt GmbH"_s);
      ctl.ProjHeader().AN().SetPLZ(u"10115"_s);
      ctl.ProjHeader().LVInfo().VAT().SetValue(19);
      ASSERT_TRUE(ctl.Save84As(tmp.File(c.bid))) << errors.join(u'\n').toStdString();
    }
    QFile written(tmp.File(c.bid));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    QByteArray bytes = written.readAll();
    ASSERT_EQ(bytes.count(c.rate), 1) << bytes.constData();
    QStringList critical;
    const auto read_back = [&](const QString& file) {
      errors.clear();
      critical.clear();
      TDProject ctl;
      ctl.OnError = [&](TProjectDevice&, TItemErrors& list) {
        errors << list.Errors();
        for (int i = 0; i < list.FullCount(); ++i)
          if (list.GetItem(i).Kind() == iekCriticalError || list.GetItem(i).Kind() == iekCriticalItemError)
            critical << list.GetItem(i).Error();
      };
      ctl.Load(tender_file);
      ctl.Load84(file);
    };
    read_back(tmp.File(c.bid));
    EXPECT_EQ(errors, QStringList{}) << errors.join(u'\n').toStdString();
    // Another rate than the figures were formed with.
    read_back(tmp.Write(u"other-rate"_s, bytes.replace(c.rate, c.other_rate)));
    EXPECT_EQ(critical, QStringList{c.named}) << errors.join(u'\n').toStdString();
    SetSettingsLocation(ProgramSettingsLocation());
    FinalizeSettings();
  }
}

// Formats join here as their bid writers and read-backs land.
INSTANTIATE_TEST_SUITE_P(Formats, SaveBidTest, testing::Values(kDAXML, kGaeb2000, kGaeb90), FormatName);
INSTANTIATE_TEST_SUITE_P(Formats, ReadBidBackTest, testing::Values(kDAXML, kGaeb2000, kGaeb90), FormatName);
INSTANTIATE_TEST_SUITE_P(Formats, RejectBidTest, testing::Values(kGaeb90), FormatName);
INSTANTIATE_TEST_SUITE_P(Formats, ProgramNameTest, testing::Values(kDAXML, kGaeb2000), FormatName);

}  // namespace
