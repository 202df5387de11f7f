// Saving and reading back bids through the controller, on a small exchange format of the tests' own
// (so the controller's side is pinned whatever the real writers do) and end to end in the three
// GAEB formats.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include "app/UGlobals.h"
#include "app/UProject.h"
#include "app/tests/FolderSettings.h"
#include "app/tests/ItemByNo.h"
#include "foundation/Exceptions.h"
#include "foundation/Utils.HierPars.h"
#include "gaeb/RUZU.Proj.BQ.Dev.Errors.h"
#include "gaeb/Utils.HierPars.GAEB2000.h"
#include "model/RUZU.DB.Project.BQ.Bidd.h"
#include "model/RUZU.DB.Project.BQ.Calc.h"
#include "model/RUZU.DB.Project.BQObj.h"
#include "testsupport/TestSupport.h"

using namespace Qt::StringLiterals;

namespace {

// ---- A format of the tests' own ----
// A file is "#fake <phase>" on its first line, then "name=value" lines: "cur", "curlbl", "vat",
// "name1" (the bidder), and for each position of a bid its number with the unit price in
// ten-thousandths ("01.0010.=125000"). A tender always holds the same BQ: sections 01 and 02 with positions 01.0010.
// (2 m2), 01.0020. (3 St) and 02.0010. (1 St). Bids are written through a temporary file renamed over
// the target. The knobs make a run fail the two ways a real writer fails.

struct FakeKnobs {
  // Collects a critical error at the end of the walk without calling the handler and writes nothing
  // (a writer that appends its verdict).
  bool verdict_at_end = false;
  // Reports a critical error through the handler, then aborts (a writer that verifies first).
  bool verify_first = false;
  // Reads a bid without making a bidder (a read-back that found nothing it could take).
  bool read_no_bidder = false;
  // Stops reading a bid at its first position with a message and an exception, after the bidder was
  // made (a file damaged in the middle).
  bool read_breaks = false;
  // What the controller set on the last writing device.
  TGAEBKind dp_kind = gkUnknown;
  QString version;
  bool write_prices = false, write_long_text = true, write_test = false;
  TInt64 bidder;
  QString oz_free;
};
FakeKnobs g_fake;

class TFakeDeviceClass : public TCustomGAEBdeviceClass {
 public:
  TFakeDeviceClass() : TCustomGAEBdeviceClass(u"TFakeDevice"_s, &TCustomGAEBdevice::ClassType()) {}
  [[nodiscard]] std::unique_ptr<TProjectDevice> Create(TProject* owner) const override;
  [[nodiscard]] QString Title() const override { return u"Fake"_s; }
  [[nodiscard]] bool Supports(TProjDevKind) const override { return true; }
  [[nodiscard]] bool SupportsGAEB(TGAEBKind kind) const override { return kind == gkD83 || kind == gkD84; }
  [[nodiscard]] QString Extension(TGAEBKind kind) const override {
    return SupportsGAEB(kind) ? u'F' + GAEBKindText(kind) : QString();
  }
  [[nodiscard]] QString Filter(TGAEBKind kind) const override {
    return SupportsGAEB(kind) ? u"Fake|*."_s + Extension(kind) : QString();
  }
  [[nodiscard]] bool NeedsPLZ() const override { return true; }
};

const TFakeDeviceClass& FakeClass() {
  static const TFakeDeviceClass cls;
  return cls;
}

class TFakeDevice : public TCustomGAEBdevice {
 public:
  explicit TFakeDevice(TProject* owner) : TCustomGAEBdevice(owner, FakeClass()) {}

  QString GetFileName() override { return file_; }
  void SetFileName(const QString& value) override { file_ = value; }
  QString GetVersionStr() override { return version_; }
  void SetVersionStr(const QString& value) override { version_ = value; }

