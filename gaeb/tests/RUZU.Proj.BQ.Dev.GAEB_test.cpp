/*
 * Tests the format-independent part of the GAEB devices: file filters, recognising a file's phase,
 * item checks, number and unit helpers, and cost group splits. Small formats defined here are
 * registered first, and the base class and the probe functions then work through that registry.
 * The order of registration decides which format a probe asks first. Tests that need a project
 * build it through the fixtures, write short probe files to a temporary folder and read back the
 * errors a device collected.
 */
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB.h"

#include <gtest/gtest.h>

#include "foundation/Exceptions.h"
#include "foundation/Stream.h"
#include "gaeb/tests/EmptyDeviceRegistry.h"
#include "model/RUZU.DB.Project.BQ.CGRef.h"
#include "model/RUZU.DB.Project.CG.h"
#include "model/tests/BQFixture.h"
#include "testsupport/TestSupport.h"

using namespace Qt::StringLiterals;

namespace {

// Stand-ins for the three GAEB formats: a format letter per phase pattern, phases they read, and a
// header probe that answers the phase written in the file as "<letter><phase>" (or raises).
class TestFormat : public TCustomGAEBdevice {
 public:
  class Class : public TCustomGAEBdeviceClass {
   public:
    // The format names the base device's class as its parent, and a filter asked of that parent
    // combines the registered formats.
    Class(const QString& name, QStringList letters, std::vector<TGAEBKind> phases, bool raises)
        : TCustomGAEBdeviceClass(name, &TCustomGAEBdevice::ClassType()),
          letters_(std::move(letters)),
          phases_(std::move(phases)),
          raises_(raises) {}
    std::unique_ptr<TProjectDevice> Create(TProject* owner) const override {
      return std::make_unique<TestFormat>(owner, *this);
    }
    bool Supports(TProjDevKind) const override { return true; }
    bool SupportsGAEB(TGAEBKind kind) const override {
      return std::find(phases_.begin(), phases_.end(), kind) != phases_.end();
    }
    // The first letter alone decides the extension: with letters P and D, phase 83 gives "P83". A
    // phase the format lacks gives an empty text.
    QString Extension(TGAEBKind kind) const override {
      return SupportsGAEB(kind) ? letters_.front() + GAEBKindText(kind) : QString();
    }
    // Builds "caption|pattern;pattern", so letters P and D in phase 84 give "GAEB DA 84 -
    // Dateien|*.P84;*.D84". An unsupported phase returns an empty text without a caption.
    QString Filter(TGAEBKind kind) const override {
      if (!SupportsGAEB(kind)) return {};
      QStringList patterns;
      for (const QString& l : letters_) patterns << u"*."_s + l + GAEBKindText(kind);
      return GAEBFilterCaption(kind) + u'|' + patterns.join(u';');
    }
    const QStringList letters_;
    const std::vector<TGAEBKind> phases_;
    const bool raises_;
  };

  TestFormat(TProject* owner, const Class& cls) : TCustomGAEBdevice(owner, cls), cls_(cls) {}
  QString GetFileName() override { return file_; }
  void SetFileName(const QString& value) override { file_ = value; }
  // A raising format throws before it touches the file. Otherwise the first letter must match: for
  // letters P and D, "P83" yields gkD83, while "D84" gives gkUnknown and is left to the next
  // format.
  TGAEBKind ReadHeader(const QString& file_name) override {
    if (cls_.raises_) throw Exception(u"kaputt"_s);
    MemoryStream stream;
    stream.LoadFromFile(file_name);
    const QString text = QString::fromLatin1(stream.Bytes()).trimmed();
    if (!text.startsWith(cls_.letters_.front())) return gkUnknown;
    return GAEBKindFromText(text.mid(1));
  }

 private:
  // Held by reference, so the format object has to outlive its devices; the tests declare
  // RegisteredFormats before any device.
  const Class& cls_;
  QString file_;
};

const std::vector<TGAEBKind> kAllPhases = {gkD80, gkD81, gkD82, gkD83, gkD84, gkD85, gkD86, gkD87, gkD88, gkD89};

// Registers the three stand-ins for one test, in the order of the program: DA XML, GAEB 2000, GAEB 90.
class RegisteredFormats {
 public:
  explicit RegisteredFormats(bool xml_raises = false)
      : xml_(u"TGAEBXMLDevice"_s, {u"X"_s}, kAllPhases, xml_raises),
        g2000_(u"TGAEB2000Device"_s, {u"P"_s, u"D"_s}, {gkD80, gkD81, gkD82, gkD83, gkD84, gkD85, gkD86, gkD88, gkD89},
               false),
        g90_(u"TGaeb90Device"_s, {u"D"_s}, {gkD81, gkD82, gkD83, gkD84, gkD85, gkD86}, false) {
    // The order matters, since probing stops at the first format that recognises the file.
    for (const auto* cls : {&xml_, &g2000_, &g90_}) cls->Register();
  }
  // The body runs before the members are destroyed, so the formats leave the registry while they
  // still exist.
  ~RegisteredFormats() {
    for (const auto* cls : {&xml_, &g2000_, &g90_}) cls->UnRegister();
  }
  const TestFormat::Class& G2000() const { return g2000_; }

