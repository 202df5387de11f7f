// Every figure of a priced bid is the same wherever the bidder sees it, to the cent: the bid's own
// totals, the sums window, the grid, the long and the short printout, the spreadsheet export, the
// bid file written in the tender's format, and all of them again after the bid is read back. One
// tender per format (testdata/money/), priced alike: half cents in totals, VAT and gross, discounts
// of two and three places, a markup item over discounted positions (a listed one charging an item
// after it, in GAEB 90 a marked one). The expected figures are worked out by hand from the prices.
#include <gtest/gtest.h>

#include <map>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QXmlStreamReader>

#include "app/UGlobals.h"
#include "app/UProject.h"
#include "app/USumDevice.h"
#include "app/tests/FolderSettings.h"
#include "app/widgets/UMain.Grid.h"
#include "app/widgets/UMain.Tree.h"
#include "app/widgets/tests/BidDesk.h"
#include "app/widgets/tests/MainTestApp.h"
#include "foundation/Exceptions.h"
#include "foundation/Stream.h"
#include "foundation/Utils.FileTools.h"
#include "model/RUZU.DB.Project.BQ.Bidd.h"
#include "model/RUZU.DB.Project.BQ.h"
#include "model/RUZU.DB.Project.BQObj.h"
#include "output/Lang.Report.BQ.h"
#include "output/RUZU.Doc.SpreadSheet.h"
#include "output/ULvToSpreadSheet.Fields.h"
#include "output/USS_Device.h"
#include "output/tests/SheetReader.h"
#include "testsupport/TestSupport.h"

using namespace Qt::StringLiterals;

namespace {

// A figure's name and its amount as plain text ("291.50"); a place adds the figures it shows.
using Figures = std::map<QString, QString>;

// "1.234,56 €", "1234.56", "(12,30)" -> "1234.56"; the German notation of the windows and printouts
// or the point of the files (`file`).
QString Plain(QString text, bool file = false) {
  text.remove(QRegularExpression(u"[^0-9,.\\-]"_s));
  if (!file) {
    text.remove(u'.');
    text.replace(u',', u'.');
  }
  return text;
}

struct Case {
  const char* name;
  QString fixture;   // below testdata/
  QString file;      // the tender's name
  double low_price;  // the unit price of 02.0020 that makes the net end in half a euro
  Figures expected;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The prices, as a bidder enters them: 01.0010 10 x 10.05 less 5 % (95.475), 01.0020 2.5 x 13.001
// less 3.125 % typed (a GAEB 2000 bid takes 3.13), the markup 7.5 %, 01.0030 3 x 45.67, the lump sum
// 02.0010 at 12.345, 02.0020 7.5 x the low price; 2.5 % on section 02, 1.5 % on the BQ, 19 % VAT.
class BidFiguresTest : public testing::TestWithParam<Case> {
 protected:
  BidFiguresTest() { tender_ = tmp_.Write(GetParam().file, testsupport::ReadTestData(GetParam().fixture)); }

  static TBQItem* Item(TDProject& proj, const QString& no) {
    TBQItem* found = nullptr;
    proj.BQ()->Enum(
        [&](TBQItem* item) {
          if (found == nullptr && item->FNo().AsString().remove(u'.').trimmed() == QString(no).remove(u'.'))
            found = item;
        },
        true);
    EXPECT_NE(found, nullptr) << no.toStdString();
    return found;
  }
  static TBQBiddData& Bid(TDProject& proj, const QString& no) {
    return *Item(proj, no)->GetBiddData(proj.BidderID().Value());
  }

  void Price(TDProject& proj) {
    TBQTreeModel tree;
    tree.Build(proj.Project());
    TItemGridModel grid(proj, tree);
    grid.Build();
    // Typed into the grid as the bidder types them: the discounts are taken on the bid's places.
    const auto type = [&](const QString& no, int column, const QString& text) {
      ASSERT_TRUE(grid.PostEdit(grid.GetItemRow(Item(proj, no)), column, text)) << no.toStdString();
    };
    type(u"01.0010"_s, igcUP, u"10,05"_s);
    type(u"01.0010"_s, igcDiscount, u"5"_s);
    type(u"01.0020"_s, igcUP, u"13,001"_s);
    type(u"01.0020"_s, igcDiscount, u"3,125"_s);
    type(u"01.9000"_s, igcQuantity, u"7,5"_s);
    type(u"01.0030"_s, igcUP, u"45,67"_s);
    type(u"02.0010"_s, igcUP, u"12,345"_s);
    type(u"02.0020"_s, igcUP, QString::number(GetParam().low_price).replace(u'.', u','));
    type(u"02"_s, igcDiscount, u"2,5"_s);
    TBQBiddData& bq = *proj.BQ()->GetBiddData(proj.BidderID().Value());
    bq.FDiscount().SetAsFloat(1.5);
    bq.Post();
    proj.SetVAT(19);
    TProjAddress& an = proj.ProjHeader().AN();
    an.SetName1(u"Bau GmbH"_s);
    an.SetPLZ(u"10115"_s);
    an.SetOrt(u"Berlin"_s);
  }

