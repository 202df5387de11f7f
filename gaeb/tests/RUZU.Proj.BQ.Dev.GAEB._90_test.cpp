#include "gaeb/RUZU.Proj.BQ.Dev.GAEB._90.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>

#include "foundation/DateTime.h"
#include "foundation/Stream.h"
#include "foundation/Utils.StrFct.h"
#include "gaeb/Initialize.h"
#include "model/RUZU.DB.Project.BQ.CGRef.h"
#include "model/RUZU.DB.Project.CG.h"
#include "model/tests/BQFixture.h"
#include "testsupport/TestSupport.h"
#include "text/RUZU.Lib.TextParams.Std.h"
#include "text/Utils.RTF.Std.h"

namespace {

using Field = std::pair<int, QString>;  // first column (1-based), text

// One record: the type in columns 1-2 and each text at its column, blanks between.
QString Rec(const QString& type, std::initializer_list<Field> fields = {}) {
  QString line = type.leftJustified(2, u' ');
  for (const Field& f : fields) {
    const int at = f.first - 1;
    if (line.size() < at + f.second.size()) line = line.leftJustified(at + f.second.size(), u' ');
    line.replace(at, f.second.size(), f.second);
  }
  return line;
}

// Records as a file in the DOS code page, each ended by CR LF.
QByteArray File(const QStringList& records) {
  QByteArray bytes;
  for (const QString& r : records) bytes += StrToOemStr(r) + "\r\n";
  return bytes;
}

QString Header(const QString& phase = QStringLiteral("83"), const QString& mask = QStringLiteral("1122PPPPI")) {
  return Rec(QStringLiteral("00"), {{11, phase}, {13, QStringLiteral("L")}, {14, QStringLiteral("V-1")}, {63, mask}});
}

QString S(const char16_t* text) { return QString::fromUtf16(text); }

// The first item of that kind and number below `item`, depth first; nullptr when none.
TBQItem* Find(TBQItem* item, TItemKind kind, const QString& no) {
  for (TBQItem* child = item->FirstChild(); child; child = child->NextSibling()) {
    if (child->Kind() == kind && child->FNo().AsString() == no) return child;
    if (TBQItem* found = Find(child, kind, no)) return found;
  }
  return nullptr;
}

class Gaeb90DeviceTest : public BQTest {
 protected:
  Gaeb90DeviceTest() {
    gaeb::initialize();
    TStdTextParams::SetSavePosOpts(true);               // as the program sets it at start-up
    SetNowHook([] { return EncodeDate(2026, 6, 1); });  // two-digit years expand from the clock
    device_ = std::make_unique<TGaeb90Device>(&Project());
    device_->SetOnVerifyError([this](TProjectDevice&, TItemErrors& errors) {
      for (int i = 0; i < errors.FullCount(); ++i) messages_ << errors.GetItem(i).Error();
    });
  }
  ~Gaeb90DeviceTest() override {
    device_.reset();
    SetNowHook(nullptr);
    TStdTextParams::SetSavePosOpts(false);
    gaeb::finalize();
  }

  // The header probe, then the BQ, as the controller does it on a file's bytes.
  TBQItem* Read(const QByteArray& bytes) {
    stream_ = std::make_unique<MemoryStream>(bytes);
    phase_ = device_->ReadHeader(*stream_);
    stream_->SetPosition(0);
    device_->SetStream(stream_.get());
    return device_->ReadBQ();
  }
  // Records of a tender; its end record 99 is added when the records have none.
  TBQItem* Read(QStringList records) {
    if (std::none_of(records.begin(), records.end(), [](const QString& r) { return r.startsWith(u"99"); }))
      records << Rec(QStringLiteral("99"));
    return Read(File(records));
  }

  static double Quantity(TBQItem* item) { return item->GetCalcData(TBQItem::ckEstimate)->FQuantity().AsFloat(); }
  static TBQCalcData& Calc(TBQItem* item) { return *item->GetCalcData(TBQItem::ckEstimate); }
  static QString PlainText(TBQItem* item) { return RTFToTextA(item->FText().AsAnsiString(), true); }

