#include "gaeb/RUZU.Proj.BQ.Dev.GAEB._90.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "foundation/DateTime.h"
#include "foundation/Stream.h"
#include "foundation/Utils.StrFct.h"
#include "gaeb/Initialize.h"
#include "gaeb/internal/Gaeb90Fields.h"
#include "gaeb/internal/Gaeb90Layout.h"
#include "model/RUZU.DB.Project.BQ.Bidd.h"
#include "model/RUZU.DB.Project.CG.h"
#include "model/tests/BQFixture.h"
#include "testsupport/TestSupport.h"
#include "text/RUZU.Lib.TextParams.Std.h"
#include "text/Utils.RTF.Std.h"

namespace {

using namespace Qt::StringLiterals;
using gaeb::internal::Gaeb90FieldsOf;
using gaeb::internal::Gaeb90RecordView;

QString S(const char16_t* text) { return QString::fromUtf16(text); }

// The first item of that kind and number below `item`, depth first; nullptr when none.
TBQItem* Find(TBQItem* item, TItemKind kind, const QString& no) {
  for (TBQItem* child = item->FirstChild(); child; child = child->NextSibling()) {
    if (child->Kind() == kind && child->FNo().AsString() == no) return child;
    if (TBQItem* found = Find(child, kind, no)) return found;
  }
  return nullptr;
}

// The lines of a written file without their CR LF, decoded from the DOS code page.
QStringList Lines(const QByteArray& file) {
  QStringList lines;
  for (const QByteArray& line : file.split('\n')) {
    if (line.isEmpty()) continue;
    lines << OemStrToStr(line.endsWith('\r') ? line.chopped(1) : line);
  }
  return lines;
}

// The lines of one record type.
QStringList Records(const QByteArray& file, const QString& type) {
  QStringList found;
  for (const QString& line : Lines(file))
    if (line.startsWith(type)) found << line;
  return found;
}

// Columns first..last (1-based) of a line.
QString Cols(const QString& line, int first, int last) { return line.mid(first - 1, last - first + 1); }

class Gaeb90WriteTest : public BQTest {
 protected:
  Gaeb90WriteTest() {
    gaeb::initialize();
    TStdTextParams::SetSavePosOpts(true);
    SetNowHook([] { return EncodeDate(2026, 6, 1); });
  }
  ~Gaeb90WriteTest() override {
    reader_.reset();
    SetNowHook(nullptr);
    TStdTextParams::SetSavePosOpts(false);
    gaeb::finalize();
  }

  // The hand-made tender (or `bytes`) read into the project; its reader keeps the header.
  TBQItem* ReadTender(const QByteArray& bytes = {}, bool complete_cgs = false) {
    reader_ = std::make_unique<TGaeb90Device>(&Project());
    reader_->SetOnVerifyError([](TProjectDevice&, TItemErrors&) {});
    reader_->CompleteCGs = complete_cgs;
    tender_ =
        std::make_unique<MemoryStream>(bytes.isEmpty() ? testsupport::ReadTestData(u"gaeb90/tender.d83"_s) : bytes);
    (void)reader_->ReadHeader(*tender_);
    tender_->SetPosition(0);
    reader_->SetStream(tender_.get());
    return reader_->ReadBQ();
  }

  // A device set up as the controller sets it up for `phase`, with the tender's header.
  std::unique_ptr<TGaeb90Device> Writer(TGAEBKind phase) {
    auto dev = std::make_unique<TGaeb90Device>(&Project());
    dev->SetDPKind(phase);
    if (reader_) dev->Assign(reader_.get());
    dev->WritePrices = phase != gkD81;
    dev->WriteLongText = phase != gkD84;
    dev->SetOnVerifyError([this](TProjectDevice&, TItemErrors& errors) {
      for (int i = 0; i < errors.FullCount(); ++i) messages_ << errors.GetItem(i).Error();
    });
    return dev;
  }

  // Writes `root` with `dev` into memory; the bytes the caller's stream received.
  QByteArray Write(TGaeb90Device& dev, TBQItem* root) {
    MemoryStream out;
    dev.SetStream(&out);
    dev.WriteBQ(*root);
    dev.SetStream(nullptr);
    return out.Bytes();
  }
  QByteArray Write(TGAEBKind phase, TBQItem* root, const std::function<void(TGaeb90Device&)>& setup = {}) {
    std::unique_ptr<TGaeb90Device> dev = Writer(phase);
    if (setup) setup(*dev);
    return Write(*dev, root);
  }

  // A bidder on `root` as the controller makes it; the bid values go to it.
  int64_t AddBidder(TBQItem* root) {
    TGaeb90Device dev(&Project());
    dev.AN().SetName1(QStringLiteral("Bau GmbH"));
    dev.CreateBidder(*root);
    return dev.BidderID().Value();
  }
  std::unique_ptr<TGaeb90Device> BidWriter(int64_t bidder) {
    std::unique_ptr<TGaeb90Device> dev = Writer(gkD84);
    dev->SetDevCalcKind(TProjectDevice::dckBidder);
    dev->SetBidderID(bidder);
    return dev;
  }

