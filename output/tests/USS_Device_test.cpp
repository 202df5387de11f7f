#include "output/USS_Device.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include "foundation/Exceptions.h"
#include "foundation/Utils.FileTools.h"
#include "model/RUZU.DB.Project.BQ.Bidd.h"
#include "model/tests/BQFixture.h"
#include "output/ULvToSpreadSheet.Fields.h"
#include "output/tests/SheetReader.h"
#include "testsupport/TestSupport.h"
#include "text/RUZU.Lib.TextParams.DBD.h"
#include "text/RUZU.Lib.TextParams.Std.h"
#include "text/Utils.RTF.Std.h"

namespace {

using sheet_reader::Cell;
using sheet_reader::Ref;
using sheet_reader::Sheet;

const QString kExcel = QStringLiteral("Excel");
const QString kCalc = QStringLiteral("OpenCalc");

// A project with one BQ, exported into a temporary export folder; the desktop's opener is a program
// that does nothing. Quantities 3 decimals, prices 2, discounts 2 to 3.
class ExportTest : public BQTest {
 protected:
  ExportTest() {
    SetSpreadSheetExportFolder(folder_.Path() + QStringLiteral("/Export"));
    saved_opener_ = ShellOpener();
    SetShellOpener(QStringLiteral("/bin/true"));
    Project().SetLoadedDecs(TProject::dkUP, TDecs(2, 2));
    Project().SetLoadedDecs(TProject::dkTP, TDecs(2, 2));
    Project().SetLoadedDecs(TProject::dkDiscount, TDecs(2, 3));
    root_ = NewBQ(QStringLiteral("1"));
    root_->FCap().SetAsString(QStringLiteral("Rohbau"));
    root_->Post();
  }
  ~ExportTest() override {
    SetSpreadSheetExportFolder(QString());
    SetShellOpener(saved_opener_);
  }

  TBQItem* Section(TBQItem* parent, const char* no) {
    TBQItem* s = Child(parent, ikStruct, QString::fromLatin1(no));
    s->FCap().SetAsString(QStringLiteral("Abschnitt ") + QString::fromLatin1(no));
    s->Post();
    return s;
  }
  static TBQItem* Position(TBQItem* parent, const char* no, double quantity, double up) {
    TBQItem* item = Child(parent, ikPosition, QString::fromLatin1(no));
    item->FCap().SetAsString(QStringLiteral("Position ") + QString::fromLatin1(no));
    item->FUPUnit().SetAsString(QStringLiteral("m2"));
    TBQCalcData* cd = item->GetCalcData(TBQItem::ckEstimate);
    cd->FQuantity().SetAsFloat(quantity);
    cd->FUP().SetAsCurrency(Currency::FromDouble(up));
    item->Post();
    return item;
  }
  static void Discount(TBQItem* item, TDiscountKind kind, double value) {
    TBQCalcData* cd = item->GetCalcData(TBQItem::ckEstimate);
    cd->FDiscountKind().SetAsInteger(kind);
    cd->FDiscount().SetAsFloat(value);
    item->Post();
  }

  // A bidder who takes over every estimate value; the exports write that bidder's data, as the
  // export dialog does.
  void Bid() {
    TBQBidder* bidder = root_->BQData()->Bidders()->Add();
    bidder->Post();
    bidder_id_ = bidder->FID().AsLargeInt();
    const int64_t id = bidder_id_;
    root_->Enum(
        [id](TBQItem* item) {
          if (TBQCalcData* cd = item->GetCalcData(TBQItem::ckEstimate)) item->GetBiddData(id)->Assign(cd);
        },
        true);
  }