  TGAEBKind ReadHeader(const QString& file_name) override {
    SetDPKind(gkUnknown);
    Header().Clear();
    QFile file(file_name);
    if (!file.open(QIODevice::ReadOnly)) return gkUnknown;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    if (lines.isEmpty() || !lines.front().startsWith(u"#fake "_s)) return gkUnknown;
    values_.clear();
    for (const QString& line : lines.mid(1)) values_.insert(line.section(u'=', 0, 0), line.section(u'=', 1));
    ProjInfo().SetCur(values_.value(u"cur"_s));
    ProjInfo().SetCurLbl(values_.value(u"curlbl"_s));
    if (values_.contains(u"vat"_s)) LVInfo().VAT().SetValue(values_.value(u"vat"_s).toDouble());
    AN().SetName1(values_.value(u"name1"_s));
    SetDPKind(GAEBKindFromText(lines.front().mid(6)));
    return DPKind();
  }

  TBQItem* ReadBQ() override {
    if (ReadHeader(file_) != gkD83) return nullptr;
    SetVersionStr(u"1.7"_s);
    TOZ mask;
    mask.SetMask(u"11PPPP"_s);
    SetOZ(mask);
    TBQItem* bq = Project()->Content()->BQs()->Add();
    bq->SetKind(ikBQ);
    bq->Post();
    const auto add = [](TBQItem* parent, TItemKind kind, const QString& no, double quantity) {
      TBQItem* item = parent->Add(kind);
      item->FNo().SetAsString(no);
      item->SetCapFull(u"Teil "_s + no);
      if (quantity > 0) item->CalcDataEstimate()->FQuantity().SetAsFloat(quantity);
      item->Post();
      return item;
    };
    TBQItem* s1 = add(bq, ikStruct, u"01."_s, 0);
    add(s1, ikPosition, u"01.0010."_s, 2);
    add(s1, ikPosition, u"01.0020."_s, 3);
    TBQItem* s2 = add(bq, ikStruct, u"02."_s, 0);
    add(s2, ikPosition, u"02.0010."_s, 1);
    return bq;
  }

  void ReadItem(TBQItem& item, bool begin) override {
    if (!begin) return;
    if (item.Kind() == ikBQ) {
      ReadHeader(file_);
      if (!g_fake.read_no_bidder) CreateBidder(item);
      return;
    }
    const QString no = item.FNo().AsString();
    if (g_fake.read_breaks && item.Kind() == ikPosition) {
      Errors().AddError(&item, u"Der Einheitspreis ist unleserlich."_s);
      throw Exception(u"Die Datei ist beschädigt."_s);
    }
    if (!values_.contains(no) || BidderID().IsNull()) return;
    TBQBiddData* bid = GetItemBiddData(item);
    bid->FUP().SetAsCurrency(Currency::FromRaw(values_.value(no).toLongLong()));
    bid->Post();
  }

  void WriteItem(TBQItem& item, bool begin) override {
    if (item.Kind() == ikBQ && begin) {
      g_fake.dp_kind = DPKind();
      g_fake.version = VersionStr();
      g_fake.write_prices = WritePrices;
      g_fake.write_long_text = WriteLongText;
      g_fake.write_test = WriteTest;
      g_fake.bidder = BidderID();
      g_fake.oz_free = OZfree().GetMask();
      out_ = "#fake 84\ncur=" + ProjInfo().Cur().toUtf8() + "\ncurlbl=" + ProjInfo().CurLbl().toUtf8() +
             "\nname1=" + AN().Name1().toUtf8() + "\n";
      if (!LVInfo().VAT().IsNull()) out_ += "vat=" + QByteArray::number(LVInfo().VAT().Value()) + "\n";
      return;
    }
    if (item.Kind() == ikPosition && begin) {
      TBQBiddData* bid = GetItemBiddData(item);
      if (bid != nullptr && !bid->FUP().IsNull())
        out_ +=
            item.FNo().AsString().toUtf8() + "=" + QByteArray::number(qlonglong(bid->FUP().AsCurrency().Raw())) + "\n";
      return;
    }
    if (item.Kind() != ikBQ) return;
    if (g_fake.verdict_at_end) {
      Errors().AddCriticalError(u"Der Einheitspreis passt nicht in sein Feld."_s);
      return;
    }
    if (g_fake.verify_first) {
      Errors().AddCriticalError(u"Die Position hat keine Nummer."_s);
      DoVerifyError();
      throw EAbort();
    }
    if (WriteTest) return;
    QSaveFile file(file_);
    if (!file.open(QIODevice::WriteOnly) || file.write(out_) != out_.size() || !file.commit())
      throw EInOutError(u"Datei kann nicht geschrieben werden."_s);
  }