  std::unique_ptr<TGaeb90Device> reader_;
  std::unique_ptr<MemoryStream> tender_;
  QStringList messages_;
};

// Systems made while reading had no groups, so a tender naming cost groups could not be written
// again ("... wurde in der Kostensystematik ... nicht gefunden").
TEST_F(Gaeb90WriteTest, CostGroupSystemsMadeOnReadingGetTheGroupsTheTenderNames) {
  // The position's record 27 names a DIN 276 group, a locality and a work category.
  QByteArray tender = testsupport::ReadTestData(u"gaeb90/tender.d83"_s);
  QString r27 = u"27331"_s.leftJustified(43, u' ') + u"Halle 1"_s;
  r27 = r27.leftJustified(63, u' ') + u"012"_s;
  tender.replace(QByteArray("27331").leftJustified(74, ' '), r27.leftJustified(74, u' ').toLatin1());
  TBQItem* root = ReadTender(tender, true);
  ASSERT_NE(root, nullptr);
  ASSERT_NE(ReadTender(tender, true), nullptr);  // a second read into the same project adds nothing

  QStringList systems;
  for (TCG* cg = Content().CGs()->FirstChild(); cg != nullptr; cg = cg->NextSibling()) {
    QStringList groups;
    const std::unique_ptr<CGItemIndex> index = cg->Items()->CreateCGIdx();
    for (int i = 0; i < index->Count(); ++i) groups << index->No(i).trimmed();
    systems << QString::number(cg->Typ()) + u": "_s + groups.join(u',');
  }
  systems.sort();
  EXPECT_EQ(systems,
            (QStringList{QString::number(cgtDIN276) + u": 331"_s, QString::number(cgtLocality) + u": Halle 1"_s,
                         QString::number(cgtWorkCategory) + u": 012"_s}));

  const QByteArray file = Write(gkD83, root, [&](TGaeb90Device& dev) {
    dev.AssignCGs(*Content().CGs(), TCGTypes{cgtDIN276, cgtLocality, cgtWorkCategory}, false);
  });
  for (const QString& m : messages_) EXPECT_FALSE(m.contains(u"Kostensystematik"_s)) << m.toStdString();
  const QString written = Records(file, u"27"_s).value(0);
  EXPECT_EQ(Cols(written, 3, 11).trimmed(), u"331"_s) << written.toStdString();
  EXPECT_EQ(Cols(written, 44, 55).trimmed(), u"Halle 1"_s);
  EXPECT_EQ(Cols(written, 64, 66), u"012"_s);
}

// A BQ made here: lot 01., section 01.02., position 01.02.10. of 12.5 m2 at 45.25, short text "Fläche".
struct SmallBQ {
  TBQItem* root = nullptr;
  TBQItem* lot = nullptr;
  TBQItem* section = nullptr;
  TBQItem* pos = nullptr;
};

class Gaeb90SmallWriteTest : public Gaeb90WriteTest {
 protected:
  SmallBQ Make() {
    SmallBQ bq;
    bq.root = NewBQ(QStringLiteral("LV1"));
    bq.root->FCap().SetAsString(QStringLiteral("Halle"));
    bq.root->Post();
    bq.lot = Child(bq.root, ikStruct, QStringLiteral("01."));
    bq.section = Child(bq.lot, ikStruct, QStringLiteral("01.02."));
    bq.pos = Child(bq.section, ikPosition, QStringLiteral("01.02.10."));
    bq.pos->FUPUnit().SetAsString(QStringLiteral("m2"));
    bq.pos->SetCapFull(S(u"Fläche"));
    bq.pos->Post();
    TBQCalcData& calc = *bq.pos->GetCalcData(TBQItem::ckEstimate);
    calc.FQuantity().SetAsFloat(12.5);
    calc.FUP().SetAsCurrency(Currency::FromDouble(45.25));
    calc.Post();
    return bq;
  }
  // The header the controller gives every writer: currency, VAT and the tender's numbering mask.
  static void Header(TGaeb90Device& dev) {
    dev.ProjInfo().SetCur(QStringLiteral("EUR"));
    dev.ProjInfo().SetCurLbl(QStringLiteral("Euro"));
    dev.LVInfo().VAT().SetValue(19);
    dev.SetOzFrei(QStringLiteral("1122PPPP"));
  }
  QByteArray WriteSmall(TGAEBKind phase, TBQItem* root, const std::function<void(TGaeb90Device&)>& setup = {}) {
    return Write(phase, root, [&](TGaeb90Device& dev) {
      Header(dev);
      dev.WriteLongText = false;
      if (setup) setup(dev);
    });
  }
  bool HasMessage(const QString& part) const {
    for (const QString& m : messages_)
      if (m.contains(part)) return true;
    return false;
  }
};

// ---- Records of one item -----------------------------------------------------------------------------

TEST_F(Gaeb90SmallWriteTest, PositionRecordsStandInTheirColumns) {
  const SmallBQ bq = Make();
  TBQCalcData& calc = *bq.pos->GetCalcData(TBQItem::ckEstimate);
  calc.FDiscount().SetAsFloat(5);
  calc.Post();
  const QByteArray file = WriteSmall(gkD83, bq.root);
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join(u'\n').toStdString();
  const QStringList lines = Lines(file);
  ASSERT_FALSE(lines.isEmpty());
  for (const QString& line : lines) EXPECT_EQ(line.size(), 80) << line.toStdString();
  EXPECT_TRUE(file.endsWith("\r\n"));
  EXPECT_EQ(file.count("\r\n"), lines.size());
  EXPECT_TRUE(lines.first().startsWith(QStringLiteral("00")));
  EXPECT_TRUE(lines.first().endsWith(QStringLiteral("000001")));

  const QString r21 = Records(file, QStringLiteral("21")).value(0);
  EXPECT_EQ(Cols(r21, 3, 11), QStringLiteral("0102  10 "));
  EXPECT_EQ(Cols(r21, 12, 14), QStringLiteral("NNN"));
  EXPECT_EQ(Cols(r21, 15, 22), QStringLiteral("        "));
  EXPECT_EQ(Cols(r21, 23, 34), QStringLiteral(" 00000012500"));
  EXPECT_EQ(Cols(r21, 35, 38), QStringLiteral("m2  "));
  EXPECT_EQ(Cols(r21, 39, 74).trimmed(), QString());
  const QString r23 = Records(file, QStringLiteral("23")).value(0);
  EXPECT_EQ(Cols(r23, 3, 11), QStringLiteral("0102  10 "));
  EXPECT_EQ(Cols(r23, 12, 23), QStringLiteral(" 00000045250"));
  EXPECT_EQ(Cols(r23, 24, 36), QStringLiteral(" 000000056563"));
  EXPECT_EQ(Cols(r23, 37, 48).trimmed(), QString());
  EXPECT_EQ(Cols(r23, 49, 55), QStringLiteral("0950000"));
  EXPECT_EQ(Cols(r23, 56, 74).trimmed(), QString());
  // The short text in the DOS code page: "ä" is the byte 0x84.
  EXPECT_TRUE(
      file.contains(QByteArray("25Fl\x84"
                               "che")));
}

// Bid numbers shifted to the left matched no item of the tender: a tender whose numbers are padded
// with blanks lost every price on reading its own bid back.
TEST_F(Gaeb90SmallWriteTest, NumbersPaddedWithBlanksKeepTheirColumns) {
  SmallBQ bq;
  bq.root = NewBQ(QStringLiteral("LV1"));
  bq.lot = Child(bq.root, ikStruct, QStringLiteral("1."));
  bq.section = Child(bq.lot, ikStruct, QStringLiteral("1.2."));
  bq.pos = Child(bq.section, ikPosition, QStringLiteral("1.2.10."));
  bq.pos->FUPUnit().SetAsString(QStringLiteral("m2"));
  bq.pos->Post();
  TBQCalcData& calc = *bq.pos->GetCalcData(TBQItem::ckEstimate);
  calc.FQuantity().SetAsFloat(12.5);
  calc.FUP().SetAsCurrency(Currency::FromDouble(45.25));
  calc.Post();
  const QByteArray file = WriteSmall(gkD83, bq.root);
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join(u'\n').toStdString();
  EXPECT_EQ(Cols(Records(file, QStringLiteral("11")).value(0), 3, 11), QStringLiteral(" 1       "));
  EXPECT_EQ(Cols(Records(file, QStringLiteral("11")).value(1), 3, 11), QStringLiteral(" 1 2     "));
  EXPECT_EQ(Cols(Records(file, QStringLiteral("21")).value(0), 3, 11), QStringLiteral(" 1 2  10 "));
  EXPECT_EQ(Cols(Records(file, QStringLiteral("23")).value(0), 3, 11), QStringLiteral(" 1 2  10 "));
  EXPECT_EQ(Cols(Records(file, QStringLiteral("31")).value(0), 3, 11), QStringLiteral(" 1 2     "));
}

// The tender's breakdown "11PPPP" cannot hold the numbers "01.02.10." of two section levels: the
// file is written with the mask of the numbers, and one warning says so.
TEST_F(Gaeb90SmallWriteTest, BreakdownOfTheTenderThatMissesItsNumbersGivesWay) {
  const SmallBQ bq = Make();
  const QByteArray file = WriteSmall(gkD83, bq.root, [](TGaeb90Device& dev) {
    dev.SetOzFrei(QStringLiteral("11PPPP"));
    dev.OZfreeIsTendered = true;
  });
  EXPECT_EQ(messages_
                .filter(QStringLiteral("Die OZ-Maske \"11PPPP\" der Ausschreibung passt nicht zu ihrer "
                                       "Nummerierung. Geschrieben wurde die aus der Nummerierung errechnete "
                                       "OZ-Maske \"1122PP\"."))
                .size(),
            1)
      << messages_.join(u'\n').toStdString();
  ASSERT_FALSE(file.isEmpty());
  const QString r00 = Lines(file).value(0);
  EXPECT_TRUE(r00.contains(QStringLiteral("1122PP")) && !r00.contains(QStringLiteral("1122PPP"))) << r00.toStdString();
  EXPECT_EQ(Cols(Records(file, QStringLiteral("21")).value(0), 3, 11), QStringLiteral("010210   "));
}

TEST_F(Gaeb90SmallWriteTest, SectionTotalsCarryTheirDiscountKind) {
  struct Case {
    TGAEBKind phase;
    TDiscountKind kind;
    double discount;
    int first, last;
    const char16_t* columns;
  };
  const Case cases[] = {
      {gkD84, dkPercent, 5, 25, 31, u"0950000"},          {gkD85, dkPercent, 5, 25, 31, u"0950000"},
      {gkD86, dkAbsolute, 250, 32, 44, u"-000000025000"}, {gkD84, dkAbsolute, 250, 32, 44, u"-000000025000"},
      {gkD85, dkLumpSum, 500, 45, 57, u" 000000050000"},
  };
  const SmallBQ bq = Make();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "phase " << int(c.phase) << ", kind " << int(c.kind));
    TBQCalcData& calc = *bq.section->GetCalcData(TBQItem::ckEstimate);
    calc.SetDiscountKind(c.kind);
    calc.FDiscount().SetAsFloat(c.discount);
    calc.Post();
    const QByteArray file = WriteSmall(c.phase, bq.root);
    const QStringList r32 = Records(file, QStringLiteral("32"));
    ASSERT_EQ(r32.size(), 2);  // the section and the lot, each after its children
    EXPECT_EQ(Cols(r32[0], 3, 11), QStringLiteral("0102     "));
    EXPECT_EQ(Cols(r32[0], c.first, c.last), QString::fromUtf16(c.columns));
    // The other discount fields stay blank.
    const QString discounts = Cols(r32[0], 25, 57);
    EXPECT_EQ(QString(discounts).remove(c.first - 25, c.last - c.first + 1).trimmed(), QString());
    EXPECT_EQ(Cols(r32[1], 3, 11), QStringLiteral("01       "));
  }
}