  // The device with every field except the price parts, in field order (columns A .. N).
  std::unique_ptr<TSS_Device> MakeDevice(const QString& driver) {
    auto dev = std::make_unique<TSS_Device>(&Project());
    if (bidder_id_ == 0) Bid();
    dev->SetDevCalcKind(TProjectDevice::dckBidder);
    dev->SetBidderID(bidder_id_);
    dev->SetDriverName(driver);
    dev->ProjInfo().SetCur(QStringLiteral("EUR"));
    if (vat_) dev->LVInfo().VAT().SetValue(*vat_);
    for (const TFieldItem& f : DefaultFieldItems({}))
      if (!IsUPPartField(f.Kind) || with_parts_) dev->AddField(f.Kind, f.Caption);
    return dev;
  }
  // Exports the BQ and returns the file written.
  QString Export(const QString& driver) {
    std::unique_ptr<TSS_Device> dev = MakeDevice(driver);
    dev->OnMessage = [this](TProjectDevice&, const QString& m) { messages_ << m; };
    dev->WriteBQ(*root_);
    errors_ = dev->Errors().ErrorCount();
    const QStringList files = QDir(SpreadSheetExportFolder()).entryList(QDir::Files, QDir::Time);
    return files.isEmpty() ? QString() : SpreadSheetExportFolder() + u'/' + files.first();
  }
  Sheet Read(const QString& driver) {
    const QString file = Export(driver);
    return driver == kExcel ? sheet_reader::ReadXlsx(file) : sheet_reader::ReadOds(file);
  }
  // Column of a field when all but the price parts are exported.
  static int Col(TExpFieldKind kind) { return kind < efkEP1 ? kind + 1 : kind > efkEP6 ? kind + 1 - 6 : kind + 1; }
  static QString At(TExpFieldKind kind, int row) { return Ref(Col(kind), row); }