 private:
  EmptyDeviceRegistry empty_;  // first made, last gone
  TestFormat::Class xml_, g2000_, g90_;
};

TEST(GAEBDeviceFilters, CombineThePatternsOfAllFormats) {
  RegisteredFormats formats;
  const TCustomGAEBdeviceClass& base = TCustomGAEBdevice::ClassType();
  // Two formats offer *.D84, yet the pattern appears once, and the patterns are in alphabetical
  // order instead of the order of registration.
  EXPECT_EQ(base.Filter(gkD84), u"GAEB DA 84 - Dateien|*.D84;*.P84;*.X84"_s);
  EXPECT_EQ(base.Filter(gkD87), u"GAEB DA 87 - Dateien|*.X87"_s);
  EXPECT_EQ(base.Filter(gkUnknown), u"Alle Dateien|*.*"_s);
  EXPECT_EQ(base.Extensions(gkD80), u"*.D80;*.P80;*.X80"_s);
  // The filter for tenders joins the patterns of several phases under one caption. Phases 84 and
  // 87 stay out although registered formats support them.
  const QString tender = base.LVReadFilter();
  EXPECT_TRUE(tender.startsWith(u"GAEB- Dateien|*.D80;*.D81;"_s)) << tender.toStdString();
  EXPECT_TRUE(tender.contains(u"*.X89"_s));
  EXPECT_FALSE(tender.contains(u"84"_s));
  EXPECT_FALSE(tender.contains(u"87"_s));
}

TEST(GAEBDeviceFilters, EmptyWithoutFormats) {
  EmptyDeviceRegistry empty;
  EXPECT_EQ(TCustomGAEBdevice::ClassType().Filter(gkD83), QString());
  EXPECT_EQ(TCustomGAEBdevice::ClassType().LVReadFilter(), QString());
}

class GAEBDeviceTest : public BQTest {
 protected:
  // The name is the same for each content, so the extension says nothing about the phase and
  // recognition has to rest on the content.
  QString File(const QByteArray& content) { return folder_.Write(u"tender.dat"_s, content); }

  testsupport::TempFolder folder_;
};

TEST_F(GAEBDeviceTest, ProbeTakesTheFirstFormatThatRecognisesTheFile) {
  RegisteredFormats formats(/*xml_raises=*/true);
  // the first device raises: not recognised; the second finds 83 whatever the extension says
  const GAEBProbeResult found = ProbeGAEBFile(&Project(), File("P83"));
  // "P83" is refused by the raising first format, then matches the letter P of the second, whose
  // remaining "83" becomes gkD83.
  EXPECT_EQ(found.kind, gkD83);
  EXPECT_EQ(found.device, &formats.G2000());
  EXPECT_EQ(ProbeGAEBTender(&Project(), File("P83")).kind, gkD83);

  // a bid offered as tender: the two-line text
  try {
    (void)ProbeGAEBTender(&Project(), File("D84"));
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Die Datei \""_s + folder_.File(u"tender.dat"_s) +
                               u"\" enthält die Datenaustausch Phase 84.\r\nUm die Datei zu verarbeiten muss zuerst "
                               u"die zugehörige GAEB- Datei DA 81, 82, oder 83 geöffnet werden."_s);
  }
  EXPECT_EQ(ProbeGAEBBid(&Project(), File("D84")).kind, gkD84);
  // a bid read back must be one; a file of no format is refused for both
  for (const QByteArray& content : {QByteArray("P83"), QByteArray("nichts")}) {
    // "P83" is a readable tender but no bid, and "nichts" is no format at all; both end in the
    // same message.
    SCOPED_TRACE(content.toStdString());
    try {
      (void)ProbeGAEBBid(&Project(), File(content));
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      EXPECT_TRUE(e.Message().endsWith(u"\" enthält kein bekanntes GAEB- Format."_s));
    }
  }
  // A file that does not exist gives a result without a device instead of an exception.
  EXPECT_EQ(ProbeGAEBFile(&Project(), folder_.File(u"missing"_s)).device, nullptr);
}