TEST_F(Gaeb90SmallWriteTest, EndRecordCarriesTotalsVatAndCount) {
  const SmallBQ bq = Make();
  TBQCalcData& calc = *bq.pos->GetCalcData(TBQItem::ckEstimate);
  calc.FQuantity().SetAsFloat(10);
  calc.FUP().SetAsCurrency(Currency::FromDouble(100));
  calc.Post();
  const QString r99 = Records(WriteSmall(gkD83, bq.root), QStringLiteral("99")).value(0);
  EXPECT_EQ(Cols(r99, 3, 14), QStringLiteral("000000100000"));
  EXPECT_EQ(Cols(r99, 15, 21).trimmed(), QString());
  EXPECT_EQ(Cols(r99, 22, 25), QStringLiteral("1900"));
  EXPECT_EQ(Cols(r99, 26, 37), QStringLiteral("000000119000"));
  EXPECT_EQ(Cols(r99, 38, 69).trimmed(), QString());  // cash discount only in a bid
  EXPECT_EQ(Cols(r99, 70, 74), QStringLiteral("00001"));
}

TEST_F(Gaeb90SmallWriteTest, AlternativeSectionWritesItsNumbers) {
  const SmallBQ bq = Make();
  bq.lot->FBaseNo().SetAsInteger(12);
  bq.lot->FAlterNo().SetAsInteger(3);
  bq.lot->Post();
  ASSERT_TRUE(bq.lot->GetPriceKinds(TBQItem::ckEstimate).Contains(ipkAlternate));
  const QString r11 = Records(WriteSmall(gkD83, bq.root), QStringLiteral("1101")).value(0);
  EXPECT_EQ(Cols(r11, 12, 16), QStringLiteral("A 123"));
}