 private:
  QString file_;
  QString version_ = u"1.7"_s;
  QHash<QString, QString> values_;
  QByteArray out_;
};

std::unique_ptr<TProjectDevice> TFakeDeviceClass::Create(TProject* owner) const {
  return std::make_unique<TFakeDevice>(owner);
}

// The controller over the format above, with settings of its own. Verbs: Tender / Bid write the two
// files, Ctl is the controller (made on first use), Price enters a unit price, Log records events.
class BidTest : public testing::Test {
 protected:
  BidTest() {
    apptest::UseFolderSettings(tmp_);
    FakeClass().Register();
    g_fake = FakeKnobs();
  }
  ~BidTest() override {
    ctl_.reset();
    FakeClass().UnRegister();
    SetSettingsLocation(ProgramSettingsLocation());
    FinalizeSettings();
  }

  TDProject& Ctl() {
    if (!ctl_) ctl_ = std::make_unique<TDProject>();
    return *ctl_;
  }
  QString Tender(const QByteArray& header = "cur=EUR\ncurlbl=Euro\n") const {
    return tmp_.Write(u"t.F83"_s, "#fake 83\n" + header);
  }
  QString Put(const QString& name, const QByteArray& bytes) const { return tmp_.Write(name, bytes); }
  static QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
  }
  TBQItem* Item(const QString& no) { return apptest::ItemByNo(Ctl().BQ(), no); }
  void Price(const QString& no, double up) {
    TBQBiddData* bid = Item(no)->GetBiddData(Ctl().BidderID().Value());
    bid->FUP().SetAsCurrency(Currency::FromDouble(up));
    bid->Post();
  }
  // Null without bid data (asking makes none).
  TCurrency PriceOf(const QString& no) {
    TBQBiddDataList* list = Item(no)->BiddDataListIfMade();
    TBQBiddData* bid =
        list != nullptr ? list->GetBiddData(TBQBiddData::bdlkStandard, false, Ctl().BidderID().Value()) : nullptr;
    return bid == nullptr || bid->FUP().IsNull() ? TCurrency() : TCurrency(bid->FUP().AsCurrency());
  }
  void Log() {
    const auto note = [this](const QString& name) { return [this, name](TDProject&) { events_ << name; }; };
    Ctl().BeforeOpen84 = note(u"BeforeOpen84"_s);
    Ctl().AfterOpen84 = note(u"AfterOpen84"_s);
    Ctl().OnHistoryFile84Changed = note(u"OnHistoryFile84Changed"_s);
    Ctl().OnProgress = [this](TDProject&, TProgressKind kind, int percent) { progress_.push_back({kind, percent}); };
  }
  static QStringList Recent(THistoryKind kind) {
    QStringList list;
    LoadHistory(list, kind);
    return list;
  }

  testsupport::TempFolder tmp_;
  std::unique_ptr<TDProject> ctl_;
  QStringList events_;
  std::vector<std::pair<TProgressKind, int>> progress_;
};