TEST_F(GAEBDeviceTest, NumbersAndUnits) {
  // Leading zeros go from each level and each level ends in a dot; a level of zeros alone keeps
  // one, so "00.000" becomes "0.0.".
  EXPECT_EQ(TCustomGAEBdevice::MakeCNo(u"01.002.0010"_s), u"1.2.10."_s);
  EXPECT_EQ(TCustomGAEBdevice::MakeCNo(u"00.000"_s), u"0.0."_s);
  EXPECT_EQ(TCustomGAEBdevice::MakeCNo(u""_s), QString());
  // Empty levels are dropped, so "1..2" has two parts. With true, the leading "LV" and the blanks
  // go as well, and "01" becomes "1".
  EXPECT_EQ(TCustomGAEBdevice::SplittNo(u"1..2"_s, false), (QStringList{u"1"_s, u"2"_s}));
  EXPECT_EQ(TCustomGAEBdevice::SplittNo(u"LV 01. 02"_s, true), (QStringList{u"1"_s, u"2"_s}));
  // Known units are trimmed and shortened, and an unknown one such as "Stunden" comes back
  // unchanged.
  EXPECT_EQ(TCustomGAEBdevice::MapUnit(u" Stück "_s), u"St"_s);
  EXPECT_EQ(TCustomGAEBdevice::MapUnit(u"pauschal"_s), u"Psch"_s);
  EXPECT_EQ(TCustomGAEBdevice::MapUnit(u"Stunden"_s), u"Stunden"_s);
  EXPECT_TRUE(TCustomGAEBdevice::IsNoQuantityUnit(u"--"_s));
  EXPECT_TRUE(TCustomGAEBdevice::IsNoQuantityUnit(u" "_s));
  EXPECT_FALSE(TCustomGAEBdevice::IsNoQuantityUnit(u"m"_s));
  // The factor is the number of minutes in one unit: 60 for an hour, 1/60 for a second. The odd
  // start value 7 shows below that a failed lookup leaves the variable alone.
  double factor = 7;
  EXPECT_TRUE(TCustomGAEBdevice::GetTimeUnitFactor(u"STD."_s, factor));
  EXPECT_EQ(factor, 60);
  EXPECT_TRUE(TCustomGAEBdevice::GetTimeUnitFactor(u"sec"_s, factor));
  EXPECT_DOUBLE_EQ(factor, 1.0 / 60);
  factor = 7;
  EXPECT_FALSE(TCustomGAEBdevice::GetTimeUnitFactor(u"Minuten"_s, factor));
  EXPECT_EQ(factor, 7);
}

TEST_F(GAEBDeviceTest, ItemCheckOfUnitsAndQuantities) {
  RegisteredFormats formats;
  TBQItem* root = NewBQ(u"1"_s);
  struct Case {
    QString unit;
    double quantity;
    QString error;  // empty: passes
  };
  // The length limit applies after mapping: "Stück" has five letters but passes as "St", while
  // "Stunden" stays at seven and exceeds four.
  const Case cases[] = {
      {u"-"_s, 0, {}},
      {u"-"_s, 5, u"Für Einheit \"-\" darf keine Menge vergeben werden!"_s},
      {u"Psch"_s, 2, u"Für Einheit \"Psch\" muss die Menge 1 sein!"_s},
      {u"Psch"_s, 1, {}},
      {u"Stück"_s, 3, {}},  // mapped to "St"
      {u"Stunden"_s, 3, u"Die Einheit (Stunden) ist zu lang. Sie darf max. 4 Zeichen lang sein."_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unit.toStdString());
    TBQItem* item = Child(root, ikPosition, u"0010"_s);
    item->Edit();
    item->FUPUnit().SetAsString(c.unit);
    item->Post();
    // The quantity belongs to the estimate's calculation data, which needs its own Edit and Post
    // apart from those of the item.
    TBQCalcData* data = item->GetCalcData(TBQItem::ckEstimate);
    data->Edit();
    data->FQuantity().SetAsFloat(c.quantity);
    data->Post();
    for (const TGAEBKind phase : {gkD83, gkD84}) {
      // A new device per phase starts with an empty error list, so the counts below belong to this
      // one check.
      TestFormat device(&Project(), formats.G2000());
      device.SetDPKind(phase);
      device.CheckItem(*item);
      if (c.error.isEmpty() || phase == gkD84) {  // the bid checks no quantities
        EXPECT_EQ(device.Errors().FullCount(), 0);
      } else {
        ASSERT_EQ(device.Errors().FullCount(), 1);
        // Comparing the end alone leaves open what the message puts before the reason.
        EXPECT_TRUE(device.Errors().GetItem(0).Error().endsWith(c.error))
            << device.Errors().GetItem(0).Error().toStdString();
        EXPECT_EQ(device.Errors().GetItem(0).Kind(), iekCriticalItemError);
      }
    }
  }
}