// A number that does not fit its field is never cut and never loses its sign: the run reports it as
// critical and the target keeps what it held.
TEST_F(Gaeb90SmallWriteTest, ValueTooWideStopsTheSave) {
  const SmallBQ bq = Make();
  TBQCalcData& calc = *bq.pos->GetCalcData(TBQItem::ckEstimate);
  calc.FUP().SetAsCurrency(Currency::FromDouble(123000000));
  calc.Post();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (TGAEBKind phase : {gkD83, gkD84}) {
    SCOPED_TRACE(int(phase));
    const QString target = dir.filePath(QStringLiteral("bid.d8x"));
    {
      QFile old(target);
      ASSERT_TRUE(old.open(QIODevice::WriteOnly));
      old.write("old file");
    }
    messages_.clear();
    std::unique_ptr<TGaeb90Device> dev = Writer(phase);
    Header(*dev);
    dev->SetFileName(target);
    dev->WriteBQ(*bq.root);
    EXPECT_TRUE(HasMessage(QStringLiteral("Der Wert EP ist zu lang (max. 12:  123000000000)!")))
        << messages_.join(u'\n').toStdString();
    if (phase != gkD84) {
      EXPECT_EQ(messages_.last(), QStringLiteral("Die Datei ist ungültig."));
      EXPECT_FALSE(messages_.contains(QStringLiteral("Die Datei wurde geschrieben")));
    }
    QFile kept(target);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("old file"));
  }
  // The write test sees the same message and touches no file.
  messages_.clear();
  std::unique_ptr<TGaeb90Device> dev = Writer(gkD84);
  Header(*dev);
  dev->WriteTest = true;
  dev->WriteBQ(*bq.root);
  EXPECT_TRUE(HasMessage(QStringLiteral("Der Wert EP ist zu lang"))) << messages_.join(u'\n').toStdString();
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("bid.d8x")});
}