TEST_F(BidTest, SavedBidReadsBackWithItsPricesAndCoverSheet) {
  const QString tender = Tender();
  Ctl().Load(tender);
  EXPECT_EQ(Ctl().Save84Name(), tmp_.File(u"t.F84"_s));
  Price(u"01.0010."_s, 12.5);
  Price(u"02.0010."_s, 1234.5678);
  Ctl().ProjHeader().AN().SetName1(u"Maler Schmidt GmbH"_s);
  Ctl().SetProjCurr(u"CHF"_s, u"Franken"_s);
  Ctl().ProjHeader().LVInfo().VAT().SetValue(7.7);
  EXPECT_TRUE(Ctl().IsModified());
  Log();
  ASSERT_TRUE(Ctl().Save84());
  const QString bid = tmp_.File(u"t.F84"_s);
  EXPECT_FALSE(Ctl().IsModified());
  EXPECT_EQ(Ctl().File84Name(), bid);
  EXPECT_TRUE(Ctl().IsSave84NameAvailable());
  EXPECT_EQ(events_, QStringList{u"OnHistoryFile84Changed"_s});
  EXPECT_EQ(Recent(hkBid), QStringList{bid});
  EXPECT_EQ(Recent(hkPair), QStringList{tender + u'|' + bid});
  // The writer got the tender's format, version and mask, the bid phase and the bidder.
  EXPECT_EQ(g_fake.dp_kind, gkD84);
  EXPECT_EQ(g_fake.version, u"1.7"_s);
  EXPECT_EQ(g_fake.oz_free, u"11PPPP"_s);
  EXPECT_TRUE(g_fake.write_prices);
  EXPECT_FALSE(g_fake.write_long_text);
  EXPECT_FALSE(g_fake.write_test);
  EXPECT_EQ(g_fake.bidder, Ctl().BidderID());

  // Open the tender again and read the bid back.
  ctl_.reset();
  Ctl().Load(tender);
  const TInt64 load_bidder = Ctl().BidderID();
  Ctl().ProjHeader().LVInfo().Skonto().SetValue(2);
  events_.clear();
  progress_.clear();
  Log();
  Ctl().Load84(bid);
  EXPECT_EQ(events_, (QStringList{u"BeforeOpen84"_s, u"AfterOpen84"_s, u"OnHistoryFile84Changed"_s}));
  EXPECT_EQ(progress_.front(), std::make_pair(pkBegin, 0));
  EXPECT_EQ(progress_.back(), std::make_pair(pkEnd, 100));
  EXPECT_EQ(PriceOf(u"01.0010."_s), TCurrency(Currency::FromDouble(12.5)));
  EXPECT_EQ(PriceOf(u"02.0010."_s), TCurrency(Currency::FromDouble(1234.568)));
  EXPECT_TRUE(PriceOf(u"01.0020."_s).IsNull());
  // The bidder of the load is gone; the bid's bidder is the current one.
  TBQBidderList* bidders = Ctl().BQ()->BQData()->Bidders();
  EXPECT_EQ(bidders->FindBidder(load_bidder.Value()), nullptr);
  EXPECT_EQ(bidders->Count(), 1);
  ASSERT_NE(Ctl().Bidder(), nullptr);
  EXPECT_NE(Ctl().BidderID(), load_bidder);
  EXPECT_EQ(Ctl().ProjHeader().ProjInfo().Cur(), u"CHF"_s);
  EXPECT_EQ(Ctl().ProjHeader().ProjInfo().CurLbl(), u"Franken"_s);
  EXPECT_EQ(Ctl().Format().CurrencyString, u"CHF"_s);
  EXPECT_DOUBLE_EQ(Ctl().ProjHeader().LVInfo().VAT().Value(), 7.7);
  EXPECT_EQ(Ctl().ProjHeader().AN().Name1(), u"Maler Schmidt GmbH"_s);
  EXPECT_TRUE(Ctl().ProjHeader().LVInfo().Skonto().IsNull());
  EXPECT_FALSE(Ctl().IsModified());
  EXPECT_EQ(Ctl().File84Name(), bid);
  // A second read-back deletes nothing more: the bidder it replaces came from a bid.
  Ctl().Load84(bid);
  EXPECT_EQ(bidders->Count(), 2);
}

TEST_F(BidTest, BidNameFollowsTheLastSave) {
  Ctl().Load(Tender());
  EXPECT_EQ(Ctl().Save84Name(), tmp_.File(u"t.F84"_s));
  const QString other = tmp_.File(u"Angebot Schmidt.F84"_s);
  ASSERT_TRUE(Ctl().Save84As(other));
  EXPECT_EQ(Ctl().Save84Name(), other);
  Price(u"01.0010."_s, 3);
  ASSERT_TRUE(Ctl().Save84());
  EXPECT_TRUE(Read(other).contains("01.0010.=30000"));
  EXPECT_FALSE(QFile::exists(tmp_.File(u"t.F84"_s)));
  EXPECT_EQ(Recent(hkBid), QStringList{other});
  // Closing forgets the bid; the next tender starts with its own name.
  Ctl().Close();
  EXPECT_TRUE(Ctl().Save84Name().isEmpty());
  EXPECT_FALSE(Ctl().IsSave84NameAvailable());
}