  std::unique_ptr<TGaeb90Device> device_;
  std::unique_ptr<MemoryStream> stream_;
  TGAEBKind phase_ = gkUnknown;
  QStringList messages_;
};

// ---- Class answers and options ---------------------------------------------------------------------

TEST(Gaeb90DeviceClass, AnswersPhasesExtensionsAndFilters) {
  const TGaeb90DeviceClass& cls = TGaeb90Device::ClassType();
  EXPECT_EQ(cls.Title(), QStringLiteral("GAEB 90"));
  EXPECT_EQ(cls.Extension(gkD84), QStringLiteral("D84"));
  EXPECT_EQ(cls.Extension(gkD87), QString());
  EXPECT_EQ(cls.Extension(gkD80), QString());
  EXPECT_EQ(cls.Filter(gkD83), QStringLiteral("GAEB DA 83 - Dateien|*.D83"));
  EXPECT_EQ(cls.Filter(gkUnknown), QString());
  EXPECT_EQ(cls.LVReadFilter(), QStringLiteral("GAEB- Dateien|*.D81;*.D82;*.D83;*.D85;*.D86"));
  EXPECT_TRUE(cls.Supports(pdkReadLV));
  EXPECT_TRUE(cls.Supports(pdkWriteCascade));
  EXPECT_FALSE(cls.Supports(pdkRead));
  EXPECT_FALSE(cls.Supports(pdkReadCascade));
  EXPECT_FALSE(cls.Needs32Bit());
  EXPECT_EQ(cls.LaunchYear(), 1990);
  EXPECT_EQ(TGaeb90DeviceClass::GAEBArtFromGAEBKurz(QStringLiteral(" 86")), gkD86);
  EXPECT_EQ(TGaeb90DeviceClass::GAEBArtFromGAEBKurz(QStringLiteral("87")), gkUnknown);
  EXPECT_EQ(TGaeb90DeviceClass::GAEBArtFromGAEBKurz(QStringLiteral("8")), gkUnknown);
  // The library's start-up registers it; the controller finds it by name.
  EXPECT_EQ(TCustomGAEBdevice::ClassType().GetDevice(QStringLiteral("tgaeb90device")), &cls);
  std::unique_ptr<TProjectDevice> none;
  EXPECT_THROW(none = cls.Create(nullptr), EOutOfParent);
}

TEST(Gaeb90DeviceClass, RecognisesStreamsByTheirFirstBytes) {
  struct Case {
    QByteArray head;
    bool supported;
  };
  const Case cases[] = {
      {"T0      ", true}, {"t0", true}, {"T", true},           {"00        83", true},
      {"01", false},      {"0", false}, {QByteArray(), false}, {"#begin[GAEB]", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.head.toStdString());
    MemoryStream stream(c.head);
    EXPECT_EQ(TGaeb90Device::ClassType().SupportsStream(stream), c.supported);
  }
}

TEST_F(Gaeb90DeviceTest, OptionsIgnoreLetterCase) {
  const TGaeb90DeviceClass& cls = TGaeb90Device::ClassType();
  EXPECT_EQ(cls.PropKind(QStringLiteral("ozzero")), pkBool);
  EXPECT_EQ(cls.PropKind(QStringLiteral("OZFREE")), pkString);
  EXPECT_EQ(cls.PropKind(QStringLiteral("UseP_Tags")), pkUnknown);
  EXPECT_TRUE(cls.HasVisibleProperty(QStringLiteral("dbdvars")));
  EXPECT_FALSE(cls.HasVisibleProperty(QStringLiteral("other")));

  device_->SetOZ(TOZ::Create(QStringLiteral("11PPPP")));
  EXPECT_EQ(device_->GetPropVal(QStringLiteral("OzFree")).toString(), QStringLiteral("11PPPP"));  // the device mask
  device_->SetPropVal(QStringLiteral("hvab_stb"), true);
  EXPECT_TRUE(device_->HVAB_StB());
  EXPECT_EQ(device_->GetPropVal(QStringLiteral("ozfree")).toString(), QStringLiteral("1122PPPPI"));

  device_->SetPropVal(QStringLiteral("ozzero"), true);
  EXPECT_TRUE(device_->OZfillZero());
  EXPECT_TRUE(device_->GetPropVal(QStringLiteral("DBDVars")).toBool());  // on by default
  device_->SetPropVal(QStringLiteral("DBDVARS"), false);
  EXPECT_FALSE(device_->MarkDBDVars);
  device_->SetPropVal(QStringLiteral("unknown"), true);  // does nothing
  EXPECT_FALSE(device_->GetPropVal(QStringLiteral("unknown")).toBool());
}

TEST_F(Gaeb90DeviceTest, ConstructionSetsLimitsAndGaebInfo) {
  EXPECT_EQ(device_->OZMaxLen, 9);
  EXPECT_EQ(device_->OZMaxStructs, 4);
  EXPECT_TRUE(device_->DiscountAbsNegativ);
  device_->InitGAEBInfo();
  EXPECT_EQ(device_->GAEBInfo().VersMonth(), QStringLiteral("06"));
  EXPECT_EQ(device_->GAEBInfo().VersYear(), QStringLiteral("1990"));
  EXPECT_EQ(device_->GAEBInfo().CharSet(), QStringLiteral("CP 858"));
  EXPECT_EQ(device_->GAEBInfo().DeviceTitle(), QStringLiteral("GAEB 90"));
  EXPECT_EQ(device_->GetStLNo(nullptr), QString(17, u' '));
}

// ---- Checks before writing -------------------------------------------------------------------------

TEST_F(Gaeb90DeviceTest, TooManyComponentNamesAreCriticalFromPhase83On) {
  TBQItem* root = NewBQ(QStringLiteral("1"));
  root->BQData()->UPNames()->SetUPNames(
      {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"), QStringLiteral("E")});
  struct Case {
    TGAEBKind phase;
    int critical;
  };
  for (const Case c : {Case{gkD83, 1}, Case{gkD81, 0}, Case{gkD82, 0}, Case{gkD86, 1}}) {
    SCOPED_TRACE(int(c.phase));
    device_->ClearErrors();
    device_->SetDPKind(c.phase);
    device_->CheckBQ(*root);
    EXPECT_EQ(device_->Errors().CriticalCount(), c.critical);
  }
  device_->ClearErrors();
  device_->SetDPKind(gkD83);
  device_->CheckBQ(*root);
  ASSERT_EQ(device_->Errors().FullCount(), 1);
  EXPECT_TRUE(device_->Errors().GetItem(0).Error().endsWith(
      QStringLiteral("Die Anzahl der Einheitspreisanteile ist mit 5 zu hoch (max. 4).")));
}

TEST_F(Gaeb90DeviceTest, ItemChecksRefuseWhatTheFormatCannotCarry) {
  TBQItem* root = NewBQ(QStringLiteral("1"));
  TBQItem* section = Child(root, ikStruct, QStringLiteral("01"));
  TBQItem* markup = Child(section, ikMarkup, QStringLiteral("01.0010"));
  device_->SetDPKind(gkD83);

  markup->SetMarkupKind(TBQItem::mkMarkupAll);
  device_->CheckItem(*markup);
  ASSERT_EQ(device_->Errors().CriticalCount(), 1);
  EXPECT_TRUE(device_->Errors().GetItem(0).Error().endsWith(
      S(u"Es kann nur die Zuschlagsart \"Alle markierten Positionen bezuschlagen\" übergeben werden!")));

  device_->ClearErrors();
  markup->SetMarkupKind(TBQItem::mkMarkupMarked);
  device_->CheckItem(*markup);
  EXPECT_EQ(device_->Errors().CriticalCount(), 0);

  section->SetIsRemoved(TBQItem::ckEstimate, true);
  device_->CheckItem(*section);
  EXPECT_EQ(device_->Errors().CriticalCount(), 1);  // a removed section
  device_->ClearErrors();
  device_->SetDPKind(gkD84);
  device_->CheckItem(*section);
  EXPECT_EQ(device_->Errors().CriticalCount(), 0);  // the bid may carry it
}

// ---- Reading a tender ------------------------------------------------------------------------------

TEST_F(Gaeb90DeviceTest, ReadsTheHandMadeTender) {
  device_->CompleteCGs = true;
  TBQItem* root = Read(testsupport::ReadTestData(QStringLiteral("gaeb90/tender.d83")));
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(phase_, gkD83);
  EXPECT_EQ(device_->DPKind(), gkD83);
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join(u'\n').toStdString();

  // Header: BQ number from the client's award number, mask, dates from a two-digit year.
  EXPECT_EQ(root->FNo().AsString(), QStringLiteral("V-123"));
  EXPECT_EQ(root->FCap().AsString(), QStringLiteral("Rohbau Halle 3"));
  EXPECT_EQ(device_->OzMaske(), QStringLiteral("1122PPPPI"));
  EXPECT_EQ(device_->LVInfo().FileDate().Value(), EncodeDate(2010, 3, 15));
  EXPECT_EQ(device_->LVInfo().Submission().Value(), EncodeDate(2010, 4, 20) + 10.5 / 24);
  EXPECT_EQ(device_->ProjInfo().Cap(), QStringLiteral("Neubau Lagerhalle"));
  EXPECT_EQ(device_->AG().Name1(), QStringLiteral("Stadt Musterhausen"));
  EXPECT_DOUBLE_EQ(device_->LVInfo().VAT().Value(), 19);
  EXPECT_EQ(root->BQData()->UPNames()->UPNames(),
            (QStringList{QStringLiteral("Lohn"), QStringLiteral("Stoffe"), S(u"Geräte")}));

  // T0, two T1, T9: one pre-remark with two lines.
  TBQItem* pre = root->FirstChild();
  ASSERT_NE(pre, nullptr);
  EXPECT_EQ(pre->Kind(), ikPreRemark);
  EXPECT_EQ(PlainText(pre), QStringLiteral("Vorbemerkung Zeile eins\r\nVorbemerkung Zeile zwei"));

  // Sections, the caption of two lines, the level named by the first section of that depth.
  TBQItem* lot = Find(root, ikStruct, QStringLiteral("01."));
  TBQItem* section = Find(root, ikStruct, QStringLiteral("01.02."));
  ASSERT_NE(lot, nullptr);
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(section->ParentItem(), lot);
  EXPECT_EQ(lot->CapFull(), S(u"Erdarbeiten\r\nund Gründung"));
  QString label;
  ASSERT_TRUE(root->BQData()->OZInfos()->GetStructLabel(1, label));
  EXPECT_EQ(label, QStringLiteral("Los"));

  // Position: split unit price, quantity, unit, price, time, components, texts, complements, cost group.
  TBQItem* pos = Find(root, ikPosition, QStringLiteral("01.02.0010."));
  ASSERT_NE(pos, nullptr);
  EXPECT_EQ(pos->ParentItem(), section);
  EXPECT_TRUE(pos->IsUPSplitt());
  EXPECT_DOUBLE_EQ(Quantity(pos), 12.5);
  EXPECT_EQ(pos->FUPUnit().AsString(), QStringLiteral("m2"));
  EXPECT_EQ(Calc(pos).FUP().AsCurrency(), Currency::FromDouble(45.25));
  EXPECT_DOUBLE_EQ(pos->FUnitTime().AsFloat(), 90);
  EXPECT_EQ(Calc(pos).GetUPVal(ukUP1), Currency::FromDouble(20));
  EXPECT_EQ(Calc(pos).GetUPVal(ukUP2), Currency::FromDouble(25));
  EXPECT_EQ(Calc(pos).GetUPVal(ukUP3), Currency::FromDouble(0.25));
  EXPECT_EQ(pos->CapFull(), QStringLiteral("Oberboden abtragen\r\nund lagern"));
  EXPECT_EQ(PlainText(pos), QStringLiteral("Oberboden 30 cm abtragen und seitlich lagern.\r\nLagerort: ...."));
  // The complement reference "01B": a standard-text set with number 01 for the bidder.
  EXPECT_EQ(pos->FLibType().AsString(), QStringLiteral("STT"));
  EXPECT_EQ(pos->GetPosOpt(QStringLiteral("STT"), QStringLiteral("V")), QStringLiteral("01;1"));

  TCG* din = nullptr;
  for (TCG* cg = Content().CGs()->FirstChild(); cg; cg = cg->NextSibling())
    if (cg->Typ() == cgtDIN276) din = cg;
  ASSERT_NE(din, nullptr);
  EXPECT_EQ(din->FYear().AsInteger(), 2008);
  EXPECT_EQ(din->FMonth().AsInteger(), 12);
  const std::vector<TCGPosEntry> entries = pos->GetCGs(TBQItem::ckEstimate)->GetCGEntries(TBQItem::ckEstimate);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].CG, QStringLiteral("331"));
  EXPECT_DOUBLE_EQ(entries[0].Value.Value(), 100);

  // Reference, sub-description, performance description and its text.
  TBQItem* second = Find(root, ikPosition, QStringLiteral("01.02.0020."));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->RefPosition(), pos);
  TBQItem* sub = second->FirstChild();
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->Kind(), ikSubDescr);
  EXPECT_EQ(sub->FNo().AsString(), QStringLiteral("   1"));
  EXPECT_DOUBLE_EQ(Quantity(sub), 0.5);
  EXPECT_EQ(PlainText(sub), S(u"davon mit Wurzelstöcken"));
  TBQItem* perform = Find(root, ikPerformMain, QStringLiteral("1"));
  ASSERT_NE(perform, nullptr);
  EXPECT_EQ(perform->FCap().AsString(), S(u"Ausführung Beton"));
  ASSERT_NE(perform->FirstChild(), nullptr);
  EXPECT_EQ(perform->FirstChild()->Kind(), ikPerformText);
  EXPECT_EQ(PlainText(perform->FirstChild()), QStringLiteral("Beton C25/30"));
}