// A value the field cannot hold is critical and no file is written. The message quoted the field's
// digits ("-000000056563", "-0500000" for a discount of 150 %, whose factor field went negative); it
// names the value as the user reads it, and a discount above 100 % as such.
TEST_F(Gaeb90SmallWriteTest, NegativeValueInAnUnsignedFieldIsCritical) {
  struct Case {
    const char* what;
    double up;
    std::optional<double> discount;  // of the section, in percent
    QString message;
  };
  const Case cases[] = {
      {"a negative total", -45.25, std::nullopt, QStringLiteral("Der Wert Summe darf nicht negativ sein (-565,63)!")},
      {"a large negative total", -4525.25, std::nullopt,
       QStringLiteral("Der Wert Summe darf nicht negativ sein (-56.565,63)!")},
      {"a discount above 100 %", 45.25, 150,
       QStringLiteral("Der Wert Nachlass darf nicht größer als 100 % sein (150,00 %)!")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    messages_.clear();
    const SmallBQ bq = Make();
    TBQCalcData& calc = *bq.pos->GetCalcData(TBQItem::ckEstimate);
    calc.FUP().SetAsCurrency(Currency::FromDouble(c.up));
    calc.Post();
    if (c.discount) {
      TBQCalcData& section = *bq.section->GetCalcData(TBQItem::ckEstimate);
      section.SetDiscountKind(dkPercent);
      section.FDiscount().SetAsFloat(*c.discount);
      section.Post();
    }
    MemoryStream out(QByteArray("old"));
    std::unique_ptr<TGaeb90Device> dev = Writer(gkD84);
    Header(*dev);
    dev->SetStream(&out);
    dev->WriteBQ(*bq.root);
    EXPECT_TRUE(HasMessage(c.message)) << messages_.join(u'\n').toStdString();
    EXPECT_EQ(out.Bytes(), QByteArray("old"));
  }
}

TEST_F(Gaeb90SmallWriteTest, SavesOverTheTargetOnlyAtTheEnd) {
  const SmallBQ bq = Make();
  QTemporaryDir dir;
  const QString target = dir.filePath(QStringLiteral("lv.d83"));
  {
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old file");
  }
  // An exception in the middle of the walk leaves the old file; the file cannot change while open.
  std::unique_ptr<TGaeb90Device> dev = Writer(gkD83);
  Header(*dev);
  dev->SetFileName(target);
  dev->OnItemShallWrite = [&](TProjectDevice& sender, TBQItem& item, bool&) {
    if (item.Kind() == ikPosition) static_cast<TGaeb90Device&>(sender).SetFileName(dir.filePath(QStringLiteral("x")));
  };
  EXPECT_ANY_THROW(dev->WriteBQ(*bq.root));
  QFile kept(target);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), QByteArray("old file"));
  kept.close();
  // The next walk on the same device writes the whole file.
  dev->OnItemShallWrite = nullptr;
  dev->WriteBQ(*bq.root);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  const QByteArray written = kept.readAll();
  EXPECT_TRUE(written.startsWith("00")) << written.left(20).toStdString();
  EXPECT_EQ(dir.path(), QFileInfo(target).absolutePath());
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("lv.d83")});
}