TEST_F(BidTest, FailedSaveKeepsTheOldBidAndTheUnsavedState) {
  const QString tender = Tender();
  const QString old_bid = Put(u"t.F84"_s, "#fake 84\nname1=alter Stand\n");
  for (const bool with_handler : {true, false}) {
    SCOPED_TRACE(with_handler ? "with handler" : "without handler");
    for (const bool verify_first : {false, true}) {
      SCOPED_TRACE(verify_first ? "verification first" : "verdict at the end");
      ctl_.reset();
      Ctl().Load(tender);
      Price(u"01.0010."_s, 99.99);
      int reported = 0;
      if (with_handler)
        Ctl().OnError = [&](TProjectDevice&, TItemErrors& errors) { reported += errors.CriticalCount(); };
      Log();
      g_fake.verdict_at_end = !verify_first;
      g_fake.verify_first = verify_first;
      if (with_handler) {
        EXPECT_FALSE(Ctl().Save84As(old_bid));
        EXPECT_EQ(reported, 1);
      } else {
        EXPECT_THROW(Ctl().Save84As(old_bid), EReportErrors);
      }
      EXPECT_EQ(Read(old_bid), "#fake 84\nname1=alter Stand\n");
      EXPECT_TRUE(Ctl().IsModified());
      EXPECT_TRUE(Ctl().File84Name().isEmpty());
      EXPECT_TRUE(Recent(hkBid).isEmpty());
      EXPECT_TRUE(Recent(hkPair).isEmpty());
      EXPECT_TRUE(events_.isEmpty());
      EXPECT_EQ(progress_.back(), std::make_pair(pkEnd, 100));
      g_fake = FakeKnobs();
    }
  }
}

TEST_F(BidTest, FailedWriteTestIsRecordedWithOrWithoutHandler) {
  const QString tender = Tender();
  for (const bool verify_first : {false, true}) {
    for (const bool with_handler : {true, false}) {
      SCOPED_TRACE(testing::Message() << "verify first " << verify_first << ", handler " << with_handler);
      ctl_.reset();
      int fired = 0;
      if (with_handler) Ctl().OnWriteCheckError = [&](TProjectDevice&, TItemErrors&) { ++fired; };
      int errors = 0;
      Ctl().OnError = [&](TProjectDevice&, TItemErrors&) { ++errors; };
      g_fake.verdict_at_end = !verify_first;
      g_fake.verify_first = verify_first;
      Ctl().Load(tender);  // never raises for the write test
      EXPECT_TRUE(g_fake.write_test);
      EXPECT_TRUE(Ctl().WriteTestFailed());
      EXPECT_EQ(fired, with_handler ? 1 : 0);
      EXPECT_EQ(errors, 0);  // the write test has its own event
      EXPECT_TRUE(Ctl().IsActive());
      EXPECT_FALSE(Ctl().IsModified());
      g_fake = FakeKnobs();
      // The next load starts afresh.
      Ctl().Load(tender);
      EXPECT_FALSE(Ctl().WriteTestFailed());
    }
  }
  // Without the setting there is no write test.
  ctl_.reset();
  Ctl().SetWriteCheck(false);
  g_fake = FakeKnobs();
  g_fake.verify_first = true;
  Ctl().Load(tender);
  EXPECT_FALSE(Ctl().WriteTestFailed());
  EXPECT_EQ(g_fake.dp_kind, gkUnknown);
}