  testsupport::TempFolder folder_;
  QString saved_opener_;
  TBQItem* root_;
  std::optional<double> vat_ = 19.0;
  bool with_parts_ = false;
  int64_t bidder_id_ = 0;
  QStringList messages_;
  int errors_ = 0;
};

// BQ {section {P1, P2}}: header, BQ, section, two positions, section sum, BQ sum, VAT and gross rows,
// in both file formats.
TEST_F(ExportTest, RowsOfABQWithOneSection) {
  TBQItem* s = Section(root_, "01");
  Position(s, "01.0010", 10, 60);
  Position(s, "01.0020", 4, 100);
  Discount(root_, dkPercent, 3);
  for (const QString& driver : {kExcel, kCalc}) {
    SCOPED_TRACE(driver.toStdString());
    QDir(SpreadSheetExportFolder()).removeRecursively();
    const Sheet sheet = Read(driver);
    EXPECT_EQ(sheet.name, QStringLiteral("Tabelle1"));
    EXPECT_EQ(sheet.At(At(efkNr, 1)).text, QStringLiteral("Nr."));
    EXPECT_TRUE(sheet.At(At(efkNr, 1)).bold);
    EXPECT_EQ(sheet.At(At(efkNr, 2)).text, QStringLiteral("1"));
    EXPECT_EQ(sheet.At(At(efkNr, 3)).text, QStringLiteral("01"));
    EXPECT_EQ(sheet.At(At(efkNr, 4)).text, QStringLiteral("01.0010"));
    EXPECT_EQ(sheet.At(At(efkNr, 5)).text, QStringLiteral("01.0020"));
    EXPECT_EQ(sheet.At(At(efkGliederung, 6)).text, QStringLiteral("S. ") + s->FKindStr().AsString());
    EXPECT_EQ(sheet.At(At(efkGliederung, 7)).text, QStringLiteral("S. ") + root_->FKindStr().AsString());
    EXPECT_EQ(sheet.At(At(efkGliederung, 8)).text, QStringLiteral("19,0 % MwSt."));
    EXPECT_EQ(sheet.At(At(efkGliederung, 9)).text, QStringLiteral("Brutto"));
    for (int row : {1, 2, 3, 6, 7, 8, 9}) EXPECT_TRUE(sheet.At(At(efkNr, row)).bold) << row;
    for (int row : {4, 5}) EXPECT_FALSE(sheet.At(At(efkNr, row)).bold) << row;
    EXPECT_EQ(sheet.At(At(efkNr, 10)).kind, Cell::kEmpty);

    // Numbers stay numbers: quantity, unit, prices.
    EXPECT_EQ(sheet.At(At(efkMenge, 4)).kind, Cell::kNumber);
    EXPECT_DOUBLE_EQ(sheet.At(At(efkMenge, 4)).number, 10);
    EXPECT_EQ(sheet.At(At(efkEinheit, 4)).text, QStringLiteral("m2"));
    EXPECT_DOUBLE_EQ(sheet.At(At(efkEP, 4)).number, 60);
    EXPECT_DOUBLE_EQ(sheet.At(At(efkGP, 4)).number, 600);
    EXPECT_DOUBLE_EQ(sheet.At(At(efkGP, 6)).number, 1000);
    // BQ total 1000.00 discounted by 3 %: VAT and gross of both.
    const struct {
      int row;
      double gp, after;
    } sums[] = {{7, 1000, 970}, {8, 190, 184.30}, {9, 1190, 1154.30}};
    for (const auto& r : sums) {
      SCOPED_TRACE(r.row);
      EXPECT_DOUBLE_EQ(sheet.At(At(efkGP, r.row)).number, r.gp);
      EXPECT_DOUBLE_EQ(sheet.At(At(efkGPafterDiscount, r.row)).number, r.after);
      EXPECT_DOUBLE_EQ(sheet.At(At(efkDiscount, r.row)).number, 3);
    }
    EXPECT_FALSE(sheet.HasFormula());
  }
  if (testing::Test::HasFailure()) return;
  // The .xlsx carries the masks as format codes.
  QDir(SpreadSheetExportFolder()).removeRecursively();
  const Sheet xlsx = Read(kExcel);
  EXPECT_EQ(xlsx.At(At(efkEP, 4)).format, QStringLiteral("#,##0.00 \"€\""));
  EXPECT_EQ(xlsx.At(At(efkNr, 4)).format, QStringLiteral("@"));
  EXPECT_EQ(xlsx.At(At(efkDiscount, 7)).format, QStringLiteral("#,##0.00# \"%\""));
}

TEST_F(ExportTest, ItemRowAfterSumRowsFollowsOneEmptyRow) {
  Position(Section(root_, "01"), "01.0010", 1, 1);
  Position(Section(root_, "02"), "02.0010", 1, 1);
  const Sheet sheet = Read(kExcel);
  // 2 BQ, 3 section 01, 4 position, 5 its sum, 6 empty, 7 section 02, 8 position, 9 its sum, then
  // without an empty row 10 to 12 BQ sum, VAT, gross.
  EXPECT_EQ(sheet.At(At(efkNr, 5)).text, QStringLiteral("01"));
  EXPECT_EQ(sheet.At(At(efkNr, 6)).kind, Cell::kEmpty);
  EXPECT_EQ(sheet.At(At(efkNr, 7)).text, QStringLiteral("02"));
  EXPECT_EQ(sheet.At(At(efkNr, 9)).text, QStringLiteral("02"));
  EXPECT_EQ(sheet.At(At(efkNr, 10)).text, QStringLiteral("1"));
  EXPECT_EQ(sheet.At(At(efkGliederung, 12)).text, QStringLiteral("Brutto"));
  EXPECT_EQ(sheet.At(At(efkNr, 13)).kind, Cell::kEmpty);
}

TEST_F(ExportTest, VatRowWithoutRateShowsThePatternEmpty) {
  vat_.reset();
  Position(root_, "0010", 1, 1);
  const Sheet sheet = Read(kCalc);
  EXPECT_EQ(sheet.At(At(efkGliederung, 5)).text, QStringLiteral(" % MwSt."));
  EXPECT_DOUBLE_EQ(sheet.At(At(efkGP, 5)).number, 0);
  EXPECT_DOUBLE_EQ(sheet.At(At(efkGP, 6)).number, 1);
}

// Section 01 at 500 and 600 trillion, each position's total fitting, its own beyond the money range:
// the export wrote its sum and the BQ's, VAT and gross as empty cells, which read as "no price". They
// say "zu groß", as the printouts do; the positions keep their amounts.
TEST_F(ExportTest, ASumBeyondTheMoneyRangeReadsTooLarge) {
  TBQItem* s = Section(root_, "01");
  Position(s, "01.0010", 1, 500e12);
  Position(s, "01.0020", 1, 600e12);
  for (const QString& driver : {kExcel, kCalc}) {
    SCOPED_TRACE(driver.toStdString());
    QDir(SpreadSheetExportFolder()).removeRecursively();
    const Sheet sheet = Read(driver);
    EXPECT_DOUBLE_EQ(sheet.At(At(efkGP, 4)).number, 500e12);
    EXPECT_DOUBLE_EQ(sheet.At(At(efkGP, 5)).number, 600e12);
    // 6 the section's sum, 7 to 9 the BQ's sum, VAT and gross.
    for (int row = 6; row <= 9; ++row) {
      SCOPED_TRACE(row);
      EXPECT_EQ(sheet.At(At(efkGP, row)).text, QStringLiteral("zu groß"));
      EXPECT_EQ(sheet.At(At(efkGPafterDiscount, row)).text, QStringLiteral("zu groß"));
    }
  }
}

// A net of 800 trillion fits the money range, its gross at 19 % does not: the gross was an empty cell,
// as if the bid had none. It says "zu groß"; the net and the VAT keep their amounts.
TEST_F(ExportTest, AGrossBeyondTheMoneyRangeReadsTooLarge) {
  Position(root_, "0010", 1, 800e12);
  const Sheet sheet = Read(kExcel);
  // 4 the BQ's sum, 5 its VAT, 6 its gross.
  EXPECT_DOUBLE_EQ(sheet.At(At(efkGP, 4)).number, 800e12);
  EXPECT_DOUBLE_EQ(sheet.At(At(efkGP, 5)).number, 152e12);
  EXPECT_EQ(sheet.At(At(efkGP, 6)).text, QStringLiteral("zu groß"));
  EXPECT_EQ(sheet.At(At(efkGPafterDiscount, 6)).text, QStringLiteral("zu groß"));
}

TEST_F(ExportTest, MarkupPositionShowsPercentAndTheMarkupClearedPrice) {
  with_parts_ = true;
  Position(root_, "0010", 10, 100);
  TBQItem* markup = Child(root_, ikMarkup, QStringLiteral("0020"));
  markup->SetMarkupKind(TBQItem::mkMarkupAll);
  markup->GetCalcData(TBQItem::ckEstimate)->FQuantity().SetAsFloat(5);
  markup->Post();
  Bid();
  TBQBiddData* bd = markup->GetBiddData(bidder_id_);
  bd->FQuantity().SetAsFloat(5);  // the bidder's markup rate
  bd->Post();
  Currency cleared_amount;
  ASSERT_TRUE(bd->GetUPVal_(ukUPMarkupCleared, cleared_amount));
  const double cleared = cleared_amount.ToDouble();
  EXPECT_DOUBLE_EQ(cleared, 1000);  // the base it charges on

  const Sheet sheet = Read(kExcel);
  const int row = 4;
  EXPECT_EQ(sheet.At(Ref(efkNr + 1, row)).text, QStringLiteral("0020"));
  EXPECT_EQ(sheet.At(Ref(efkEinheit + 1, row)).text, QStringLiteral("%"));
  EXPECT_DOUBLE_EQ(sheet.At(Ref(efkMenge + 1, row)).number, 5);
  EXPECT_DOUBLE_EQ(sheet.At(Ref(efkEP + 1, row)).number, cleared);
  for (int k = efkEP1; k <= efkEP6; ++k) EXPECT_EQ(sheet.At(Ref(k + 1, row)).kind, Cell::kEmpty) << k;
}

TEST_F(ExportTest, AbsoluteDiscountInCurrencyFormatPercentWithoutKindText) {
  TBQItem* absolute = Section(root_, "01");
  Position(absolute, "01.0010", 1, 100);
  Discount(absolute, dkAbsolute, 50);
  TBQItem* percent = Section(root_, "02");
  Position(percent, "02.0010", 1, 100);
  Discount(percent, dkPercent, 3);
  const Sheet sheet = Read(kExcel);
  // 3 section 01 (absolute), 7 section 02 (percent).
  EXPECT_DOUBLE_EQ(sheet.At(At(efkDiscount, 3)).number, 50);
  EXPECT_EQ(sheet.At(At(efkDiscount, 3)).format, QStringLiteral("#,##0.00 \"€\""));
  EXPECT_EQ(sheet.At(At(efkDiscountKind, 3)).text, QStringLiteral("Absolut"));
  EXPECT_EQ(sheet.At(At(efkDiscountKind, 5)).text, QStringLiteral("Absolut"));  // its sum row
  EXPECT_DOUBLE_EQ(sheet.At(At(efkDiscount, 7)).number, 3);
  EXPECT_EQ(sheet.At(At(efkDiscount, 7)).format, QStringLiteral("#,##0.00# \"%\""));
  EXPECT_EQ(sheet.At(At(efkDiscountKind, 7)).kind, Cell::kEmpty);
}

// Discounts as the totals take them. The "Nachlass" cell kept the file's 2,123456 % while every total
// computes with 2,123 % (the project's places), as the cell showed it. An alternative group's total
// after its discount was an empty cell: it is 824,50, as for any section. A surcharge (-5 %) reads as
// it is, with the total it gives.
TEST_F(ExportTest, DiscountsReadAsTheTotalsTakeThem) {
  TBQItem* places = Section(root_, "01");
  Position(places, "01.0010", 1, 1000);
  Discount(places, dkPercent, 2.123456);
  TBQItem* surcharge = Section(root_, "02");
  Position(surcharge, "02.0010", 1, 1000);
  Discount(surcharge, dkPercent, -5);
  TBQItem* group = Section(root_, "03");
  group->FBaseNo().SetAsInteger(1);
  group->FAlterNo().SetAsInteger(1);
  group->Post();
  Position(group, "03.0010", 10, 85);
  Discount(group, dkPercent, 3);
  const Sheet sheet = Read(kExcel);
  // Sections at rows 3, 7 and 11, each with its position and its sum row after it.
  struct Row {
    int row;
    double discount;
    double after;  // the sum row's total after discount
  };
  for (const Row& r : {Row{3, 2.123, 978.77}, Row{7, -5, 1050}, Row{11, 3, 824.5}}) {
    SCOPED_TRACE(r.row);
    EXPECT_DOUBLE_EQ(sheet.At(At(efkDiscount, r.row)).number, r.discount);
    EXPECT_DOUBLE_EQ(sheet.At(At(efkGPafterDiscount, r.row + 2)).number, r.after);
  }
  // The group stays out of the BQ's sum.
  EXPECT_DOUBLE_EQ(sheet.At(At(efkGPafterDiscount, 14)).number, 2028.77);
}

// The "Kommentar" column of a bid showed the tender's note, while the window, the printout and the
// bid file carry the bidder's: it takes the bid's note now, the tender's where the bid has none.
TEST_F(ExportTest, CommentColumnOfABidShowsTheBiddersNote) {
  const auto rtf = [](const char* text) { return QByteArray("{\\rtf1\\ansi ") + text + "\\par}"; };
  TBQItem* both = Position(root_, "0010", 1, 10);
  TBQItem* tender_only = Position(root_, "0020", 1, 10);
  TBQItem* bid_only = Position(root_, "0030", 1, 10);
  for (TBQItem* item : {both, tender_only}) {
    item->FNotice().SetAsAnsiString(rtf("Hinweis des Auftraggebers"));
    item->Post();
  }
  Bid();
  for (TBQItem* item : {both, bid_only}) {
    TBQBiddData* bd = item->GetBiddData(bidder_id_);
    bd->FNotice().SetAsString(QString::fromLatin1(rtf("Notiz des Bieters")));
    bd->Post();
  }
  const Sheet sheet = Read(kExcel);
  EXPECT_EQ(sheet.At(At(efkComment, 3)).text, QStringLiteral("Notiz des Bieters"));
  EXPECT_EQ(sheet.At(At(efkComment, 4)).text, QStringLiteral("Hinweis des Auftraggebers"));
  EXPECT_EQ(sheet.At(At(efkComment, 5)).text, QStringLiteral("Notiz des Bieters"));
}

// Fault mended: tender texts set as cell values must never become formulas or change.
TEST_F(ExportTest, HostileCaptionsStayStringsInBothFormats) {
  const QStringList captions = {
      QStringLiteral("=1+1"), QStringLiteral("+49 30"),         QStringLiteral("-5"),
      QStringLiteral("@a"),   QStringLiteral("  zwei  Blanks"), QStringLiteral("<b>&amp;</b>\x01\x1f")};
  int n = 10;
  QStringList held;  // what the items hold: the model keeps no control characters
  for (const QString& cap : captions) {
    TBQItem* p = Position(root_, QByteArray::number(n += 10).constData(), 1, 1);
    p->FCap().SetAsString(cap);
    p->Post();
    held << p->CapFull();
  }
  EXPECT_EQ(held.mid(0, 5), captions.mid(0, 5));
  root_->FCap().SetAsString(QStringLiteral("../../Tender/=HYPERLINK()"));
  root_->Post();
  for (const QString& driver : {kExcel, kCalc}) {
    SCOPED_TRACE(driver.toStdString());
    const QString file = Export(driver);
    EXPECT_TRUE(file.startsWith(SpreadSheetExportFolder() + QStringLiteral("/_.._Tender_=HYPERLINK()")));
    const Sheet sheet = driver == kExcel ? sheet_reader::ReadXlsx(file) : sheet_reader::ReadOds(file);
    EXPECT_FALSE(sheet.HasFormula());
    for (int i = 0; i < captions.size(); ++i) {
      const Cell cell = sheet.At(At(efkBez, 3 + i));
      EXPECT_EQ(cell.kind, Cell::kString) << i;
      EXPECT_EQ(cell.text, held[i]) << i;
    }
  }
}

TEST_F(ExportTest, FileNamesAreNeverOverwrittenAndTheOdsZipIsWellFormed) {
  Position(root_, "0010", 1, 1);
  const QString first = Export(kCalc);
  const QString second = Export(kCalc);
  EXPECT_EQ(QFileInfo(first).fileName(), QStringLiteral("Rohbau.ods"));
  EXPECT_EQ(QFileInfo(second).fileName(), QStringLiteral("Rohbau (2).ods"));
  QStringList entries;
  bool stored = false;
  const auto mimetype = sheet_reader::ZipEntry(first, "mimetype", &entries, &stored);
  ASSERT_TRUE(mimetype.has_value());
  EXPECT_EQ(*mimetype, "application/vnd.oasis.opendocument.spreadsheet");
  EXPECT_TRUE(stored);
  EXPECT_EQ(entries.value(0), QStringLiteral("mimetype"));
  EXPECT_TRUE(entries.contains(QStringLiteral("META-INF/manifest.xml")));
  // Nothing but the two workbooks: no temporary file is left.
  EXPECT_EQ(QDir(SpreadSheetExportFolder()).entryList(QDir::Files).size(), 2);
}

TEST_F(ExportTest, FailedWriteRaisesOneGermanMessageAndLeavesNoFile) {
  Position(root_, "0010", 1, 1);
  // The export folder's place is taken by a file: nothing can be written there.
  QFile blocker(SpreadSheetExportFolder());
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  for (const QString& driver : {kExcel, kCalc}) {
    try {
      Export(driver);
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Die Datei \""))) << e.Message().toStdString();
      EXPECT_TRUE(e.Message().contains(QStringLiteral("konnte nicht geschrieben werden!")));
    }
  }
  EXPECT_EQ(QDir(folder_.Path()).entryList(QDir::Files | QDir::NoDotAndDotDot).size(), 1);
}