TEST_F(Gaeb90DeviceTest, SectionDiscountsGoToTheSectionTheRecordNames) {
  const QString s01 = QStringLiteral("01");
  const QString s0102 = QStringLiteral("0102");
  auto r11 = [](const QString& oz) { return Rec(QStringLiteral("11"), {{3, oz}}); };
  auto r31 = [](const QString& oz) { return Rec(QStringLiteral("31"), {{3, oz}}); };
  auto r32 = [](const QString& oz, int col, const QString& value) {
    return Rec(QStringLiteral("32"), {{3, oz}, {col, value}});
  };
  const QString percent5 = QStringLiteral("0950000");
  const QString abs250 = QStringLiteral("-000000025000");
  struct Case {
    const char* name;
    QStringList body;
    QString target;  // dotted number, empty for the BQ root
    TDiscountKind kind;
    double discount;
  };
  const Case cases[] = {
      {"factor", {r11(s01), r31(s01), r32(s01, 25, percent5)}, QStringLiteral("01."), dkPercent, 5},
      {"absolute, written negative",
       {r11(s01), r31(s01), r32(s01, 32, abs250)},
       QStringLiteral("01."),
       dkAbsolute,
       250},
      {"lump sum",
       {r11(s01), r31(s01), r32(s01, 45, QStringLiteral(" 000000100000"))},
       QStringLiteral("01."),
       dkLumpSum,
       1000},
      // A 32 before any section goes to the root.
      {"before any section", {r32(QString(), 25, percent5), r11(s01), r31(s01)}, QString(), dkPercent, 5},
      // "01.02." ended without a 32: the number names "01.", the position rule would take "01.02.".
      {"number wins",
       {r11(s01), r11(s0102), r31(s0102), r31(s01), r32(s01, 32, abs250)},
       QStringLiteral("01."),
       dkAbsolute,
       250},
      // Blank number: the position rule.
      {"blank number",
       {r11(s01), r11(s0102), r31(s0102), r32(QString(), 25, percent5), r31(s01)},
       QStringLiteral("01.02."),
       dkPercent,
       5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QStringList records{Header()};
    records << c.body;
    TBQItem* root = Read(records);
    ASSERT_NE(root, nullptr);
    TBQItem* target = c.target.isEmpty() ? root : Find(root, ikStruct, c.target);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(Calc(target).DiscountKind(), c.kind);
    EXPECT_DOUBLE_EQ(Calc(target).FDiscount().AsFloat(), c.discount);
    if (TBQItem* inner = Find(root, ikStruct, QStringLiteral("01.02.")); inner && inner != target) {
      EXPECT_TRUE(Calc(inner).FDiscount().IsNull());
    }
  }
}

TEST_F(Gaeb90DeviceTest, SecondSectionTotalBeforeAnySectionHasNoEffect) {
  TBQItem* root = Read({Header(), Rec(QStringLiteral("32"), {{25, QStringLiteral("0950000")}}),
                        Rec(QStringLiteral("32"), {{25, QStringLiteral("0900000")}})});
  ASSERT_NE(root, nullptr);
  EXPECT_DOUBLE_EQ(Calc(root).FDiscount().AsFloat(), 5);
}

TEST_F(Gaeb90DeviceTest, PositionAndBQDiscountsOfThePricedTenderAreRead) {
  TBQItem* root =
      Read({Header(QStringLiteral("86")), Rec(QStringLiteral("11"), {{3, QStringLiteral("01")}}),
            Rec(QStringLiteral("21"),
                {{3, QStringLiteral("01010010")}, {23, QStringLiteral(" 00000002000")}, {35, QStringLiteral("m")}}),
            Rec(QStringLiteral("23"), {{12, QStringLiteral(" 00000010000")}, {49, QStringLiteral("0980000")}}),
            Rec(QStringLiteral("31"), {{3, QStringLiteral("01")}}),
            Rec(QStringLiteral("99"), {{15, QStringLiteral("0970000")}})});
  ASSERT_NE(root, nullptr);
  TBQItem* pos = Find(root, ikPosition, QStringLiteral("01.01.0010."));
  ASSERT_NE(pos, nullptr);
  EXPECT_DOUBLE_EQ(Calc(pos).FDiscount().AsFloat(), 2);
  EXPECT_EQ(Calc(root).DiscountKind(), dkPercent);
  EXPECT_DOUBLE_EQ(Calc(root).FDiscount().AsFloat(), 3);
}

TEST_F(Gaeb90DeviceTest, BaseAndAlternativeMarksWithoutGroupNumbersFormGroups) {
  // Faulty: "G" and "A" in record 21 without a group number read as normal positions, so the
  // alternatives counted in the sums (the section came to 5.226,68 where its record 32 says 2.596,68).
  TBQItem* root = Read(testsupport::ReadTestData(QStringLiteral("gaeb90/alternatives.d83")));
  ASSERT_NE(root, nullptr);
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join(u'\n').toStdString();
  TBQItem* section = Find(root, ikStruct, QStringLiteral("01.01."));
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(Calc(section).FTotalSumCleared().AsCurrency(), Currency::FromDouble(2596.68));  // its record 32
  EXPECT_EQ(Calc(root).FTotalSumCleared().AsCurrency(), Currency::FromDouble(2596.68));     // record 99

  struct Case {
    const char* no;
    int32_t group;        // 0: none
    int32_t alternative;  // 0: none
  };
  // The file gives the groups 1 and 4; the runs without a number become the groups 5 and 6.
  const Case cases[] = {
      {"01.01.0010.", 0, 0},
      // A run: base and alternative.
      {"01.01.0020.", 5, 0},
      {"01.01.0030.", 5, 1},
      // A normal position ends the run.
      {"01.01.0040.", 0, 0},
      // Every alternative of a run is in its group.
      {"01.01.0050.", 6, 0},
      {"01.01.0060.", 6, 1},
      {"01.01.0070.", 6, 1},
      // Numbers the file gives stay; an alternative without its number in the group is the first.
      {"01.01.0080.", 1, 0},
      {"01.01.0090.", 1, 1},
      {"01.01.0100.", 4, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.no);
    TBQItem* pos = Find(root, ikPosition, QString::fromLatin1(c.no));
    ASSERT_NE(pos, nullptr);
    EXPECT_EQ(pos->FBaseNo().AsInteger(), c.group);
    EXPECT_EQ(pos->FAlterNo().AsInteger(), c.alternative);
    const TItemPriceKinds kinds = pos->GetPriceKinds(TBQItem::ckEstimate);
    EXPECT_EQ(kinds.Contains(ipkBase), c.group > 0 && c.alternative == 0);
    EXPECT_EQ(kinds.Contains(ipkAlternate), c.alternative > 0);
    EXPECT_EQ(pos->IsSumAble(TBQItem::ckEstimate), c.alternative == 0);
  }
}

TEST_F(Gaeb90DeviceTest, AGroupWithoutNumberEndsWithItsSection) {
  const auto r21 = [](const QString& oz, const QString& kind) {
    return Rec(QStringLiteral("21"),
               {{3, oz}, {12, kind}, {23, QStringLiteral(" 00000001000")}, {35, QStringLiteral("St")}});
  };
  TBQItem* root = Read(
      {Header(), Rec(QStringLiteral("11"), {{3, QStringLiteral("01")}}),
       Rec(QStringLiteral("11"), {{3, QStringLiteral("0101")}}), r21(QStringLiteral("01010010"), QStringLiteral("G")),
       Rec(QStringLiteral("31"), {{3, QStringLiteral("0101")}}),
       Rec(QStringLiteral("11"), {{3, QStringLiteral("0102")}}), r21(QStringLiteral("01020010"), QStringLiteral("A")),
       Rec(QStringLiteral("31"), {{3, QStringLiteral("0102")}}),
       Rec(QStringLiteral("31"), {{3, QStringLiteral("01")}})});
  ASSERT_NE(root, nullptr);
  TBQItem* base = Find(root, ikPosition, QStringLiteral("01.01.0010."));
  TBQItem* alternative = Find(root, ikPosition, QStringLiteral("01.02.0010."));
  ASSERT_NE(base, nullptr);
  ASSERT_NE(alternative, nullptr);
  EXPECT_EQ(base->FBaseNo().AsInteger(), 1);
  EXPECT_EQ(alternative->FBaseNo().AsInteger(), 2);
  EXPECT_EQ(alternative->FAlterNo().AsInteger(), 1);
}

TEST_F(Gaeb90DeviceTest, OddRecordsAndLinesAreReadLeniently) {
  // Unknown and blank types.
  TBQItem* root = Read({Header(), Rec(QStringLiteral("05"), {{3, QStringLiteral("x")}}), Rec(QStringLiteral("  ")),
                        Rec(QStringLiteral("07")), Rec(QStringLiteral("T0"))});
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(messages_, QStringList{QStringLiteral("Unbekannte Zeilenart: \"05\" (Zeile 2)")});

  // LF-only lines, a line of 40 characters, a final 0x1A.
  messages_.clear();
  const QByteArray bytes = StrToOemStr(Header()) + "\n" +
                           StrToOemStr(Rec(QStringLiteral("01"), {{3, QStringLiteral("Kurze Zeile")}}).left(40)) +
                           "\n" + StrToOemStr(Rec(QStringLiteral("11"), {{3, QStringLiteral("01")}})) + "\n" +
                           StrToOemStr(Rec(QStringLiteral("99"))) + "\n\x1A";
  root = Read(bytes);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->FCap().AsString(), QStringLiteral("Kurze Zeile"));
  EXPECT_NE(Find(root, ikStruct, QStringLiteral("01.")), nullptr);
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join(u'\n').toStdString();

  // Only the header record: a root with the header and no items.
  root = Read({Header()});
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->FNo().AsString(), QStringLiteral("V-1"));
  EXPECT_EQ(root->FirstChild(), nullptr);
}