  // The bid's own totals.
  static Figures Model(TDProject& proj) {
    const auto amount = [](const TOPField& field) {
      return QString::number(static_cast<double>(field.AsCurrency().Raw()) / 10000, 'f', 2);
    };
    TBQBiddData& bq = *proj.BQ()->GetBiddData(proj.BidderID().Value());
    return {{u"net"_s, amount(bq.FTotalSumDiscounted())},
            {u"base"_s, amount(Bid(proj, u"01.9000"_s).FUP())},
            {u"markup"_s, amount(Bid(proj, u"01.9000"_s).FTPDiscounted())},
            {u"01"_s, amount(Bid(proj, u"01"_s).FTotalSumDiscounted())},
            {u"02"_s, amount(Bid(proj, u"02"_s).FTotalSumDiscounted())}};
  }

  static Figures SumsWindow(TDProject& proj) {
    Figures figures;
    for (const TSumRow& row : TSumDevice::Collect(*proj.Project(), proj.ProjHeader(), proj.BidderID())) {
      if (row.Caption == LangReportLV::sCAP_SumAfterDiscount()) figures[u"net"_s] = Plain(row.Amount);
      if (row.Caption.startsWith(u"MwSt."_s)) figures[u"vat"_s] = Plain(row.Amount);
      if (row.Caption == LangReportLV::sCAP_Gross()) figures[u"gross"_s] = Plain(row.Amount);
    }
    return figures;
  }

  static Figures Grid(TDProject& proj) {
    TBQTreeModel tree;
    tree.Build(proj.Project());
    TItemGridModel grid(proj, tree);
    grid.Build();
    Figures figures;
    for (int row = 0; row < static_cast<int>(grid.Items().size()); ++row) {
      const TItemRec& rec = grid.Items()[static_cast<size_t>(row)];
      const QString shown = Plain(grid.CellText(row, igcAfterDiscount));
      const QString no = rec.Item->FNo().AsString().remove(u'.');
      if (rec.Kind == iekVAT) figures[u"vat"_s] = shown;
      if (rec.Kind == iekGross) figures[u"gross"_s] = shown;
      if (rec.Kind == iekSum) figures[rec.Item->IsBQ() ? u"net"_s : no] = shown;
      if (rec.Kind == iekItem && rec.Item->IsMarkupPos()) {
        figures[u"base"_s] = Plain(grid.CellText(row, igcUP));
        figures[u"markup"_s] = shown;
      }
    }
    return figures;
  }

  static Figures Printout(TDProject& proj, bool short_list) {
    MemoryStream stream;
    proj.Print(QString(), &stream, short_list ? TDProject::TPrintOpts{TDProject::poShort} : TDProject::TPrintOpts{});
    const QString rtf = QString::fromLatin1(stream.Bytes());
    const auto find = [&](const QString& pattern) {
      const QRegularExpressionMatch match = QRegularExpression(pattern).match(rtf);
      return match.hasMatch() ? Plain(match.captured(1)) : u"<none>"_s;
    };
    const QString amount = u"\\s*\\\\tab\\s*([-0-9.,]+)"_s;
    // The net line may carry the BQ's discount in small print before its amount.
    return {{u"net"_s, find(u"Gesamt netto[^\\r\\n]*"_s + amount)},
            {u"vat"_s, find(u"MwSt\\."_s + amount)},
            {u"gross"_s, find(u"Gesamt brutto"_s + amount)}};
  }