TEST_F(ExportTest, TextOverTheXlsxLimitIsCutWithOneMessage) {
  TBQItem* p = Position(root_, "0010", 1, 1);
  p->FText().SetAsAnsiString(QByteArray(40000, 'x'));
  p->Post();
  const Sheet xlsx = Read(kExcel);
  EXPECT_EQ(xlsx.At(At(efkText, 3)).text.size(), 32767);
  EXPECT_EQ(errors_, 1);
  EXPECT_EQ(messages_.filter(QStringLiteral("0010")).size(), 1);
  // .ods has no such limit.
  QDir(SpreadSheetExportFolder()).removeRecursively();
  const Sheet ods = Read(kCalc);
  EXPECT_EQ(ods.At(At(efkText, 3)).text.size(), 40000);
  EXPECT_EQ(errors_, 0);
}

// Long texts are converted ahead on several threads: each row keeps its own item's text with that
// item's filled gap, with and without text additions, in document order.
TEST_F(ExportTest, LongTextsKeepEachBiddersTextAdditions) {
  constexpr int kPositions = 40;
  for (int n = 0; n < kPositions; ++n) {
    const QByteArray no = QByteArray::number(1000 + n);
    TBQItem* p = Position(root_, no.constData(), 1, 1);
    p->FText().SetAsAnsiString("{\\rtf1\\ansi Position " + no + "\\par Fabrikat: '          '\\par}");
    if (n % 3 != 0) {  // every third position has no text additions
      TStdTextParams params;
      params.Init(RTFToTextA(p->FText().AsAnsiString(), false));
      p->WriteTextParams(&params);
    }
    p->Post();
  }
  Bid();
  int n = 0;
  root_->Enum(
      [&](TBQItem* item) {
        if (item->Kind() != ikPosition) return;
        if (std::unique_ptr<TTextParams> filled = item->CreateTextParams()) {
          filled->SetEntry(0, QStringLiteral("Muster %1").arg(n));
          item->GetBiddData(bidder_id_)->WriteParams(filled.get());
          item->GetBiddData(bidder_id_)->Post();
        }
        ++n;
      },
      true);
  const Sheet xlsx = Read(kExcel);
  for (int i = 0; i < kPositions; ++i) {
    SCOPED_TRACE(i);
    const QString gap = i % 3 != 0 ? QStringLiteral("Muster %1").arg(i) : QStringLiteral("          ");
    EXPECT_EQ(xlsx.At(At(efkText, 3 + i)).text, QStringLiteral("Position %1\nFabrikat: '%2'").arg(1000 + i).arg(gap));
  }
}