TEST_F(Gaeb90DeviceTest, HeaderSummaryAndProjectFieldsFromTheHeaderRecords) {
  device_->EntryLVInfoInLVText = true;
  device_->ReadToProject = true;
  TBQItem* root = Read({Rec(QStringLiteral("00"), {{11, QStringLiteral("83")},
                                                   {13, QStringLiteral("K")},
                                                   {14, QStringLiteral("V-7")},
                                                   {29, QStringLiteral("DV1")},
                                                   {63, QStringLiteral("11PPPP")},
                                                   {72, QStringLiteral("90")}}),
                        Rec(QStringLiteral("02"), {{3, QStringLiteral("Schule")}}),
                        Rec(QStringLiteral("02"), {{3, QStringLiteral("Anbau Nord")}}),
                        Rec(QStringLiteral("03"), {{3, QStringLiteral("Stadt")}}),
                        Rec(QStringLiteral("08"), {{3, QStringLiteral("EUR")}, {9, QStringLiteral("Euro")}})});
  ASSERT_NE(root, nullptr);
  // One "Projekt: " line however many records 02 follow; the second is a description line.
  EXPECT_EQ(PlainText(root), S(u"Datenaustauschphase: 83\r\nKurztextfassung\r\n"
                               u"Vergabenummer des Auftraggebers: V-7\r\nDV-Nr. des Auftraggebers: DV1\r\n"
                               u"OZ-Maske: 11PPPP\r\nAusgabejahr GAEB: 90\r\nProjekt: Schule\r\n"
                               u"Bauherr: Stadt\r\nWährung: Euro (EUR)"));
  EXPECT_EQ(device_->ProjInfo().Descrip().Text(0), QStringLiteral("Anbau Nord"));
  EXPECT_EQ(Project().FCap().AsString(), QStringLiteral("Schule"));
  EXPECT_EQ(Project().FBuildOwner().AsString(), QStringLiteral("Stadt"));
  EXPECT_EQ(Project().FCurrency().AsString(), QStringLiteral("EUR"));
}

