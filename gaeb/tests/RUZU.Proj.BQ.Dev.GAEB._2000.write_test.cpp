#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "foundation/DateTime.h"
#include "foundation/Stream.h"
#include "gaeb/RUZU.Proj.BQ.Dev.Errors.h"
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB._2000.h"
#include "gaeb/tests/Gaeb2000Fixture.h"
#include "model/RUZU.DB.Project.BQ.Bidd.h"
#include "model/RUZU.DB.Project.BQ.CGRef.h"
#include "model/RUZU.DB.Project.BQObj.h"
#include "model/RUZU.DB.Project.CG.h"
#include "testsupport/TestSupport.h"
#include "text/RTFContainer.h"

using namespace Qt::StringLiterals;

namespace {

class GAEB2000WriteTest : public Gaeb2000Test {
 protected:
  // The section of the item whose "OZ" is `oz`, from its "#begin" to its "#end".
  static QString Block(const QString& file, const QString& oz) {
    const qsizetype at = file.indexOf(u"[OZ]"_s + oz);
    if (at < 0) return {};
    const qsizetype begin = file.lastIndexOf(u"#begin["_s, at);
    const qsizetype name_end = file.indexOf(u']', begin);
    const QString end_tag = u"#end["_s + file.mid(begin + 7, name_end - begin - 7) + u']';
    return file.mid(begin, file.indexOf(end_tag, at) + end_tag.size() - begin);
  }
  // Writes with `dev` into the file `name` of the test folder; its text ("" when none was written).
  QString WriteFile(TGAEB2000Device& dev, TBQItem& bq, const QString& name = u"out.P83"_s) {
    const QString path = folder_.File(name);
    dev.SetFileName(path);
    dev.WriteBQ(bq);
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? DecodeAnsi(file.readAll()) : QString();
  }
  // Writes `bq` with `dev` into the file `name` of the test folder and reads that file with a fresh
  // device; the BQ read, nullptr when none.
  TBQItem* WriteAndReadAgain(TGAEB2000Device& dev, TBQItem& bq, const QString& name) {
    const QString path = folder_.File(name);
    dev.SetFileName(path);
    dev.WriteBQ(bq);
    auto reader = NewDevice();
    reader->SetFileName(path);
    return reader->ReadBQ();
  }
  // A free catalogue of our own with the group `key`, booked whole on `item`.
  TCG* BookFreeCatalogue(TBQItem& item, const QString& key) {
    TCG* cg = Content().CGs()->Add();
    cg->SetTyp(cgtMisc);
    cg->FCap().SetAsString(u"Bauteile"_s);
    cg->Post();
    TCGItem* group = cg->Items()->Add();
    group->FNo().SetAsString(key);
    group->Post();
    item.GetCGs(TBQItem::ckEstimate)
        ->AddEntry(key, cgtPercent, TInt64(), TBQItem::ckEstimate, nullptr, TDouble(100), cg->FID().AsLargeInt());
    item.Post();
    return cg;
  }
  static void SetPriceKinds(TBQItem& item, std::initializer_list<TItemPriceKind> kinds,
                            TBQItem::TCalcKind calc_kind = TBQItem::ckEstimate) {
    TItemPriceKinds set;
    for (TItemPriceKind k : kinds) set.Include(k);
    item.SetPriceKinds(calc_kind, set);
    item.Post();
  }
};

TEST_F(GAEB2000WriteTest, BidCarriesPricesAndBidderEntriesOnly) {
  TBQItem* bq = ReadTender(BidTender());
  ASSERT_NE(bq, nullptr);
  const int64_t bidder = AddBidder(*bq);
  EnterBid(*bq, bidder);
  const QString p84 = WriteBid(*bq, bidder);

  // What a bid never carries: the client, questions, remarks, texts, references, removed items.
  for (const char16_t* absent :
       {u"#begin[AG]", u"[Kommunikation]", u"#begin[Hinweis]", u"#begin[ZusText]", u"[Kurztext]", u"[Langtext]",
        u"[BezugOZ]", u"[BezugBeschr]", u"[OZ]010070", u"[Entf]", u"#begin[AusfBeschr]"}) {
    EXPECT_FALSE(p84.contains(QString::fromUtf16(absent))) << QString::fromUtf16(absent).toStdString();
  }
  EXPECT_TRUE(p84.contains(u"#begin[AN]\r\n      #begin[Adresse]\r\n        [Name1]Bau GmbH[end]"_s));
  EXPECT_TRUE(p84.contains(u"[DP]84[end]"_s));
  // The file date is cleared for a bid: the pinned clock's date and time.
  EXPECT_TRUE(p84.contains(u"[Datum]15.12.2026[end]\r\n    [Uhrzeit]10:30[end]"_s));

  // Quantity 10, unit price 12.5; the quantity itself is the tender's.
  const QString plain = Block(p84, u"010010"_s);
  EXPECT_TRUE(plain.contains(u"[EP]12,500[end]"_s)) << plain.toStdString();
  EXPECT_TRUE(plain.contains(u"[GB]125,00[end]"_s));
  EXPECT_FALSE(plain.contains(u"[Menge]"_s));
  EXPECT_TRUE(Block(p84, u"010030"_s).contains(u"[FrMenge]J[end]\r\n          [Menge]7,500[end]"_s));
  EXPECT_TRUE(Block(p84, u"010050"_s)
                  .contains(u"[UbNr]3[end]\r\n            [FrMenge]J[end]\r\n            [Menge]3,000[end]"_s));
  // The split price lacks its third component.
  const QString split = Block(p84, u"010020"_s);
  EXPECT_TRUE(
      split.contains(u"[EPAnteil1]10,000[end]\r\n          [EPAnteil2]5,250[end]\r\n          [EPAnteil4]2,000[end]"_s))
      << split.toStdString();
  EXPECT_FALSE(split.contains(u"[EPAnteil3]"_s));
  const QString noted = Block(p84, u"010060"_s);
  EXPECT_TRUE(noted.contains(u"[NachlassProz]5,00[end]"_s));
  EXPECT_TRUE(noted.contains(u"[_VELDMAR_Notiz]Gaube mit Zinkblech[end]"_s));
  EXPECT_TRUE(Block(p84, u"019000"_s).contains(u"[Zuschlag]10,00[end]"_s));
  EXPECT_TRUE(Block(p84, u"01    "_s).contains(u"[NachlassAbs]100,00[end]"_s));
  EXPECT_TRUE(p84.contains(u"[NachlassProz]2,00[end]"_s));
}

// The bid's gross was (1 + 19 / 100) x net in double: 2043149,67 on a net of 1.716.932,50, where
// every window says 2.043.149,68. It is the net plus its VAT, to the cent.
TEST_F(GAEB2000WriteTest, GrossIsTheNetPlusItsVATToTheCent) {
  TBQItem* bq = ReadTender(BidTender());
  ASSERT_NE(bq, nullptr);
  const int64_t bidder = AddBidder(*bq);
  SetUP(*bq, QStringLiteral("01.0010."), bidder, 171693.25);  // 10 x: 1.716.932,50
  auto dev = Writer(bidder);
  dev->LVInfo().VAT().SetValue(19);
  const QString p84 = DecodeAnsi([&] {
    MemoryStream out;
    dev->SetStream(&out);
    dev->WriteBQ(*bq);
    return out.Bytes();
  }());
  EXPECT_TRUE(p84.contains(u"[Summe]1716932,50[end]"_s)) << p84.right(600).toStdString();
  EXPECT_TRUE(p84.contains(u"[USt]19,00[end]"_s));
  EXPECT_TRUE(p84.contains(u"[SummeBrutto]2043149,68[end]"_s));
}

// A gross the money range cannot hold was written as the net: the bid said "[SummeBrutto]" equal to
// its "[Summe]" while every view shows no gross; then the bid was written without a gross, as if it had
// none. The save is refused now, naming the BQ as a section beyond the money range is named, and no
// file is written; the message names the gross, not the sum, which stands whole.
TEST_F(GAEB2000WriteTest, AGrossBeyondTheMoneyRangeIsNotWrittenAsTheNet) {
  TBQItem* bq = ReadTender(BidTender());
  ASSERT_NE(bq, nullptr);
  const int64_t bidder = AddBidder(*bq);
  SetUP(*bq, QStringLiteral("01.0010."), bidder, 80e12);  // 10 x: 800 trillion, its gross at 19 % beyond the range
  auto dev = Writer(bidder);
  dev->LVInfo().VAT().SetValue(19);
  dev->SetOnVerifyError([](TProjectDevice&, TItemErrors&) {});
  EXPECT_ANY_THROW(WriteFile(*dev, *bq, u"gross.P84"_s));
  EXPECT_FALSE(QFile::exists(folder_.File(u"gross.P84"_s)));
  const QString errors = dev->Errors().Errors();
  EXPECT_EQ(dev->Errors().CriticalCount(), 1) << errors.toStdString();
  EXPECT_TRUE(errors.contains(u"Das Brutto ist zu groß"_s)) << errors.toStdString();
}

// The file writes a number with 15 significant digits: an amount with more lost its last places
// without a word (10 trillion and more its cents). Such a save is refused with a critical message
// naming the amount whole, and the file stays as it was; 15 digits, or more with zeros at the end, are
// written exactly.
TEST_F(GAEB2000WriteTest, AmountsBeyondFifteenDigitsRefuseTheSave) {
  struct Case {
    double up;              // of 01.0040., quantity 1
    double section_amount;  // an absolute discount of section 01, 0 for none
    const char* written;    // empty: refused
    const char* message;
  };
  const Case cases[] = {
      {1234567890123.45, 0, "[EP]1234567890123,450[end]", nullptr},  // 15 digits at three places
      {80e12, 0, "[EP]80000000000000,000[end]", nullptr},            // one digit, then zeros
      {123456789012345.5, 0, nullptr, "Der Wert EP (123456789012345,500) hat mehr Stellen"},
      {12.5, 123456789012345.5, nullptr, "Der Wert NachlassAbs (123456789012345,50) hat mehr Stellen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.up);
    TBQItem* bq = ReadTender(BidTender());
    ASSERT_NE(bq, nullptr);
    const int64_t bidder = AddBidder(*bq);
    SetUP(*bq, QStringLiteral("01.0040."), bidder, c.up);
    if (c.section_amount != 0) {
      TBQBiddData& section = Bid(*bq, QStringLiteral("01."), bidder);
      section.SetDiscountKind(dkAbsolute);
      section.FDiscount().SetAsFloat(c.section_amount);
      section.Post();
    }
    const QString path = folder_.File(u"amounts.P84"_s);
    {
      QFile old(path);
      ASSERT_TRUE(old.open(QIODevice::WriteOnly));
      old.write("old bid");
    }
    auto dev = Writer(bidder);
    dev->SetOnVerifyError([](TProjectDevice&, TItemErrors&) {});
    const QString p84 = WriteFile(*dev, *bq, u"amounts.P84"_s);
    const QString errors = dev->Errors().Errors();
    if (c.written == nullptr) {
      EXPECT_EQ(p84, u"old bid"_s);
      EXPECT_TRUE(errors.contains(QString::fromUtf8(c.message))) << errors.toStdString();
      EXPECT_TRUE(errors.contains(u"(max. 15); die Datei wurde nicht geschrieben!"_s)) << errors.toStdString();
      continue;
    }
    EXPECT_EQ(dev->Errors().CriticalCount(), 0) << errors.toStdString();
    EXPECT_TRUE(Block(p84, u"010040"_s).contains(QString::fromLatin1(c.written)))
        << Block(p84, u"010040"_s).toStdString();
  }
}

// A tender's breakdown that cannot hold its numbers stopped the bid with a critical error; as the
// tender's own breakdown it gives way to the mask of the numbers, with one warning.
TEST_F(GAEB2000WriteTest, BreakdownOfTheTenderThatMissesItsNumbersGivesWay) {
  TBQItem* bq = ReadTender(BidTender());
  ASSERT_NE(bq, nullptr);
  const int64_t bidder = AddBidder(*bq);
  EnterBid(*bq, bidder);
  auto dev = Writer(bidder);
  dev->SetOZfree(TOZ::Create(u"1PPPP"_s));  // one digit short for the sections "01" and "02"
  dev->OZfreeIsTendered = true;
  const QString p84 = WriteFile(*dev, *bq, u"t.P84"_s);
  EXPECT_EQ(dev->Errors().CriticalCount(), 0);
  EXPECT_TRUE(
      reported_.contains(u"Die OZ-Maske \"1PPPP\" der Ausschreibung passt nicht zu ihrer Nummerierung. "
                         u"Geschrieben wurde die aus der Nummerierung errechnete OZ-Maske \"11PPPP\"."_s))
      << reported_.toStdString();
  EXPECT_TRUE(Block(p84, u"010010"_s).contains(u"[EP]12,500[end]"_s)) << p84.left(3000).toStdString();
  EXPECT_TRUE(p84.contains(u"[Typ]LVStufe[end]"_s));

  dev = Writer(bidder);
  dev->SetOZfree(TOZ::Create(u"1PPPP"_s));
  EXPECT_ANY_THROW(WriteFile(*dev, *bq, u"u.P84"_s));  // a mask the user chose stays binding
  EXPECT_TRUE(reported_.contains(u"Die freie OZ-Maske \"1PPPP\""_s)) << reported_.toStdString();
  EXPECT_FALSE(QFile::exists(folder_.File(u"u.P84"_s)));
}

TEST_F(GAEB2000WriteTest, WriteTestWithOnlyNonCriticalErrorsWritesNothingAndSaysSo) {
  TBQItem* bq = ReadTender(BidTender());
  ASSERT_NE(bq, nullptr);
  reader_->ProjInfo().SetNo(QString());  // a warning, not critical
  auto dev = Writer(AddBidder(*bq));
  dev->WriteTest = true;
  EXPECT_EQ(WriteFile(*dev, *bq, u"test.P84"_s), QString());
  EXPECT_FALSE(QFile::exists(folder_.File(u"test.P84"_s)));
  EXPECT_TRUE(reported_.startsWith(u"Die Datei wurde geschrieben\r\nDas Projekt hat keine Nummer!"_s))
      << reported_.toStdString();
}

TEST_F(GAEB2000WriteTest, ToggleInTenderPhaseIsCriticalAndLeavesTargetAsItWas) {
  TBQItem* bq = ReadTender(BidTender());
  ASSERT_NE(bq, nullptr);
  TBQItem* item = Find(*bq, u"01.0010."_s);
  item->FBaseNo().SetAsInteger(1);
  // Toggles exist in the awarded kinds only, as a tender of phase 86 brings them.
  SetPriceKinds(*item, {ipkBase, ipkToggleBaseAlter}, TBQItem::ckContract);
  const QByteArray old = "#begin[GAEB]\r\n  alter Stand\r\n#end[GAEB]";
  const QString path = folder_.Write(u"out.P83"_s, old);
  auto dev = Writer(0, gkD83);
  dev->SetCalcKind(TBQItem::ckContract);
  dev->SetFileName(path);
  EXPECT_ANY_THROW(dev->WriteBQ(*bq));
  EXPECT_TRUE(reported_.contains(u"zurückstellen oder beauftragen ist mit dieser Schnittstelle nicht möglich!"_s))
      << reported_.toStdString();
  QFile target(path);
  ASSERT_TRUE(target.open(QIODevice::ReadOnly));
  EXPECT_EQ(target.readAll(), old);

  // The same through a stream: the caller's stream gets nothing.
  MemoryStream out;
  auto again = Writer(0, gkD83);
  again->SetCalcKind(TBQItem::ckContract);
  again->SetStream(&out);
  EXPECT_ANY_THROW(again->WriteBQ(*bq));
  EXPECT_TRUE(out.Bytes().isEmpty());
}

TEST_F(GAEB2000WriteTest, VersionsDifferInNamesAndOrder) {
  TBQItem* bq = ReadTender(BidTender());
  ASSERT_NE(bq, nullptr);
  TBQItem* item = Find(*bq, u"01.0010."_s);
  item->FImage().SetAsBytes(testsupport::ReadTestData(u"rtf/pixel.png"_s));
  item->Post();
  TCG* cg = BookFreeCatalogue(*item, u"A1"_s);
  const QString title = cg->FDisplayTitle().AsString();

  struct Case {
    const char* version;
    std::vector<QString> present;
    QString absent;
  };
  const Case cases[] = {
      {"1.2",
       {u"[BezTx]Dachdecker[end]"_s, u"[TextRTF]\r\n"_s,
        u"[Kurztext]Dachfläche decken[end]\r\n            [ExtDat]lv.G83\\1.png|[end]"_s},
       u"[Bez]Dachdecker[end]"_s},
      {"1.1",
       {u"[Bez]Dachdecker[end]"_s,
        u"#begin[KatZuord]\r\n            [ExtDat]|"_s + title + u"[end]\r\n            [KatSchl]A1[end]"_s,
        u"[ExtDat]lv.G83\\1.png|[end]\r\n            [Kurztext]Dachfläche decken[end]"_s},
       u"[TextRTF]"_s},
      {"1.0",
       {u"[KatZuord]|"_s + title + u"|A1[end]"_s, u"[Text]\r\n"_s, u"[VersJahr]1999[end]"_s},
       u"#begin[KatZuord]"_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    auto dev = Writer(0, gkD83);
    dev->SetVersionStr(QString::fromLatin1(c.version));
    dev->SetPropVal(u"OldKatZuord"_s, false);
    dev->WriteLongText = true;
    dev->WriteGraphic = true;
    const QString p83 = WriteFile(*dev, *bq, u"lv.P83"_s);
    EXPECT_TRUE(reported_.isEmpty()) << reported_.toStdString();
    for (const QString& text : c.present) EXPECT_TRUE(p83.contains(text)) << text.toStdString();
    EXPECT_FALSE(p83.contains(c.absent));
    // The picture goes into the folder named after the file, on disk with "/".
    EXPECT_TRUE(QFile::exists(folder_.File(u"lv.G83/1.png"_s)));
    EXPECT_EQ(dev->WrittenFiles(), QStringList{folder_.File(u"lv.G83/1.png"_s)});
  }
}

TEST_F(GAEB2000WriteTest, PhasesWriteTheirOwnEntries) {
  TBQItem* bq = ReadTender(BidTender());
  ASSERT_NE(bq, nullptr);
  SetPriceKinds(*Find(*bq, u"01.0010."_s), {ipkProvisTP});
  for (const char16_t* no : {u"01.0020.", u"01.0030."}) {
    TBQItem* item = Find(*bq, QString::fromUtf16(no));
    item->FAddNo().SetAsInteger(3);
    item->Post();
  }
  bq->BQData()->UPNames()->SetUPNames({u"Lohn"_s});

  {
    SCOPED_TRACE("86: provisional with total, not toggled");
    auto dev = Writer(0, gkD86);
    const QString p86 = WriteFile(*dev, *bq, u"lv.P86"_s);
    EXPECT_TRUE(Block(p86, u"010010"_s).contains(u"[Bedarf]M[end]\r\n          [BedarfAuftr]J[end]"_s))
        << p86.toStdString();
    EXPECT_FALSE(p86.contains(u"AnzEPAnteile"_s));  // one component name
    EXPECT_FALSE(p86.contains(u"NaInfo"_s));
  }
  {
    SCOPED_TRACE("83: the toggle does not exist, provisional only");
    auto dev = Writer(0, gkD83);
    const QString p83 = WriteFile(*dev, *bq, u"lv.P83"_s);
    const QString block = Block(p83, u"010010"_s);
    EXPECT_TRUE(block.contains(u"[Bedarf]M[end]"_s));
    EXPECT_FALSE(block.contains(u"[BedarfAuftr]"_s));
  }
  {
    SCOPED_TRACE("88: each addendum number once");
    auto dev = Writer(0, gkD88);
    const QString p88 = WriteFile(*dev, *bq, u"lv.P88"_s);
    EXPECT_EQ(p88.count(u"#begin[NaInfo]"_s), 2);
    EXPECT_EQ(p88.count(u"[NachtrNr]3[end]"_s), 3);  // two positions and one addendum section
    EXPECT_TRUE(p88.contains(u"[NachtrNr]3[end]\r\n        [NachtrPhase]V[end]\r\n        [NachtrStatus]8[end]"_s));
  }
}

TEST_F(GAEB2000WriteTest, TextAdditionIsWrittenWithoutTrailingEmptyLines) {
  TBQItem* bq = ReadTender(BidTender());
  ASSERT_NE(bq, nullptr);
  TBQItem* pre = bq->FirstChild();
  ASSERT_EQ(pre->Kind(), ikPreRemark);
  // The pre-remark's text as a reader gets it from the tender written; "" when none was written.
  const auto written = [&](const QByteArray& text) {
    pre->FText().SetAsAnsiString(text);
    pre->Post();
    auto dev = Writer(0, gkD83);
    TBQItem* again = WriteAndReadAgain(*dev, *bq, u"zus.P83"_s);
    TBQItem* first = again != nullptr ? again->FirstChild() : nullptr;
    return first != nullptr && first->Kind() == ikPreRemark ? QString::fromLatin1(first->FText().AsAnsiString())
                                                            : QString();
  };

  // Without trailing empty lines the text goes out as the editor writes it, unchanged.
  const QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Erste Zeile\\par {\\b Zweite} Zeile}";
  const QString plain = written(rtf);
  // (A value of several lines reads back with the line end before its "[end]".)
  EXPECT_EQ(plain.trimmed(), QString::fromLatin1(TRTFContainer::CreateEditor(rtf)->Editor().RTF()));
  EXPECT_EQ(TRTFContainer::RTFToText(plain, false), u"Erste Zeile\r\nZweite Zeile"_s);

  // Trailing empty paragraphs, soft line breaks and blank lines: the same bytes as without them.
  const QByteArray body = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Erste Zeile\\par {\\b Zweite} Zeile";
  struct Case {
    const char* what;
    QByteArray text;
  };
  const Case cases[] = {
      {"empty paragraphs", body + "\\par\\par\\par }"},
      {"soft line breaks", body + "\\line\\line\\par }"},
      {"blank lines", body + "\\par   \\par \\tab \\par }"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(written(c.text), plain);
  }
  {
    SCOPED_TRACE("plain text with CR LF");
    const QString from_plain = written("Erste Zeile\r\nZweite Zeile\r\n\r\n\r\n");
    EXPECT_EQ(TRTFContainer::RTFToText(from_plain, false), u"Erste Zeile\r\nZweite Zeile"_s);
  }

  // Only empty lines: nothing without a title; with a caption the title alone.
  EXPECT_EQ(written("{\\rtf1 \\par\\par\\line\\par}"), QString());
  pre->SetCapFull(u"Allgemeines"_s);
  const QString title_only = written("\r\n\r\n\r\n");
  EXPECT_EQ(TRTFContainer::RTFToText(title_only, false), u"Allgemeines"_s);
  EXPECT_TRUE(title_only.contains(u"\\b"_s)) << title_only.toStdString();
  pre->SetCapFull(QString());

  // A picture in the last paragraph is kept while the empty lines after it go.
  const QByteArray png = testsupport::ReadTestData(u"rtf/pixel.png"_s);
  const QString pictured =
      written("{\\rtf1 Plan\\par {\\pict\\pngblip\\picw1\\pich1 " + png.toHex() + "}\\par\\par\\par}");
  EXPECT_TRUE(pictured.contains(u"\\pngblip"_s)) << pictured.toStdString();
  EXPECT_EQ(TRTFContainer::RTFToText(pictured, false), u"Plan\r\n"_s);
}

// What a tender read, written as a tender and read again keeps.
QStringList Snapshot(TBQItem& bq) {
  QStringList out;
  bq.Enum(
      [&](TBQItem* item) {
        TBQCalcData* calc = item->GetCalcData(TBQItem::ckEstimate);
        QString line = u"%1|%2|%3|%4|%5|%6"_s.arg(static_cast<int>(item->Kind()))
                           .arg(item->FNo().AsString(), item->CapFull(), item->FUPUnit().AsString())
                           .arg(TBQItem::GetPriceKindsShortStr(item->GetPriceKinds(TBQItem::ckEstimate)))
                           .arg(TRTFContainer::RTFToText(item->FText().AsAnsiString(), true));
        if (calc != nullptr && !calc->FQuantity().IsNull())
          line += u"|Q "_s + QString::number(calc->FQuantity().AsFloat());
        if (calc != nullptr && !calc->FUPC().IsNull())
          line += u"|EP "_s + QString::number(calc->FUPC().AsCurrency().ToDouble());
        if (item->IsCGAble()) {
          for (const TCGPosEntry& e : item->GetCGs(TBQItem::ckEstimate)->GetCGEntries(TBQItem::ckEstimate)) {
            line += u"|CG "_s + e.CG;
          }
        }
        out << line;
      },
      false);
  return out;
}

TEST_F(GAEB2000WriteTest, TenderWrittenAndReadAgainIsTheSame) {
  TBQItem* bq = ReadTender(BidTender());
  ASSERT_NE(bq, nullptr);
  BookFreeCatalogue(*Find(*bq, u"01.0020."_s), u"A1"_s);
  TBQItem* priced = Find(*bq, u"02.0010."_s);
  priced->GetCalcData(TBQItem::ckEstimate)->FUPC().SetAsCurrency(Currency::FromDouble(3.25));
  SetPriceKinds(*priced, {ipkProvisNoTP});
  auto dev = Writer(0, gkD83);
  dev->WriteLongText = true;
  TBQItem* again = WriteAndReadAgain(*dev, *bq, u"again.P83"_s);
  ASSERT_NE(again, nullptr);
  const QStringList before = Snapshot(*bq);
  EXPECT_EQ(Snapshot(*again), before);
  EXPECT_GT(before.size(), 10);
}

}  // namespace