// A building-data addition that the bidder typed (the addition editor keeps RTF) stood in the cell
// as its RTF code; its text goes in.
TEST_F(ExportTest, ABuildingDataAdditionInRTFExportsAsItsText) {
  TBQItem* p = Position(root_, "0010", 1, 1);
  p->FText().SetAsAnsiString("{\\rtf1\\ansi Trennwand\\par Fabrikat: ...\\par Ende\\par}");
  TDBDParams params;
  params.SetKatalog(QStringLiteral("STLB-Bau"));
  params.SetYear(2023);
  params.SetMonth(4);
  params.SetLBNr(QStringLiteral("039"));
  TDBDTextInfo place;  // "..." on the second line
  place.Complement = true;
  place.Bidder = true;
  place.ID = 1;
  place.LineBeginSpeech = place.LineBeginCompl = place.LineEndCompl = place.LineEndPost = 2;
  place.ColBeginCompl = 11;
  TDBDIdentifier id;
  id.PropID = -1;
  id.SetExtended(true);
  id.SetTextInfo(place);
  params.AddId(id);
  ASSERT_TRUE(p->WriteTextParams(&params));
  p->Post();
  Bid();
  std::unique_ptr<TTextParams> filled = p->CreateTextParams();
  ASSERT_TRUE(filled);
  ASSERT_TRUE(filled->GetIsBidderEntry(0));
  filled->SetEntry(0, QStringLiteral("{\\rtf1\\ansi\\pard {\\b Knauf} Diamant}"));
  p->GetBiddData(bidder_id_)->WriteParams(filled.get());
  p->GetBiddData(bidder_id_)->Post();
  const Sheet xlsx = Read(kExcel);
  EXPECT_EQ(xlsx.At(At(efkText, 3)).text, QStringLiteral("Trennwand\nFabrikat: Knauf Diamant\nEnde"));
}