TEST_F(Gaeb90SmallWriteTest, HVABUnitsAreCheckedExactlyOrInUpperCase) {
  struct Case {
    const char16_t* unit;
    const char16_t* written;
    bool valid;
  };
  const Case cases[] = {
      {u"Stück", u"St  ", true},
      {u"ST", u"ST  ", true},
      {u"st", u"st  ", false},
  };
  const SmallBQ bq = Make();
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.unit).toStdString());
    bq.pos->FUPUnit().SetAsString(QString::fromUtf16(c.unit));
    bq.pos->Post();
    messages_.clear();
    const QByteArray file = WriteSmall(gkD83, bq.root, [](TGaeb90Device& dev) {
      dev.SetHVAB_StB(true);
      dev.SetOzFrei(QStringLiteral("1122PPPP"));
    });
    EXPECT_EQ(Cols(Records(file, QStringLiteral("21")).value(0), 35, 38), QString::fromUtf16(c.written))
        << messages_.join(u'\n').toStdString();
    const QString message = S(u"Ungültige Einheit \"st\", gültig sind: m,km,m2,ha,l,m3,kg,t,h,d,Mt,kwh,St,Psch,Wo");
    EXPECT_EQ(HasMessage(message), !c.valid) << messages_.join(u'\n').toStdString();
  }
}

TEST_F(Gaeb90SmallWriteTest, LongProjectNameIsWrittenWholeAndReported) {
  const SmallBQ bq = Make();
  const QString name = QString(70, u'N');
  const QByteArray file = WriteSmall(gkD83, bq.root, [&](TGaeb90Device& dev) { dev.ProjInfo().SetCap(name); });
  const QString r02 = Records(file, QStringLiteral("02")).value(0);
  EXPECT_EQ(Cols(r02, 3, 72), name);
  EXPECT_EQ(r02.size(), 80);  // 70 characters still fit the data columns
  EXPECT_TRUE(HasMessage(QStringLiteral("Der Projektname ist zu lang (70), max. 60")));
}

TEST_F(Gaeb90SmallWriteTest, VerdictFramesTheMessagesOfABQPhase) {
  const SmallBQ bq = Make();
  // No message: nothing added.
  (void)WriteSmall(gkD83, bq.root);
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join(u'\n').toStdString();
  // A plain message: framed by the heading and "written".
  (void)WriteSmall(gkD83, bq.root, [](TGaeb90Device& dev) { dev.ProjInfo().SetCurLbl(QString()); });
  ASSERT_GE(messages_.size(), 5);
  EXPECT_EQ(messages_.first(), QStringLiteral("Folgende Fehler sind aufgetreten:\n\n"));
  EXPECT_EQ(messages_.last(), QStringLiteral("Die Datei wurde geschrieben"));
  // A bid gets no frame.
  messages_.clear();
  (void)WriteSmall(gkD84, bq.root, [](TGaeb90Device& dev) { dev.ProjInfo().SetCurLbl(QString()); });
  ASSERT_EQ(messages_.size(), 2);
  EXPECT_TRUE(messages_[1].startsWith(S(u"Die Währung ist nicht vollständig")));
}

// A bid written with a message showed only the message: the bidder read a save that failed. Its
// messages begin by saying that the file was written, as those of the other formats do; a write test
// writes nothing and says nothing of it.
TEST_F(Gaeb90SmallWriteTest, ABidWrittenWithMessagesSaysSoFirst) {
  const SmallBQ bq = Make();
  const auto no_label = [](TGaeb90Device& dev) { dev.ProjInfo().SetCurLbl(QString()); };
  (void)WriteSmall(gkD84, bq.root, no_label);
  ASSERT_FALSE(messages_.isEmpty());
  EXPECT_EQ(messages_.first(), QStringLiteral("Die Datei wurde geschrieben"));
  EXPECT_EQ(messages_.count(QStringLiteral("Die Datei wurde geschrieben")), 1);

  messages_.clear();
  (void)WriteSmall(gkD84, bq.root, [&](TGaeb90Device& dev) {
    no_label(dev);
    dev.WriteTest = true;
  });
  ASSERT_FALSE(messages_.isEmpty());
  EXPECT_FALSE(messages_.contains(QStringLiteral("Die Datei wurde geschrieben")));
}

// ---- The bid -----------------------------------------------------------------------------------------