  Figures Export(TDProject& proj) {
    TSS_Device device(proj.Project());
    device.Assign(&proj.ProjHeader());
    device.SetBidderID(proj.BidderID());
    device.SetDriverName(u"Excel"_s);
    for (const TFieldItem& f : DefaultFieldItems({}))
      if (!IsUPPartField(f.Kind)) device.AddField(f.Kind, f.Caption);
    device.SetDevCalcKind(TProjectDevice::dckBidder);
    try {
      device.WriteBQ(*proj.BQ());
    } catch (const Exception&) {
      // The workbook is written; this machine may have no program to show it.
    }
    EXPECT_FALSE(device.ExportedFiles().empty());
    if (device.ExportedFiles().empty()) return {};
    const sheet_reader::Sheet sheet = sheet_reader::ReadXlsx(device.ExportedFiles().back().path);
    // Columns in field order, without the columns of unit-price components (a BQ without names).
    const auto col = [](TExpFieldKind kind) { return kind < efkEP1 ? kind + 1 : kind + 1 - (efkEP6 - efkEP1 + 1); };
    int rows = 0;
    for (const auto& [ref, cell] : sheet.cells)
      rows = std::max(rows, ref.mid(ref.indexOf(QRegularExpression(u"\\d"_s))).toInt());
    Figures figures;
    QString last_sum;
    for (int row = 1; row <= rows; ++row) {
      const QString kind = sheet.At(sheet_reader::Ref(col(efkGliederung), row)).text;
      const QString no = sheet.At(sheet_reader::Ref(col(efkNr), row)).text.remove(u'.');
      const auto number = [&](TExpFieldKind kind) {
        const sheet_reader::Cell cell = sheet.At(sheet_reader::Ref(col(kind), row));
        return cell.kind == sheet_reader::Cell::kNumber ? QString::number(cell.number, 'f', 2) : u"<none>"_s;
      };
      // The BQ's sum row stands right before its VAT row.
      if (kind.startsWith(u"S. "_s)) {
        last_sum = number(efkGPafterDiscount);
        figures[no] = last_sum;
      }
      if (kind.contains(u"MwSt."_s)) {
        figures[u"net"_s] = last_sum;
        figures[u"vat"_s] = number(efkGPafterDiscount);
      }
      if (kind == u"Brutto"_s) figures[u"gross"_s] = number(efkGPafterDiscount);
      if (no == u"019000"_s && !kind.startsWith(u"S. "_s)) {
        figures[u"base"_s] = number(efkEP);
        figures[u"markup"_s] = number(efkGPafterDiscount);
      }
    }
    return figures;
  }

  // The figures the written bid carries.
  static Figures BidFile(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    const QByteArray bytes = file.readAll();
    Figures figures;
    if (path.endsWith(u"X84"_s)) {
      QXmlStreamReader xml(bytes);
      QStringList path_of;
      QString section;
      while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
          path_of << xml.name().toString();
          if (xml.name() == u"BoQCtgy"_s) section = xml.attributes().value(u"RNoPart"_s).toString();
          continue;
        }
        if (xml.isEndElement()) {
          if (xml.name() == u"BoQCtgy"_s) section.clear();
          path_of.removeLast();
          continue;
        }
        if (!xml.isCharacters() || path_of.size() < 2) continue;
        const QString name = path_of.last(), parent = path_of[path_of.size() - 2];
        const QString text = xml.text().toString().trimmed();
        if (parent == u"Totals"_s && path_of.contains(u"BoQInfo"_s)) {
          if (name == u"TotAfterDisc"_s) figures[u"net"_s] = text;
          if (name == u"TotalGross"_s) figures[u"gross"_s] = text;
        } else if (parent == u"Totals"_s && !section.isEmpty()) {
          if (name == u"TotAfterDisc"_s || (name == u"Total"_s && !figures.count(section))) figures[section] = text;
        } else if (parent == u"MarkupItem"_s) {
          if (name == u"ITMarkup"_s) figures[u"base"_s] = text;
          if (name == u"IT"_s) figures[u"markup"_s] = text;
        }
      }
    } else if (path.endsWith(u"P84"_s)) {
      QStringList sections;
      QString oz;
      for (const QByteArray& raw : bytes.split('\n')) {
        const QString line = QString::fromLatin1(raw).trimmed();
        static const QRegularExpression kBegin(u"^#begin\\[(\\w+)\\]"_s), kEnd(u"^#end\\["_s),
            kValue(u"^\\[(\\w+)\\](.*)\\[end\\]"_s);
        if (const QRegularExpressionMatch m = kBegin.match(line); m.hasMatch()) {
          sections << m.captured(1);
          oz.clear();
        } else if (kEnd.match(line).hasMatch()) {
          if (!sections.isEmpty()) sections.removeLast();
        } else if (const QRegularExpressionMatch v = kValue.match(line); v.hasMatch()) {
          const QString key = v.captured(1), value = Plain(v.captured(2));
          const QString at = sections.isEmpty() ? QString() : sections.last();
          if (key == u"OZ"_s) oz = v.captured(2);
          if (at == u"LVInfo"_s && key == u"SummeNachNL"_s) figures[u"net"_s] = value;
          if (at == u"LVInfo"_s && key == u"SummeBrutto"_s) figures[u"gross"_s] = value;
          if (at == u"LVBereich"_s && (key == u"SummeNachNL"_s || (key == u"Summe"_s && !figures.count(oz))))
            figures[oz] = value;
          if (at == u"ZuschlPosition"_s && key == u"GBZuschl"_s) figures[u"base"_s] = value;
          if (at == u"ZuschlPosition"_s && key == u"GB"_s) figures[u"markup"_s] = value;
        }
      }
    } else {
      // GAEB 90: the end record's gross (columns 26-37, 10.2), the markup amount of the markup item's
      // record 23 (columns 62-74, signed 10.2).
      const auto amount = [](const QByteArray& field) {
        const QByteArray digits = field.trimmed();
        return QString::fromLatin1(digits.left(digits.size() - 2) + '.' + digits.right(2)).remove(u' ');
      };
      for (const QByteArray& line : bytes.split('\n')) {
        if (line.startsWith("99"))
          figures[u"gross"_s] = amount(line.mid(25, 12)).remove(QRegularExpression(u"^0+(?=\\d)"_s));
        if (line.startsWith("23019000"))
          figures[u"base"_s] = amount(line.mid(61, 13)).remove(QRegularExpression(u"^0+(?=\\d)"_s));
      }
    }
    return figures;
  }