// The spreadsheet program itself reads both files to the same values.
TEST_F(ExportTest, OdsAndXlsxConvertToTheSameCsv) {
  const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
  if (soffice.isEmpty()) GTEST_SKIP() << "soffice missing: install the package libreoffice-calc-nogui";
  TBQItem* s = Section(root_, "01");
  Position(s, "01.0010", 12.5, 60.25);
  TBQItem* p = Position(s, "01.0020", 4, 1234.5);
  p->FCap().SetAsString(QStringLiteral("=1+1"));
  p->Post();
  Position(s, "01.0030", 1, 3)->FCap().SetAsString(QStringLiteral("-5"));
  Discount(root_, dkPercent, 3);
  const QString xlsx = Export(kExcel);
  const QString ods = Export(kCalc);
  const QString out = folder_.Path() + QStringLiteral("/csv");
  QProcess process;
  process.setProgram(soffice);
  process.setArguments(
      QStringList{QStringLiteral("-env:UserInstallation=file://") + folder_.Path() + QStringLiteral("/profile"),
                  QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("csv"),
                  QStringLiteral("--outdir"), out, xlsx, ods});
  process.start();
  ASSERT_TRUE(process.waitForFinished(180000)) << "soffice did not finish in time";
  QFile a(out + u'/' + QFileInfo(xlsx).completeBaseName() + QStringLiteral(".csv"));
  QFile b(out + u'/' + QFileInfo(ods).completeBaseName() + QStringLiteral(".csv"));
  ASSERT_TRUE(a.open(QIODevice::ReadOnly)) << a.fileName().toStdString();
  ASSERT_TRUE(b.open(QIODevice::ReadOnly)) << b.fileName().toStdString();
  const QByteArray csv_xlsx = a.readAll();
  const QByteArray csv_ods = b.readAll();
  EXPECT_EQ(csv_ods, csv_xlsx);
  EXPECT_TRUE(csv_ods.contains("=1+1")) << csv_ods.toStdString();
  EXPECT_FALSE(csv_ods.contains(",2,")) << "a caption was computed";
}

}  // namespace