TEST_F(Gaeb90SmallWriteTest, BidNoteTakesAFreeComplementNumberUpTo99) {
  struct Case {
    int max_knr;  // highest complement number of the position's own text, 0 for none
    const char* lead;
  };
  const Case cases[] = {{0, "2660B"}, {62, "2663B"}, {98, "2699B"}, {99, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.max_knr);
    const SmallBQ bq = Make();
    if (c.max_knr > 0) {  // one bidder's gap of that number in the position's text
      const QString text = QStringLiteral("Fabrikat: '...'");
      TStdTextParams params;
      params.Init(text);
      params.SetVarNr(0, QString::number(c.max_knr));
      bq.pos->FText().SetAsAnsiString(text.toLatin1());
      bq.pos->WriteTextParams(&params);
      bq.pos->Post();
    }
    const int64_t bidder = AddBidder(bq.root);
    TBQBiddData* bidd = bq.pos->GetBiddData(bidder);
    bidd->FUP().SetAsCurrency(Currency::FromDouble(45.25));
    bidd->FNotice().SetAsString(QStringLiteral("Erste Zeile, deren Text über fünfundfünfzig Zeichen geht, Peter's"));
    bidd->Post();
    messages_.clear();
    std::unique_ptr<TGaeb90Device> dev = BidWriter(bidder);
    Header(*dev);
    const QByteArray file = Write(*dev, bq.root);
    QStringList notes;  // the note's lines; the position's own gap has its own number
    for (const QString& line : Records(file, QStringLiteral("26")))
      if (line.contains(QStringLiteral("Zeile")) || line.contains(QStringLiteral("Peter"))) notes << line;
    if (!c.lead) {
      EXPECT_TRUE(notes.isEmpty());
      EXPECT_TRUE(HasMessage(S(u"Die Notiz kann nicht übergeben werden: keine freie Textergänzungsnummer bis 99!")))
          << messages_.join(u'\n').toStdString();
      continue;
    }
    ASSERT_EQ(notes.size(), 2) << Lines(file).join(u'\n').toStdString();
    for (const QString& line : notes) EXPECT_TRUE(line.startsWith(QString::fromLatin1(c.lead))) << line.toStdString();
    // Enclosed in apostrophes, its own apostrophe turned into a quote.
    EXPECT_EQ(Cols(notes[0], 6, 6), QStringLiteral("'"));
    EXPECT_TRUE(Cols(notes[1], 6, 60).trimmed().endsWith(QStringLiteral("Peter\"s'"))) << notes[1].toStdString();
  }
}

// The model keeps unit-price components only where the BQ names two or more, so with one name a
// position is not split: no record 06 and no component record 30.
TEST_F(Gaeb90SmallWriteTest, BidLeavesOutUnchangedPerformanceDescriptionsAndRecord06OfOneName) {
  const SmallBQ bq = Make();
  bq.root->BQData()->UPNames()->SetUPNames({QStringLiteral("Lohn")});
  TBQItem* descr = Child(bq.section, ikPerformMain, QStringLiteral("1"));
  TBQItem* text = Child(descr, ikPerformText);
  text->FText().SetAsAnsiString(QByteArray("Beton"));
  text->Post();
  bq.pos->SetUPComponents(TUPcomponents{ukUP1, ukUP2, ukUP3, ukUP4, ukUP5, ukUP6});  // as a reader marks it
  bq.pos->Post();
  const int64_t bidder = AddBidder(bq.root);
  TBQBiddData* bidd = bq.pos->GetBiddData(bidder);
  bidd->FUP().SetAsCurrency(Currency::FromDouble(45.25));
  bidd->Post();
  std::unique_ptr<TGaeb90Device> dev = BidWriter(bidder);
  Header(*dev);
  const QByteArray file = Write(*dev, bq.root);
  EXPECT_TRUE(Records(file, QStringLiteral("41")).isEmpty());
  EXPECT_TRUE(Records(file, QStringLiteral("42")).isEmpty());
  EXPECT_TRUE(Records(file, QStringLiteral("06")).isEmpty());
  EXPECT_TRUE(Records(file, QStringLiteral("30")).isEmpty());
  EXPECT_EQ(Cols(Records(file, QStringLiteral("23")).value(0), 12, 23), QStringLiteral(" 00000045250"));
  // The bid's record 21 appears only for free quantities.
  EXPECT_TRUE(Records(file, QStringLiteral("21")).isEmpty());
}

// ---- Golden files ------------------------------------------------------------------------------------

struct GoldenCase {
  TGAEBKind phase;
  const char* name;
};
constexpr GoldenCase kGolden[] = {
    {gkD81, "tender.d81"}, {gkD82, "tender.d82"}, {gkD83, "tender.d83"},
    {gkD85, "tender.d85"}, {gkD86, "tender.d86"}, {gkD84, "bid.d84"},
};