  // Each figure a place shows equals the expected one.
  static void ExpectShown(const char* place, const Figures& shown, const Figures& expected) {
    SCOPED_TRACE(place);
    for (const auto& [name, amount] : shown) {
      const auto it = expected.find(name);
      if (it == expected.end()) continue;
      EXPECT_EQ(amount, it->second) << name.toStdString();
    }
  }
  void ExpectEverywhere(TDProject& proj, const char* when) {
    SCOPED_TRACE(when);
    const Figures& expected = GetParam().expected;
    const Figures model = Model(proj);
    EXPECT_EQ(model.size(), 5u);
    ExpectShown("bid", model, expected);
    const Figures sums = SumsWindow(proj);
    EXPECT_EQ(sums.size(), 3u);
    ExpectShown("sums window", sums, expected);
    const Figures grid = Grid(proj);
    EXPECT_EQ(grid.size(), 7u);
    ExpectShown("grid", grid, expected);
    ExpectShown("long printout", Printout(proj, false), expected);
    ExpectShown("short printout", Printout(proj, true), expected);
    const Figures sheet = Export(proj);
    EXPECT_GE(sheet.size(), 6u);
    ExpectShown("export", sheet, expected);
  }

  testsupport::TempFolder tmp_;
  apptest::BidDesk desk_{tmp_};
  QString tender_;
};

TEST_P(BidFiguresTest, EveryPlaceShowsTheSameFigures) {
  QString bid;
  {
    TDProject proj;
    proj.Load(tender_);
    Price(proj);
    ExpectEverywhere(proj, "priced");
    bid = tmp_.File(u"bid"_s) + proj.Save84Name().mid(proj.Save84Name().lastIndexOf(u'.'));
    ASSERT_TRUE(proj.Save84As(bid));
    const Figures file = BidFile(bid);
    EXPECT_GE(file.size(), GetParam().file.endsWith(u"d83"_s) ? 2u : 6u);
    ExpectShown("bid file", file, GetParam().expected);
  }
  TDProject back;
  back.Load(tender_);
  back.Load84(bid);
  ExpectEverywhere(back, "read back");
}

// net 291.50 (VAT 55.385), base 95.48 + 137.01, section 02 14.90 less 2.5 % = 14.5275.
const Figures kListed = {{u"net"_s, u"291.50"_s},  {u"vat"_s, u"55.39"_s},    {u"gross"_s, u"346.89"_s},
                         {u"base"_s, u"232.49"_s}, {u"markup"_s, u"17.44"_s}, {u"01"_s, u"281.41"_s},
                         {u"02"_s, u"14.53"_s}};

INSTANTIATE_TEST_SUITE_P(Formats, BidFiguresTest,
                         testing::Values(Case{"DA XML", u"money/money-3.3.X83"_s, u"m.X83"_s, 0.34, kListed},
                                         Case{"GAEB 2000", u"money/money.P83"_s, u"m.P83"_s, 0.34, kListed},
                                         // A marked markup on 01.0010 and 01.0020: base 95.48 + 31.48.
                                         Case{"GAEB 90",
                                              u"money/money.d83"_s,
                                              u"m.d83"_s,
                                              0.45,
                                              {{u"net"_s, u"284.50"_s},
                                               {u"vat"_s, u"54.06"_s},
                                               {u"gross"_s, u"338.56"_s},
                                               {u"base"_s, u"126.96"_s},
                                               {u"markup"_s, u"9.52"_s},
                                               {u"01"_s, u"273.49"_s},
                                               {u"02"_s, u"15.34"_s}}}),
                         [](const testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name) == "DA XML"      ? std::string("DaXml")
                                  : std::string(info.param.name) == "GAEB 2000" ? std::string("Gaeb2000")
                                                                                : std::string("Gaeb90");
                         });

}  // namespace