TEST_F(BidTest, BidThatYieldsNoBidderChangesNothing) {
  Ctl().Load(Tender());
  Price(u"01.0010."_s, 7);
  Ctl().ProjHeader().AN().SetName1(u"Maler Schmidt GmbH"_s);
  const TInt64 bidder = Ctl().BidderID();
  const QString bid = Put(u"b.F84"_s, "#fake 84\ncur=CHF\n01.0010.=50000\n");
  g_fake.read_no_bidder = true;
  Log();
  EXPECT_EQ(
      [&] {
        try {
          Ctl().Load84(bid);
        } catch (const Exception& e) {
          return e.Message();
        }
        return QString();
      }(),
      u"Die Datei \"%1\" ist keine DP84 Datei!"_s.arg(bid));
  EXPECT_EQ(Ctl().BidderID(), bidder);
  EXPECT_EQ(PriceOf(u"01.0010."_s), TCurrency(Currency::FromDouble(7)));
  EXPECT_EQ(Ctl().ProjHeader().AN().Name1(), u"Maler Schmidt GmbH"_s);
  EXPECT_EQ(Ctl().ProjHeader().ProjInfo().Cur(), u"EUR"_s);
  EXPECT_TRUE(Ctl().File84Name().isEmpty());
  EXPECT_EQ(events_, QStringList{u"BeforeOpen84"_s});
  EXPECT_EQ(progress_.back(), std::make_pair(pkEnd, 100));
  EXPECT_TRUE(Recent(hkBid).isEmpty());
}

// A read-back that breaks off after its device made a bidder takes that bidder back: the bidders of
// the BQ, the prices, the cover sheet and the unsaved state stay as the user left them. What the
// device found before it stopped is shown, then the failure travels on.
TEST_F(BidTest, BrokenReadBackTakesBackTheBidderItMade) {
  Ctl().Load(Tender());
  Price(u"01.0010."_s, 7);
  Ctl().ProjHeader().AN().SetName1(u"Maler Schmidt GmbH"_s);
  const TInt64 bidder = Ctl().BidderID();
  ASSERT_TRUE(Ctl().IsModified());
  QStringList shown;
  Ctl().OnError = [&](TProjectDevice&, TItemErrors& errors) { shown << errors.Errors(); };
  const QString bid = Put(u"b.F84"_s, "#fake 84\ncur=CHF\nname1=Fremd\n01.0010.=50000\n");
  g_fake.read_breaks = true;
  Log();
  EXPECT_THROW(Ctl().Load84(bid), Exception);
  TBQBidderList* bidders = Ctl().BQ()->BQData()->Bidders();
  EXPECT_EQ(bidders->Count(), 1);
  EXPECT_NE(bidders->FindBidder(bidder.Value()), nullptr);
  EXPECT_EQ(Ctl().BidderID(), bidder);
  EXPECT_EQ(PriceOf(u"01.0010."_s), TCurrency(Currency::FromDouble(7)));
  EXPECT_EQ(Ctl().ProjHeader().AN().Name1(), u"Maler Schmidt GmbH"_s);
  EXPECT_EQ(Ctl().ProjHeader().ProjInfo().Cur(), u"EUR"_s);
  EXPECT_TRUE(Ctl().IsModified());
  EXPECT_TRUE(Ctl().File84Name().isEmpty());
  EXPECT_EQ(events_, QStringList{u"BeforeOpen84"_s});
  EXPECT_EQ(progress_.back(), std::make_pair(pkEnd, 100));
  ASSERT_EQ(shown.size(), 1);
  EXPECT_TRUE(shown.front().contains(u"Der Einheitspreis ist unleserlich."_s)) << shown.front().toStdString();
}

TEST_F(BidTest, NothingHappensWithoutAnOpenTender) {
  const QString bid = Put(u"t.F84"_s, "#fake 84\n01.0010.=50000\n");
  Log();
  Ctl().Load84(bid);
  EXPECT_FALSE(Ctl().Save84());
  EXPECT_FALSE(Ctl().Save84As(tmp_.File(u"x.F84"_s)));
  EXPECT_TRUE(events_.isEmpty());
  EXPECT_TRUE(Ctl().Save84Name().isEmpty());
  EXPECT_FALSE(QFile::exists(tmp_.File(u"x.F84"_s)));
  // The bid needs a bidder address and, for this format, its postcode, and a currency.
  Ctl().Load(Tender(""));
  EXPECT_EQ(Ctl().IsDataNeeded(), (TNeededDatas{ndAN, ndANPLZ}));
  Ctl().ProjHeader().AN().SetName1(u"Maler Schmidt GmbH"_s);
  Ctl().ProjHeader().AN().SetPLZ(u" "_s);
  EXPECT_EQ(Ctl().IsDataNeeded(), TNeededDatas{ndANPLZ});
}

}  // namespace