// The hand-made tender with a bid: components of the split position, a price and a note on the
// second one, 3 % off the section and a cash discount.
class Gaeb90GoldenTest : public Gaeb90WriteTest {
 protected:
  QByteArray WriteGolden(TBQItem* root, TGAEBKind phase) {
    if (phase != gkD84) return Write(phase, root);
    const int64_t bidder = AddBidder(root);
    TBQItem* first = Find(root, ikPosition, QStringLiteral("01.02.0010."));
    TBQItem* second = Find(root, ikPosition, QStringLiteral("01.02.0020."));
    TBQItem* section = Find(root, ikStruct, QStringLiteral("01.02."));
    TBQBiddData* bidd = first->GetBiddData(bidder);
    bidd->SetUPVal(ukUP1, Currency::FromDouble(21.5));
    bidd->SetUPVal(ukUP2, Currency::FromDouble(24));
    bidd->SetUPVal(ukUP3, Currency::FromDouble(1.25));
    bidd->Post();
    bidd = second->GetBiddData(bidder);
    bidd->FUP().SetAsCurrency(Currency::FromDouble(1500));
    bidd->FNotice().SetAsString(S(u"Preis gilt für Lieferung frei Baustelle."));
    bidd->Post();
    bidd = section->GetBiddData(bidder);
    bidd->FDiscount().SetAsFloat(3);
    bidd->Post();
    std::unique_ptr<TGaeb90Device> dev = BidWriter(bidder);
    dev->AN().SetName1(QStringLiteral("Bau GmbH"));
    dev->LVInfo().Skonto().SetValue(2);
    dev->LVInfo().SkontoDays().SetValue(14);
    return Write(*dev, root);
  }
};

TEST_F(Gaeb90GoldenTest, WritesTheTenderInEveryPhaseAsTheGoldenFiles) {
  const bool update = qEnvironmentVariableIsSet("RUZU_UPDATE_GOLDEN");
  for (const GoldenCase& c : kGolden) {
    SCOPED_TRACE(c.name);
    messages_.clear();
    reader_.reset();
    TBQItem* root = ReadTender();
    ASSERT_NE(root, nullptr);
    const QByteArray file = WriteGolden(root, c.phase);
    const QString relative = QStringLiteral("gaeb90/golden/") + QString::fromLatin1(c.name);
    if (update) {
      QFile out(testsupport::TestDataPath(relative));
      ASSERT_TRUE(out.open(QIODevice::WriteOnly));
      out.write(file);
      continue;
    }
    EXPECT_EQ(file, testsupport::ReadTestData(relative)) << Lines(file).join(u'\n').toStdString();
    for (const QString& m : messages_) EXPECT_FALSE(m.contains(S(u"ungültig"))) << m.toStdString();
  }
}

// Every golden line read back field by field through the record table: each number written again
// from the value read must give the same columns, so a field shifted by one column shows.
TEST(Gaeb90Golden, EveryLineReadsBackThroughTheRecordTable) {
  using gaeb::internal::Gaeb90Form;
  for (const GoldenCase& c : kGolden) {
    const QString relative = QStringLiteral("gaeb90/golden/") + QString::fromLatin1(c.name);
    const QStringList lines = Lines(testsupport::ReadTestData(relative));
    ASSERT_FALSE(lines.isEmpty()) << c.name;
    int number = 0;
    for (const QString& line : lines) {
      SCOPED_TRACE(testing::Message() << c.name << ": " << line.toStdString());
      ++number;
      EXPECT_EQ(line.size(), 80);
      EXPECT_EQ(line.mid(74).toInt(), number);
      const Gaeb90RecordView rec(line);
      const int type = rec.Type();
      ASSERT_TRUE(gaeb::internal::IsGaeb90Number(type) || type == gaeb::internal::kGaeb90T0 ||
                  type == gaeb::internal::kGaeb90T1 || type == gaeb::internal::kGaeb90T9);
      if (type == 79) continue;  // built by the parameter sets, not by the table
      for (const auto& def : Gaeb90FieldsOf(type)) {
        if (def.use == gaeb::internal::Gaeb90Use::kRead) continue;
        const QString columns = rec.Columns(def).toString();
        if (columns.trimmed().isEmpty()) continue;
        gaeb::internal::Gaeb90RecordBuilder again(type);
        switch (def.form) {
          case Gaeb90Form::kSigned:
          case Gaeb90Form::kUnsigned: {
            const auto value = rec.Number(def.field);
            ASSERT_TRUE(value.has_value()) << "field at column " << int(def.column);
            EXPECT_FALSE(again.SetNumber(def.field, value).has_value());
            break;
          }
          case Gaeb90Form::kDate:
            ASSERT_NE(rec.Date(def.field), 0) << "date at column " << int(def.column);
            again.SetDate(def.field, rec.Date(def.field));
            break;
          case Gaeb90Form::kTime:
            again.SetTime(def.field, rec.Time(def.field));
            break;
          case Gaeb90Form::kIntRight:
          case Gaeb90Form::kIntZero:
          case Gaeb90Form::kIntLast: {
            const auto value = rec.Integer(def.field);
            ASSERT_TRUE(value.has_value()) << "integer at column " << int(def.column);
            EXPECT_FALSE(again.SetInteger(def.field, value).has_value());
            break;
          }
          case Gaeb90Form::kChar:
            EXPECT_TRUE(columns.at(0).isUpper() || columns.at(0).isDigit()) << "column " << int(def.column);
            continue;
          default:
            continue;  // texts and codes stand as they were written
        }
        EXPECT_EQ(again.Text().mid(def.column - 1, def.width), columns) << "field at column " << int(def.column);
      }
    }
  }
}

}  // namespace
