#include "gaeb/RUZU.Proj.BQ.Dev.GAEB._2000.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <optional>

#include <QDir>
#include <QFile>

#include "foundation/DateTime.h"
#include "foundation/Stream.h"
#include "gaeb/RUZU.Proj.BQ.Dev.Errors.h"
#include "model/RUZU.DB.Project.BQ.CGRef.h"
#include "model/RUZU.DB.Project.BQ.QuantityLine.h"
#include "model/RUZU.DB.Project.CG.h"
#include "model/tests/BQFixture.h"
#include "testsupport/TestSupport.h"
#include "text/RTFContainer.h"

using namespace Qt::StringLiterals;

namespace {

// ---- Class answers and options ----

TEST(GAEB2000DeviceClass, AnswersForPhasesAndFilters) {
  const TGAEB2000DeviceClass& cls = TGAEB2000Device::ClassType();
  EXPECT_EQ(cls.Title(), u"GAEB 2000");
  EXPECT_EQ(cls.Extension(gkD83), u"P83");
  EXPECT_EQ(cls.Extension(gkD84), u"P84");
  EXPECT_EQ(cls.Extension(gkD87), QString());
  EXPECT_EQ(cls.Extension(gkUnknown), QString());
  EXPECT_FALSE(cls.SupportsGAEB(gkD87));
  EXPECT_TRUE(cls.SupportsGAEB(gkD89));
  EXPECT_EQ(cls.Filter(gkD83), u"GAEB DA 83 - Dateien|*.D83;*.P83");
  EXPECT_EQ(cls.Filter(gkD87), QString());
  const QString all = cls.LVReadFilter();
  EXPECT_TRUE(all.startsWith(u"GAEB- Dateien|*.D80;*.P80;")) << all.toStdString();
  EXPECT_FALSE(all.contains(u"84"));
  EXPECT_FALSE(all.contains(u"87"));
  EXPECT_TRUE(all.endsWith(u"*.D89;*.P89"));
  EXPECT_EQ(cls.VersionEnum(), u"1.0\r\n1.1\r\n1.2");
  EXPECT_EQ(cls.VersionDefault(), u"1.1");
  EXPECT_TRUE(cls.Supports(pdkReadLV));
  EXPECT_TRUE(cls.Supports(pdkWriteCascade));
  EXPECT_FALSE(cls.Supports(pdkReadCascade));
  EXPECT_FALSE(cls.Supports(pdkRead));
}

TEST(GAEB2000DeviceClass, IsRegisteredAtStartUp) {
  // The test runner has started the library as the program does.
  EXPECT_EQ(TProjectDevice::ClassType().GetDevice(QStringLiteral("tgaeb2000device")), &TGAEB2000Device::ClassType());
  EXPECT_THROW((void)TGAEB2000Device::ClassType().Create(nullptr), EOutOfParent);
}

TEST(GAEB2000DeviceClass, RecognisesStreams) {
  const TGAEB2000DeviceClass& cls = TGAEB2000Device::ClassType();
  struct Case {
    const char* name;
    QByteArray bytes;
    bool recognised;
  };
  const Case cases[] = {
      {"UTF-8 mark, lower case", QByteArray("\xEF\xBB\xBF#begin[gaeb]\r\n#end[gaeb]"), true},
      {"root past byte 1024", "#begin" + QByteArray(1030, ' ') + "[GAEB]", false},
      {"GAEB 90 D83", "00        83L" + QByteArray(67, ' ') + "\r\n", false},
      {"DA XML X83", "<?xml version=\"1.0\"?><GAEB><GAEBInfo/></GAEB>", false},
      {"empty", QByteArray(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryStream stream(c.bytes);
    EXPECT_EQ(cls.SupportsStream(stream), c.recognised);
  }
}

TEST(GAEB2000DeviceClass, OptionsByNameWithoutRegardToCase) {
  const TGAEB2000DeviceClass& cls = TGAEB2000Device::ClassType();
  for (const char16_t* name : {u"SeparateGraphicDir", u"oldkatzuord", u"REMRIGHTIDENT", u"RemLeftIdent", u"CostGroupEx",
                               u"WriteCGtoQuSplitt", u"WriteRTFShortText"}) {
    EXPECT_EQ(cls.PropKind(QString::fromUtf16(name)), pkBool) << QString::fromUtf16(name).toStdString();
  }
  EXPECT_EQ(cls.PropKind(QStringLiteral("Foo")), pkUnknown);
  EXPECT_EQ(cls.PropKind(QStringLiteral("CostGroupExchange")), pkUnknown);  // the option keeps its short name
}

class GAEB2000DeviceTest : public BQTest {
 protected:
  std::unique_ptr<TGAEB2000Device> NewDevice() {
    auto dev = std::make_unique<TGAEB2000Device>(&Project());
    dev->SetOnVerifyError([](TProjectDevice&, TItemErrors&) {});
    return dev;
  }
  // Reads `bytes` as a file of that name in a fresh folder (so external files can lie beside it).
  TBQItem* ReadFile(TGAEB2000Device& dev, const QByteArray& bytes, const QString& name = QStringLiteral("lv.P83")) {
    dev.SetStream(nullptr);
    dev.SetFileName(folder_.Write(name, bytes));
    return dev.ReadBQ();
  }
  static QByteArray Fixture() { return testsupport::ReadTestData(QStringLiteral("gaeb2000/tender.P83")); }
  // The items below `root` in walk order, as "number|caption".
  static QStringList Outline(TBQItem* root) {
    QStringList out;
    root->Enum([&out](TBQItem* item) { out << item->FNo().AsString() + u'|' + item->FCap().AsString(); }, false);
    return out;
  }
  static TBQItem* Find(TBQItem* root, const QString& no) {
    TBQItem* found = nullptr;
    root->Enum(
        [&](TBQItem* item) {
          if (found == nullptr && item->FNo().AsString() == no) found = item;
        },
        false);
    return found;
  }
  // Whether a message of the run ends with `text` (messages start with the item they concern).
  static bool HasError(const TGAEB2000Device& dev, const QString& text) {
    const QStringList texts = ErrorTexts(dev);
    return std::any_of(texts.begin(), texts.end(), [&](const QString& e) { return e.endsWith(text); });
  }
  static QStringList ErrorTexts(const TGAEB2000Device& dev) {
    QStringList texts;
    for (int i = 0; i < dev.Errors().FullCount(); ++i) texts << dev.Errors().GetItem(i).Error();
    return texts;
  }
  testsupport::TempFolder folder_;
};

// A tender's average unit price stands in for a missing unit price, and no check of the places
// refuses it. With more places than the project's unit prices take it is rounded once, from the
// file's value, and named (12,344950 to 2 places is 12,34; first rounded to an amount's 4 places,
// 12,3450, it became 12,35); one that fits is taken as it stands, without a message.
TEST_F(GAEB2000DeviceTest, AverageUnitPriceIsRoundedOnceFromTheFileAndNamed) {
  struct Case {
    const char* text;
    double up;
    const char16_t* shown;  // the file's value as the message names it
    const char16_t* named;  // the value the message names as taken; nullptr: no message
  };
  const Case cases[] = {
      {"12,344950", 12.34, u"12,34495", u"12,34"},
      {"0,125", 0.13, u"0,125", u"0,13"},
      {"12,34", 12.34, nullptr, nullptr},
      {"7,5", 7.5, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    QByteArray bytes = Fixture();
    ASSERT_TRUE(bytes.contains("[EP]100[end]"));
    bytes.replace("[EP]100[end]", "[EPMittel]" + QByteArray(c.text) + "[end]");
    auto dev = NewDevice();
    TBQItem* root = ReadFile(*dev, bytes);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(dev->Errors().CriticalCount(), 0) << dev->Errors().Errors().toStdString();
    TBQItem* item = Find(root, u"01.02.0020."_s);
    ASSERT_NE(item, nullptr);
    TBQCalcData* calc = item->GetCalcData(dev->CalcKind());
    ASSERT_EQ(calc->UPDecs().Max, 2);
    EXPECT_EQ(calc->FUPC().AsCurrency(), Currency::FromDouble(c.up));
    const QString message =
        u"Der Wert \"%1\" (EP) der Ausschreibung hat mehr Nachkommastellen als das Projekt und "
        u"wurde als %2 übernommen."_s.arg(QString::fromUtf16(c.shown ? c.shown : u""),
                                          QString::fromUtf16(c.named ? c.named : u""));
    EXPECT_EQ(HasError(*dev, message), c.named != nullptr) << dev->Errors().Errors().toStdString();
  }
}

// A tender's prices went through a double: 99999999999999 came back as 99999999999999,0020,
// 461168601842738,80 as ...738,79, and one of about 9.2 x 10^14 or more as 0,00 without a word. They
// are read exactly from their digits now; one the money range cannot hold is named and not taken.
TEST_F(GAEB2000DeviceTest, LargePricesAreExactOrNamedAsTooLarge) {
  struct Case {
    const char* element;
    const char* text;
    std::optional<int64_t> raw;  // ten-thousandths taken; empty: named as too large
  };
  const Case cases[] = {
      {"EP", "99999999999999", 999999999999990000},
      {"EP", "461168601842738,80", 4611686018427388000},
      {"EPMittel", "461168601842738,80", 4611686018427388000},
      {"EP", "922337203685477", 9223372036854770000},
      {"EP", "922337203685478", std::nullopt},
      {"EPMittel", "922337203685478", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.element) + " " + c.text);
    QByteArray bytes = Fixture();
    ASSERT_TRUE(bytes.contains("[EP]100[end]"));
    bytes.replace("[EP]100[end]", "[" + QByteArray(c.element) + "]" + QByteArray(c.text) + "[end]");
    auto dev = NewDevice();
    TBQItem* root = ReadFile(*dev, bytes);
    ASSERT_NE(root, nullptr);
    TBQItem* item = Find(root, u"01.02.0020."_s);  // a lump sum: one unit
    ASSERT_NE(item, nullptr);
    const TOPField up = item->GetCalcData(dev->CalcKind())->FUPC();
    if (c.raw) {
      EXPECT_EQ(up.AsCurrency().Raw(), *c.raw);
      EXPECT_FALSE(ErrorTexts(*dev).join(u'\n').contains(u"01.02.0020."_s)) << dev->Errors().Errors().toStdString();
    } else {
      EXPECT_TRUE(up.IsNull());
      EXPECT_TRUE(HasError(*dev, u"Position 01.02.0020.: Der Wert \""_s + QString::fromLatin1(c.text) +
                                     u"\" (EP) ist zu groß und wurde nicht übernommen!"_s))
          << dev->Errors().Errors().toStdString();
    }
  }
}

TEST_F(GAEB2000DeviceTest, OptionsAndVersionTexts) {
  auto dev = NewDevice();
  EXPECT_TRUE(dev->GetPropVal(QStringLiteral("separategraphicdir")).toBool());
  EXPECT_FALSE(dev->GetPropVal(QStringLiteral("oldkatzuord")).toBool());
  dev->SetPropVal(QStringLiteral("OLDKATZUORD"), true);
  EXPECT_TRUE(dev->OldKatZuord);
  dev->SetPropVal(QStringLiteral("CostGroupEx"), false);
  EXPECT_FALSE(dev->CostGroupExchange);
  EXPECT_EQ(dev->GetVersionStr(), u"1.1");
  struct Case {
    const char16_t* text;
    TGAEB2000Version version;
  };
  const Case cases[] = {{u"1.2", gv12},   {u"1.0", gv10},       {u"1.1", gv11},
                        {u"", gvUnknown}, {u" 1.1", gvUnknown}, {u"1.3", gvUnknown}};
  for (const Case& c : cases) {
    dev->SetVersionStr(QString::fromUtf16(c.text));
    EXPECT_EQ(dev->Version, c.version) << QString::fromUtf16(c.text).toStdString();
  }
  dev->SetVersionStr(QStringLiteral(" 1.1"));
  EXPECT_EQ(dev->GetVersionStr(), QString());
}

// ---- Phases ----

TEST_F(GAEB2000DeviceTest, ReadHeaderAnswersThePhase) {
  struct Case {
    const char* name;
    QByteArray file;
    TGAEBKind kind;
  };
  const QByteArray head = "#begin[GAEB]\r\n#begin[GAEBInfo]\r\n[Version]1.1[end]\r\n#end[GAEBInfo]\r\n";
  const Case cases[] = {
      {"fixture", Fixture(), gkD83},
      {"blanks around", head + "#begin[Vergabe]\r\n[DP] 83 [end]\r\n#end[Vergabe]\r\n#end[GAEB]\r\n", gkD83},
      {"invoice", head + "#begin[Rechnung]\r\n[DP]89[end]\r\n#end[Rechnung]\r\n#end[GAEB]\r\n", gkD89},
      {"catalogue", head + "#begin[LVKatalog]\r\n[DP]80[end]\r\n#end[LVKatalog]\r\n#end[GAEB]\r\n", gkD80},
      {"no DP", head + "#begin[Vergabe]\r\n#end[Vergabe]\r\n#end[GAEB]\r\n", gkUnknown},
      {"no GAEB", "#begin[Other]\r\n[DP]83[end]\r\n#end[Other]\r\n", gkUnknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto dev = NewDevice();
    MemoryStream stream(c.file);
    EXPECT_EQ(dev->ReadHeader(stream), c.kind);
  }
}

// Opening reads the header, then the BQ, each parsing the whole file. The BQ read takes the header
// read's parse over only when it would parse the same bytes in the same way.
TEST_F(GAEB2000DeviceTest, BQReadAfterTheHeaderReadsTheSourceAsItIsThen) {
  QByteArray tender = Fixture();
  tender.replace("[ProgSystem]Testsystem[end]",
                 "[ProgSystem]Pr\xFC"
                 "fsystem[end]");
  QByteArray changed = tender;
  changed.replace("Baustelle einrichten", "Baustelle einrichteN");
  // A DOS file: what stands before "Zeichensatz" is read in the DOS code page only by a parse that
  // begins in it, as the BQ read after the header read does.
  QByteArray dos = tender;
  dos.replace("[ProgSystem]Pr\xFC", "[ProgSystem]Pr\x81").replace("[Zeichensatz]ANSI[end]", "[Zeichensatz]OEM[end]");
  using Between = std::function<void(TGAEB2000Device&, MemoryStream&)>;
  struct Case {
    const char* what;
    QByteArray file;
    Between between;
    QString prog_system;
    QString caption;
  };
  const Case cases[] = {
      {"the same bytes", tender, {}, u"Prüfsystem"_s, u"Baustelle einrichten"_s},
      {"other bytes of the same size", tender, [&](TGAEB2000Device&, MemoryStream& s) { s.SetBytes(changed); },
       u"Prüfsystem"_s, u"Baustelle einrichteN"_s},
      {"a code page set in between", tender,
       [](TGAEB2000Device& dev, MemoryStream&) { dev.SetCodePage(TGAEB2000Parser::cpASCII); }, u"Pr\u00B3fsystem"_s,
       u"Baustelle einrichten"_s},
      {"another tender written in between", tender,
       [&](TGAEB2000Device& dev, MemoryStream&) {
         auto other_reader = NewDevice();
         MemoryStream other(changed);
         other_reader->SetStream(&other);
         TBQItem* other_bq = other_reader->ReadBQ();
         ASSERT_NE(other_bq, nullptr);
         MemoryStream out;
         dev.SetDPKind(gkD83);
         dev.SetStream(&out);
         dev.WriteBQ(*other_bq);
         ASSERT_GT(out.Size(), 0);
       },
       u"Prüfsystem"_s, u"Baustelle einrichten"_s},
      {"a file that switches its code page", dos, {}, u"Prüfsystem"_s, u"Baustelle einrichten"_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto dev = NewDevice();
    MemoryStream stream(c.file);
    ASSERT_EQ(dev->ReadHeader(stream), gkD83);
    if (c.between) c.between(*dev, stream);
    stream.SetPosition(0);
    dev->SetStream(&stream);
    TBQItem* bq = dev->ReadBQ();
    ASSERT_NE(bq, nullptr);
    EXPECT_EQ(stream.Position(), stream.Size());
    EXPECT_EQ(TGAEBInfo(&dev->Header()).ProgSystem(), c.prog_system);
    EXPECT_EQ(Find(bq, u"01.02.0020."_s)->FCap().AsString(), c.caption);
  }
}

// The same for a file read by name: a file changed on disk between the two reads is read anew.
TEST_F(GAEB2000DeviceTest, BQReadAfterTheHeaderReadsTheFileAsItIsThen) {
  QByteArray changed = Fixture();
  changed.replace("Baustelle einrichten", "Baustelle einrichteN");
  for (const bool change : {false, true}) {
    SCOPED_TRACE(change);
    auto dev = NewDevice();
    const QString path = folder_.Write(u"lv.P83"_s, Fixture());
    ASSERT_EQ(dev->ReadHeader(path), gkD83);
    if (change) folder_.Write(u"lv.P83"_s, changed);
    dev->SetFileName(path);
    TBQItem* bq = dev->ReadBQ();
    ASSERT_NE(bq, nullptr);
    EXPECT_EQ(Find(bq, u"01.02.0020."_s)->FCap().AsString(),
              change ? u"Baustelle einrichteN"_s : u"Baustelle einrichten"_s);
  }
}

// Opening keeps the parse of the header read for the BQ read; once the BQ is read the tree goes, for
// the controller builds the model on without it, and all it asks the device afterwards stands in the
// device's own fields. A later read of the device parses its file anew.
TEST_F(GAEB2000DeviceTest, TheParsedTreeGoesOnceTheBQIsRead) {
  auto dev = NewDevice();
  const QString path = folder_.Write(u"lv.P83"_s, Fixture());
  ASSERT_EQ(dev->ReadHeader(path), gkD83);
  ASSERT_FALSE(dev->Parser().FolderList().empty());
  dev->SetFileName(path);
  TBQItem* bq = dev->ReadBQ();
  ASSERT_NE(bq, nullptr);
  EXPECT_TRUE(dev->Parser().FolderList().empty());

  const TGAEBInfo info(&dev->Header());
  EXPECT_EQ(info.ProgSystem(), u"Testsystem"_s);
  EXPECT_EQ(info.DA(), u"83"_s);
  EXPECT_EQ(dev->VersionStr(), u"1.1"_s);
  EXPECT_EQ(dev->DPKind(), gkD83);
  EXPECT_EQ(dev->OZ().GetMask(), u"1122PPPPI"_s);
  EXPECT_EQ(dev->LVInfo().No().AsString(), u"LV-01"_s);
  EXPECT_EQ(dev->LVInfo().Cap().AsString(), u"Rohbau"_s);
  EXPECT_EQ(dev->LVInfo().CreateDate().Value(), EncodeDate(2010, 3, 14));
  EXPECT_EQ(dev->LVInfo().Submission().Value(), EncodeDate(2010, 4, 1));
  EXPECT_DOUBLE_EQ(dev->LVInfo().VAT().Value(), 19.0);
  EXPECT_EQ(dev->ProjInfo().No(), u"P-17"_s);
  EXPECT_EQ(dev->ProjInfo().Cap(), u"Neubau Kita"_s);
  EXPECT_EQ(dev->AG().Name1(), u"Stadt Musterhausen"_s);
  EXPECT_EQ(dev->AG().VergNr(), u"V-2010-7"_s);

  // The same device reads the file again, now changed on disk: parsed anew, not a tree kept.
  QByteArray changed = Fixture();
  changed.replace("Baustelle einrichten", "Baustelle einrichteN");
  folder_.Write(u"lv.P83"_s, changed);
  TBQItem* again = dev->ReadBQ();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(Find(again, u"01.02.0020."_s)->FCap().AsString(), u"Baustelle einrichteN"_s);
  EXPECT_TRUE(dev->Parser().FolderList().empty());
}

TEST_F(GAEB2000DeviceTest, ABidGivesNoBQAndNoMessage) {
  QByteArray bid = Fixture();
  bid.replace("[DP]83[end]", "[DP]84[end]");
  auto dev = NewDevice();
  EXPECT_EQ(dev->ReadHeader(*std::make_unique<MemoryStream>(bid)), gkD84);
  EXPECT_EQ(ReadFile(*dev, bid, QStringLiteral("lv.P84")), nullptr);
  EXPECT_EQ(dev->Errors().FullCount(), 0);
  EXPECT_EQ(BQs().Count(), 0);
}

// ---- The tender ----

TEST_F(GAEB2000DeviceTest, ReadsTheTenderTree) {
  auto dev = NewDevice();
  TBQItem* bq = ReadFile(*dev, Fixture());
  ASSERT_NE(bq, nullptr);
  EXPECT_EQ(bq->FNo().AsString(), u"LV-01");
  EXPECT_EQ(bq->FCap().AsString(), u"Rohbau");
  EXPECT_EQ(dev->OZ().GetMask(), u"1122PPPPI");
  EXPECT_EQ(dev->ProjInfo().Cur(), u"EUR");
  EXPECT_EQ(dev->AG().Name1(), u"Stadt Musterhausen");
  EXPECT_DOUBLE_EQ(dev->LVInfo().VAT().Value(), 19.0);
  const QStringList expected = {
      u"LV-01|Rohbau"_qs,
      u"|"_qs,  // the project's pre-remark
      u"01.|Erdarbeiten"_qs,
      u"01.02.|Aushub"_qs,
      u"01.02.0010.|Boden lösen"_qs,
      u"01.02.0020.|Baustelle einrichten"_qs,
      u"01.02.0030.|Fläche abschieben"_qs,
      u"   1|Teilfläche Nord"_qs,
      u"   2|Teilfläche Süd"_qs,
      u"01.02.9000.|Zuschlag Erschwernis"_qs,
      u"01.02.0050.|Schacht"_qs,
      u"|"_qs,  // the remark of the BQ
      u"|"_qs,  // the closing remark
  };
  EXPECT_EQ(Outline(bq), expected);  // the removed position and the removed section with its child are skipped
}

TEST_F(GAEB2000DeviceTest, ReadsPositionValues) {
  auto dev = NewDevice();
  TBQItem* bq = ReadFile(*dev, Fixture());
  ASSERT_NE(bq, nullptr);

  TBQItem* split = Find(bq, QStringLiteral("01.02.0010."));
  ASSERT_NE(split, nullptr);
  TBQCalcData* calc = split->CalcDataEstimate();
  EXPECT_DOUBLE_EQ(calc->FQuantity().AsFloat(), 12.5);
  EXPECT_EQ(calc->FUPC().AsCurrency(), Currency::FromRaw(125000));
  // The whole price goes into the component named "Sonstiges".
  EXPECT_TRUE(calc->GetUPValIsNull(ukUP1));
  EXPECT_EQ(calc->GetUPVal(ukUP2), Currency::FromRaw(125000));
  EXPECT_DOUBLE_EQ(split->FUnitTime().AsFloat(), 90.0);  // 1.5 hours in minutes
  EXPECT_TRUE(TRTFContainer::IsRTF(QString::fromLatin1(split->FText().AsAnsiString())));
  EXPECT_EQ(TRTFContainer::RTFToText(split->FText().AsAnsiString(), true),
            u"Boden lösen und laden,\r\nBodenklasse 3-5."_qs);

  TBQItem* lump = Find(bq, QStringLiteral("01.02.0020."));
  ASSERT_NE(lump, nullptr);
  EXPECT_DOUBLE_EQ(lump->CalcDataEstimate()->FQuantity().AsFloat(), 1.0);

  // A quantity with a thousands separator is no number: it stays empty and the item says why.
  TBQItem* bad = Find(bq, QStringLiteral("01.02.0030."));
  ASSERT_NE(bad, nullptr);
  EXPECT_TRUE(bad->CalcDataEstimate()->FQuantity().IsNull());
  EXPECT_TRUE(HasError(*dev, u"Der Wert \"1.234,5\" (Menge) ist keine Zahl und wurde nicht übernommen!"_qs))
      << ErrorTexts(*dev).join(u'\n').toStdString();
}

TEST_F(GAEB2000DeviceTest, MarkupLinesNameTheMarkedUpPositions) {
  auto dev = NewDevice();
  TBQItem* bq = ReadFile(*dev, Fixture());
  ASSERT_NE(bq, nullptr);
  TBQItem* markup = Find(bq, QStringLiteral("01.02.9000."));
  TBQItem* first = Find(bq, QStringLiteral("01.02.0010."));
  TBQItem* later = Find(bq, QStringLiteral("01.02.0050."));  // stands after the markup item
  ASSERT_TRUE(markup && first && later);
  EXPECT_EQ(markup->MarkupKind(), TBQItem::mkMarkupListed);
  EXPECT_DOUBLE_EQ(markup->CalcDataEstimate()->FQuantity().AsFloat(), 10.0);
  std::vector<TBQQuantityLineList::TMarkupRec> ids = markup->CalcDataEstimate()->QuantityLines()->MarkupIDs();
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_EQ(ids[0].ID, first->FID().AsLargeInt());
  EXPECT_EQ(ids[1].ID, later->FID().AsLargeInt());
}

TEST_F(GAEB2000DeviceTest, UnknownMarkedUpNumberIsReported) {
  QByteArray file = Fixture();
  file.replace("[ZuschlTMenge]01020050|[end]", "[ZuschlTMenge]01029999|[end]");
  auto dev = NewDevice();
  ASSERT_NE(ReadFile(*dev, file), nullptr);
  EXPECT_TRUE(HasError(*dev, u"Die als Teilmenge zugeordnete Position \"01.02.9999.\" wurde nicht gefunden!"_qs))
      << ErrorTexts(*dev).join(u'\n').toStdString();
}

TEST_F(GAEB2000DeviceTest, CostGroupOfTheEditionInForce) {
  auto dev = NewDevice();
  dev->CompleteCGs = true;
  TBQItem* bq = ReadFile(*dev, Fixture());
  ASSERT_NE(bq, nullptr);
  TCGList* cgs = Project().Content()->CGs();
  ASSERT_EQ(cgs->Count(), 1);
  const TCGFullRec rec = cgs->Items(0)->FullRec();
  EXPECT_EQ(rec.CGType, cgtDIN276);
  EXPECT_EQ(rec.CGYear.Value(), 2008);
  EXPECT_EQ(rec.CGMonth.Value(), 12);
  TBQItem* item = Find(bq, QStringLiteral("01.02.0010."));
  std::vector<TCGPosEntry> entries = item->CGs()->GetCGEntries(TBQItem::ckEstimate);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].CG, u"330");
  EXPECT_DOUBLE_EQ(entries[0].Value.Value(), 100.0);

  // A second read finds the system again instead of adding one.
  auto again = NewDevice();
  again->CompleteCGs = true;
  ASSERT_NE(ReadFile(*again, Fixture()), nullptr);
  EXPECT_EQ(cgs->Count(), 1);
}

TEST_F(GAEB2000DeviceTest, LenientSpellingReadsTheSameBQ) {
  // Upper-case tags, LF only. (A file without its final "#end[GAEB]" is cut: it is refused.)
  QByteArray file = Fixture();
  file.replace("\r\n", "\n");
  file.replace("#begin[", "#BEGIN[");
  file.replace("#end[", "#END[");
  file.replace("[Kurztext]", "[KURZTEXT]");
  file.replace("[OZ]", "[oz]");
  auto plain = NewDevice();
  const QStringList expected = Outline(ReadFile(*plain, Fixture()));
  auto lenient = NewDevice();
  TBQItem* bq = ReadFile(*lenient, file, QStringLiteral("lenient.P83"));
  ASSERT_NE(bq, nullptr);
  EXPECT_EQ(Outline(bq), expected);
}

TEST_F(GAEB2000DeviceTest, ControlBytesInTheShortTextAreKept) {
  QByteArray file = Fixture();
  file.replace("[Kurztext]Schacht[end]",
               "[Kurztext]Sch\x1C"
               "ac\x1E"
               "ht[end]");
  auto dev = NewDevice();
  TBQItem* bq = ReadFile(*dev, file);
  ASSERT_NE(bq, nullptr);
  TBQItem* item = Find(bq, QStringLiteral("01.02.0050."));
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->FCap().AsString(), u"Sch\u001Cac\u001Eht"_qs);
  EXPECT_EQ(dev->Errors().FullCount(), 1);  // only the fixture's unreadable quantity
}

// ---- External files ----

class GAEB2000ExtFileTest : public GAEB2000DeviceTest {
 protected:
  // The fixture whose first position names these external files (name|description).
  QByteArray WithExtFiles(const QStringList& ext) {
    QByteArray lines;
    for (const QString& e : ext) lines += "[ExtDat]" + e.toLatin1() + "[end]\r\n";
    QByteArray file = Fixture();
    file.replace("[Kurztext]Boden l\xF6sen[end]", lines + "[Kurztext]Boden l\xF6sen[end]");
    return file;
  }
};

TEST_F(GAEB2000ExtFileTest, PicturesInsideTheFolderAreAppended) {
  const QByteArray png = testsupport::ReadTestData(QStringLiteral("rtf/pixel.png"));
  const QByteArray jpg = testsupport::ReadTestData(QStringLiteral("rtf/pixel.jpg"));
  folder_.Write(QStringLiteral("bild1.png"), png);
  QDir(folder_.Path()).mkdir(QStringLiteral("plaene"));
  folder_.Write(QStringLiteral("plaene/bild.jpg"), jpg);
  auto dev = NewDevice();
  TBQItem* bq =
      ReadFile(*dev, WithExtFiles({QStringLiteral("bild1.png|Foto"), QStringLiteral("Plaene\\Bild.JPG|Plan")}));
  ASSERT_NE(bq, nullptr);
  EXPECT_FALSE(HasError(*dev, u"gefunden!"_qs)) << ErrorTexts(*dev).join(u'\n').toStdString();
  const QByteArray rtf = Find(bq, QStringLiteral("01.02.0010."))->FText().AsAnsiString();
  EXPECT_EQ(rtf.count("\\pict"), 2) << rtf.constData();
}

TEST_F(GAEB2000ExtFileTest, MissingAndRefusedNamesAreReportedUnopened) {
  folder_.Write(QStringLiteral("secret.png"), testsupport::ReadTestData(QStringLiteral("rtf/pixel.png")));
  const QString fifo = folder_.File(QStringLiteral("pipe.png"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  auto dev = NewDevice();
  TBQItem* bq = ReadFile(*dev, WithExtFiles({QStringLiteral("fehlt.png|Plan"), QStringLiteral("..\\x.png|A"),
                                             QStringLiteral("/etc/passwd|B"), QStringLiteral("C:\\x.png|C"),
                                             QStringLiteral("pipe.png|D")}));
  ASSERT_NE(bq, nullptr);  // a FIFO never blocks the read
  const QStringList errors = ErrorTexts(*dev);
  EXPECT_TRUE(HasError(*dev, u"Die externe Datei \"fehlt.png\" (Plan) wurde nicht gefunden!"_qs))
      << errors.join(u'\n').toStdString();
  for (const char16_t* refused : {u"..\\x.png\" (A)", u"\\etc\\passwd\" (B)", u"C:\\x.png\" (C)", u"pipe.png\" (D)"}) {
    const QString tail =
        QString::fromUtf16(refused) + u" liegt nicht im Ordner der GAEB- Datei und wurde nicht gelesen!"_qs;
    EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [&](const QString& e) { return e.endsWith(tail); }))
        << tail.toStdString() << "\n"
        << errors.join(u'\n').toStdString();
  }
  EXPECT_EQ(Find(bq, QStringLiteral("01.02.0010."))->FText().AsAnsiString().count("\\pict"), 0);
}

TEST_F(GAEB2000ExtFileTest, AHostHandlerStillDecides) {
  const QString png =
      folder_.Write(QStringLiteral("elsewhere.png"), testsupport::ReadTestData(QStringLiteral("rtf/pixel.png")));
  auto dev = NewDevice();
  QStringList asked;
  dev->OnNeedExtFile = [&](TProjectDevice&, const QString& name, QString& full) {
    asked << name;
    full = png;
    return true;
  };
  TBQItem* bq = ReadFile(*dev, WithExtFiles({QStringLiteral("irgendwo/bild.png|Foto")}));
  ASSERT_NE(bq, nullptr);
  EXPECT_EQ(asked, QStringList{u"irgendwo\\bild.png"_qs});
  EXPECT_EQ(Find(bq, QStringLiteral("01.02.0010."))->FText().AsAnsiString().count("\\pict"), 1);
}

// ---- Broken input ----

TEST_F(GAEB2000DeviceTest, TruncatedFilesNeverCrash) {
  const QByteArray file = Fixture();
  for (qsizetype n = 0; n < file.size(); n += 97) {
    SCOPED_TRACE(n);
    auto dev = NewDevice();
    MemoryStream stream(file.left(n));
    dev->SetStream(&stream);
    // A cut file is refused as damaged, with no BQ left behind; nothing else may leave the read.
    try {
      (void)dev->ReadBQ();
    } catch (const EGAEBFileDamaged&) {
    }
  }
  EXPECT_EQ(BQs().Count(), 0);
}

}  // namespace