// ---- Dense files: a file of its size gives no more than its bounds -----------------------------------

// Millions of records of one text took all of them: 125 MB of pre-remark lines took 1.68 GB and 70 s,
// a section caption or the project's description of many lines copied all lines before each. Every
// text a run of records makes is cut where a text of its kind is cut, and the cut is named.
TEST_F(Gaeb90DeviceTest, TextsOfEveryRecordKindAreCutAtTheirBoundAndNamed) {
  enum class Place { kBeforeHeader, kInHeader, kInSection, kInPosition };
  struct Case {
    const char* type;
    int column;  // where the text of the record begins
    int width;   // and its columns
    int line;    // characters of a line the reader takes
    Place place;
    qsizetype bound;
    QString what;  // the text's name in the message; empty: "Der Text der Projektbeschreibung", no item
  };
  const Case cases[] = {
      {"T1", 3, 72, 72, Place::kBeforeHeader, kMaxPlainTextChars, u"Langtext"_qs},
      {"12", 3, 40, 40, Place::kInSection, kMaxShortTextChars, u"Kurztext"_qs},
      {"25", 3, 70, 70, Place::kInPosition, kMaxShortTextChars, u"Kurztext"_qs},
      {"26", 6, 55, 55, Place::kInPosition, kMaxPlainTextChars, u"Langtext"_qs},
      {"79", 3, 72, 74, Place::kInPosition, kMaxPlainTextChars, u"DBD-Text"_qs},  // the whole record
      {"02", 3, 60, 60, Place::kInHeader, kMaxPlainTextChars, QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const QString type = QString::fromLatin1(c.type);
    // Lines of the full width: the kept text ends at the last whole line within the bound.
    const qsizetype line_chars = c.line;
    const qsizetype kept_lines = (c.bound + 2) / (line_chars + 2);
    const qsizetype lines = kept_lines + 40;
    QStringList mass;
    for (qsizetype i = 0; i < lines; ++i) {
      const QString text = (i == 0 ? u"Anfang"_qs : QString()).leftJustified(c.width, u'x');
      mass << Rec(type, {{c.column, text}});
    }
    // The first record 02 names the project: the description is the lines after it.
    const qsizetype text_lines = c.place == Place::kInHeader ? lines - 1 : lines;
    const qsizetype length = text_lines * line_chars + 2 * (text_lines - 1);
    const qsizetype kept = kept_lines * line_chars + 2 * (kept_lines - 1);
    const QString section = Rec(u"11"_qs, {{3, u"01"_qs}});
    const QString position = Rec(u"21"_qs, {{3, u"01010010"_qs}, {23, u" 00000010000"_qs}, {35, u"m2"_qs}});
    QStringList records;
    if (c.place == Place::kBeforeHeader) records << Rec(u"T0"_qs) << mass << Rec(u"T9"_qs);
    records << Header();
    if (c.place == Place::kInHeader) records << mass;
    records << section;
    if (c.place == Place::kInSection) records << mass;
    records << position;
    if (c.place == Place::kInPosition) records << mass;
    messages_.clear();
    TBQItem* root = Read(records);
    ASSERT_NE(root, nullptr);

    QStringList cuts;
    TBQItem* named = nullptr;
    for (int i = 0; i < device_->Errors().FullCount(); ++i) {
      const TItemError& error = device_->Errors().GetItem(i);
      if (!error.Error().contains(u"abgeschnitten"_qs)) continue;
      cuts << error.Error();
      named = error.Item();
    }
    ASSERT_EQ(cuts.size(), 1) << messages_.join(u'\n').toStdString();
    const qsizetype shown = c.bound == kMaxShortTextChars ? kMaxShortTextChars : kept;
    const QString message = (c.what.isEmpty() ? u"Der Text der Projektbeschreibung"_qs : u"Der "_qs + c.what) +
                            u" ist mit "_qs + QString::number(length) + u" Zeichen zu lang und wurde nach "_qs +
                            QString::number(shown) + u" Zeichen abgeschnitten."_qs;
    EXPECT_TRUE(cuts[0].endsWith(message)) << cuts[0].toStdString() << "\n" << message.toStdString();

    TBQItem* pre = root->FirstChild();
    TBQItem* lot = Find(root, ikStruct, u"01."_qs);
    TBQItem* pos = Find(root, ikPosition, u"01.01.0010."_qs);
    ASSERT_TRUE(pre && lot && pos);
    QString text;
    if (type == u"T1") text = PlainText(pre);
    if (type == u"12") text = lot->CapFull();
    if (type == u"25") text = pos->CapFull();
    if (type == u"26") text = PlainText(pos);
    if (type == u"02") text = device_->ProjInfo().Descrip().Text(0);
    if (type == u"T1" || type == u"26" || type == u"02") {
      EXPECT_EQ(text.size(), kept);
      EXPECT_TRUE(text.startsWith(u"Anfang"_qs) || type == u"02");
    } else if (type != u"79") {
      EXPECT_LE(text.size(), kMaxShortTextChars);
      EXPECT_TRUE(text.startsWith(u"Anfang"_qs));
    }
    EXPECT_EQ(named, type == u"T1" ? pre : type == u"12" ? lot : type == u"02" ? nullptr : pos);
  }
}

// A file of millions of faulty records made a message of each (1.6 million for 125 MB, half a GB):
// a read keeps as many messages as the file's size gives items, and says how many it left out.
TEST_F(Gaeb90DeviceTest, MessagesKeepToTheItemsTheFileSizeGives) {
  QStringList records{Header(), Rec(u"11"_qs, {{3, u"01"_qs}})};
  for (int i = 0; i < 60000; ++i) records << Rec(u"05"_qs);
  records << Rec(u"99"_qs);
  const QByteArray bytes = File(records);
  const int64_t bound = MaxBQItems(bytes.size());
  ASSERT_LT(bound, 60000);
  TBQItem* root = Read(bytes);
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(messages_.size(), bound + 1);
  EXPECT_EQ(messages_.front(), u"Unbekannte Zeilenart: \"05\" (Zeile 3)"_qs);
  EXPECT_EQ(messages_.back(), QString::number(60000 - bound) +
                                  u" weitere Meldungen wurden ausgelassen: Die Datei enthält mehr Fehler, als das "
                                  u"Programm zu einer GAEB-Datei ihrer Größe meldet."_qs);
  // The next read keeps its own messages again.
  messages_.clear();
  ASSERT_NE(Read({Header(), Rec(u"05"_qs)}), nullptr);
  EXPECT_EQ(messages_, QStringList{u"Unbekannte Zeilenart: \"05\" (Zeile 2)"_qs});
}

// Each cost group of a position posted had all its bookings sorted and checked again: 12,800 records
// 27 of one position took 51 s. The bookings are sorted once the file is read, as the comparer
// orders them: a group the system lacks first, and marked, then by the system's group tree.
TEST_F(Gaeb90DeviceTest, CostGroupBookingsAreSortedOnceTheFileIsRead) {
  TCG* din = Content().CGs()->Add();
  din->SetTyp(cgtDIN276);
  din->SetDIN276Kind(1);
  din->Post();
  for (const QString& no : {u"300"_qs, u"400"_qs}) {
    TCGItem* group = din->Items()->Add();
    group->FNo().SetAsString(no);
    group->Post();
  }
  QStringList records{Header(), Rec(u"11"_qs, {{3, u"01"_qs}}),
                      Rec(u"21"_qs, {{3, u"01010010"_qs}, {23, u" 00000010000"_qs}, {35, u"m2"_qs}})};
  for (const QString& no : {u"400"_qs, u"999"_qs, u"300"_qs}) records << Rec(u"27"_qs, {{3, no}});
  TBQItem* root = Read(records);
  ASSERT_NE(root, nullptr);
  TBQItem* pos = Find(root, ikPosition, u"01.01.0010."_qs);
  ASSERT_NE(pos, nullptr);
  TBQCGRefList& list = *pos->GetCGs(TBQItem::ckEstimate);
  EXPECT_FALSE(list.IsPreventSort());
  QStringList order;
  for (TBQCGRef* ref = list.FirstChild(); ref; ref = ref->NextSibling()) {
    order << ref->FNo().AsString();
    EXPECT_EQ(ref->State.Contains(crsCGItemNotFound), ref->FNo().AsString() == u"999"_qs);
  }
  EXPECT_EQ(order, (QStringList{u"999"_qs, u"300"_qs, u"400"_qs}));
}

TEST_F(Gaeb90DeviceTest, BidsAndUnknownPhasesGiveNoBQ) {
  for (const QString& phase : {QStringLiteral("84"), QStringLiteral("87"), QStringLiteral("  ")}) {
    SCOPED_TRACE(phase.toStdString());
    const int roots = BQs().Count();
    EXPECT_EQ(Read({Header(phase), Rec(QStringLiteral("11"), {{3, QStringLiteral("01")}})}), nullptr);
    EXPECT_EQ(BQs().Count(), roots);  // the new root is gone again
    EXPECT_TRUE(messages_.isEmpty());
  }
  EXPECT_EQ(Read(QByteArray("#begin[GAEB]")), nullptr);  // not this format at all
}

TEST_F(Gaeb90DeviceTest, NumbersThatDoNotConvertStayEmptyWithAnItemError) {
  TBQItem* root =
      Read({Header(), Rec(QStringLiteral("11"), {{3, QStringLiteral("01")}}),
            Rec(QStringLiteral("21"),
                {{3, QStringLiteral("01010010")}, {22, QStringLiteral("X")}, {35, QStringLiteral("m3")}}),
            Rec(QStringLiteral("23"), {{12, QStringLiteral(" 000000AB500")}}),
            Rec(QStringLiteral("21"),
                {{3, QStringLiteral("01010020")}, {23, QStringLiteral(" 00000001000")}, {35, QStringLiteral("m3")}}),
            Rec(QStringLiteral("23"), {{12, QStringLiteral(" 00000100000")}})});
  ASSERT_NE(root, nullptr);
  TBQItem* free = Find(root, ikPosition, QStringLiteral("01.01.0010."));
  ASSERT_NE(free, nullptr);
  EXPECT_TRUE(free->IsFreeQuantity());
  EXPECT_TRUE(Calc(free).FQuantity().IsNull());  // blank free quantity
  EXPECT_TRUE(Calc(free).FUP().IsNull());        // letters in the price
  ASSERT_EQ(messages_.size(), 1);
  EXPECT_TRUE(
      messages_[0].endsWith(S(u"Der Wert \"000000AB500\" (EP) ist keine Zahl und wurde nicht übernommen! (Zeile 4)")))
      << messages_[0].toStdString();
  TBQItem* other = Find(root, ikPosition, QStringLiteral("01.01.0020."));
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(Calc(other).FUP().AsCurrency(), Currency::FromInt(100));  // the next position reads on
}

TEST_F(Gaeb90DeviceTest, HeaderProbeStopsAtTheBQAndRestoresNothingElse) {
  const QByteArray file = File({Rec(QStringLiteral("T0")), Header(QStringLiteral("81")),
                                Rec(QStringLiteral("03"), {{3, QStringLiteral("Bauherr")}}),
                                Rec(QStringLiteral("11"), {{3, QStringLiteral("01")}}),
                                Rec(QStringLiteral("04"), {{3, QStringLiteral("nach dem LV")}})});
  MemoryStream stream(file);
  EXPECT_EQ(device_->ReadHeader(stream), gkD81);
  EXPECT_EQ(device_->AG().Name1(), QStringLiteral("Bauherr"));
  EXPECT_EQ(device_->AN().Name1(), QString());  // after record 11: not read
  EXPECT_EQ(device_->GAEBInfo().DA(), QStringLiteral("81"));

  const QString path = testsupport::TestDataPath(QStringLiteral("gaeb90/tender.d83"));
  TGaeb90Device other(&Project());
  EXPECT_EQ(other.ReadHeader(path), gkD83);
  EXPECT_EQ(other.LVInfo().No().Value(), QStringLiteral("V-123"));
  EXPECT_EQ(other.ReadHeader(QStringLiteral("/nonexistent/x.d83")), gkUnknown);
}

}  // namespace