// Provides one position of 10 m and one DIN 276 system with the groups 300 and 400, so any other
// number is unknown to it.
class GAEBSplitTest : public GAEBDeviceTest {
 protected:
  GAEBSplitTest() : root_(NewBQ(u"1"_s)) {
    TCGList* cgs = Content().CGs();
    TCG* din = cgs->Add();
    din->SetAssignType(TCG::cgtPriceAblePos);
    din->SetTyp(cgtDIN276);
    din->Post();
    for (const char16_t* no : {u"300", u"400"}) {
      TCGItem* group = din->Items()->Add();
      group->FNo().SetAsString(QString::fromUtf16(no));
      group->Post();
    }
    // The ID is kept because Book has to name the system each share belongs to.
    din_ = din->FID().AsLargeInt();
    item_ = Child(root_, ikPosition, u"0010"_s);
    item_->Edit();
    item_->FUPUnit().SetAsString(u"m"_s);
    item_->Post();
    TBQCalcData* data = item_->GetCalcData(TBQItem::ckEstimate);
    data->Edit();
    data->FQuantity().SetAsFloat(10);
    data->Post();
  }
  // A share of the quantity in one cost group; shares of different size are groups of their own.
  void Book(const char16_t* no, double percent) {
    item_->CGs()->AddEntry(QString::fromUtf16(no), cgtPercent, TInt64(), TBQItem::ckEstimate, nullptr, percent, din_);
  }
  // Registers formats and makes a device anew for each call, so errors do not add up between
  // calls. The texts are copied out because the device ends with the call; the groups stay in
  // groups_ for the test.
  QStringList Errors(TGAEBKind phase) {
    RegisteredFormats formats;
    TestFormat device(&Project(), formats.G2000());
    device.SetDPKind(phase);
    groups_ = device.GetCGs(*item_);
    QStringList errors;
    for (int i = 0; i < device.Errors().FullCount(); ++i) errors << device.Errors().GetItem(i).Error();
    return errors;
  }

  TBQItem* root_;
  TBQItem* item_ = nullptr;
  int64_t din_ = 0;
  std::vector<TCGPosGroup> groups_;
};

TEST_F(GAEBSplitTest, PercentSplitOfOneSystemMustReach100) {
  Book(u"300", 60);
  Book(u"400", 40);
  EXPECT_EQ(Errors(gkD83), QStringList());
  EXPECT_FALSE(groups_.empty());
  // Shares of one system add up: 60 + 40 = 100 passes, and this further 10 makes the 110,00 in the
  // message.
  Book(u"400", 10);
  const QStringList errors = Errors(gkD83);
  // Has to stop the test here, because back() on an empty list is undefined.
  ASSERT_FALSE(errors.isEmpty());
  EXPECT_TRUE(
      errors.back().endsWith(u"Es dürfen maximal 100 Prozent für das Mengensplitting angegeben werden (110,00)."_s))
      << errors.join(u" / "_s).toStdString();
  // the bid writes no cost groups and checks none
  EXPECT_EQ(Errors(gkD84), QStringList());
  EXPECT_TRUE(groups_.empty());
}

TEST_F(GAEBSplitTest, AnUnknownNumberNamesTheSystemAndTheNumber) {
  // The share is a full 100 percent, so the sum is right and the number alone is wrong.
  Book(u"999", 100);
  const QStringList errors = Errors(gkD83);
  ASSERT_FALSE(errors.isEmpty());
  EXPECT_TRUE(errors.join(u" / "_s).contains(u"\"999\" wurde in der Kostensystematik \""_s))
      << errors.join(u" / "_s).toStdString();
}

TEST_F(GAEBDeviceTest, DecimalsOfUnitPricesAreNoted) {
  RegisteredFormats formats;
  TestFormat device(&Project(), formats.G2000());
  // Trailing zeros do not count: "12,500" has one decimal and "0,1250" has three. The device
  // remembers the largest count, which is why the later "3" with none leaves it at 3 until Clear.
  EXPECT_EQ(device.CountUPDecs(u"12,500"_s), 1);
  EXPECT_EQ(device.CountUPDecs(u"0,1250"_s), 3);
  EXPECT_EQ(device.CountUPDecs(u"3"_s), 0);
  EXPECT_EQ(device.FoundedUPDecs(), 3);
  device.Clear();
  EXPECT_EQ(device.FoundedUPDecs(), 0);
  EXPECT_EQ(device.DPhase(), QString());
  device.SetDPKind(gkD87);  // the stand-in of GAEB 2000 has no phase 87
  EXPECT_EQ(device.DPhase(), QString());
  device.SetDPKind(gkD83);
  EXPECT_EQ(device.DPhase(), u"83"_s);
  EXPECT_TRUE(device.GetIsFullWrite() == false);  // 83 without prices
  device.WritePrices = true;
  EXPECT_TRUE(device.GetIsFullWrite());
  EXPECT_TRUE(device.GetIsWritePrices());
}

}  // namespace
