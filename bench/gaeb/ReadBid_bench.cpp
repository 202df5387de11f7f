// Reading the program's own bid back into the tender it answers, in each of the three formats: a
// tender of many positions side by side in a section (9 sections of 5,900, one of 50,000) and one of
// many sections side by side (5,000 of 9 positions), each position with a quantity and its bid with a
// unit price. What the user waits for after choosing the bid file; the tender is read again, outside
// the timing, before every read-back, so that each takes the tender as it was opened.
#include <malloc.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include "gaeb/Initialize.h"
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB.XML.h"
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB._2000.h"
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB._90.h"
#include "model/RUZU.DB.Project.BQ.Bidd.h"
#include "model/RUZU.DB.Project.BQ.h"
#include "model/RUZU.DB.Project.h"
#include "persistence/Initialize.h"

namespace {

struct Started {
  Started() {
    persistence::initialize();
    gaeb::initialize();
  }
  ~Started() { gaeb::finalize(); }
};

// The shape of a tender: `sections` sections side by side, each of `positions` positions.
struct Shape {
  int sections;
  int positions;
  [[nodiscard]] int SectionDigits() const { return std::max(3, int(QByteArray::number(sections).size())); }
  [[nodiscard]] int PositionDigits() const { return std::max(2, int(QByteArray::number(positions).size())); }
  [[nodiscard]] QByteArray SectionNo(int s) const { return QByteArray::number(s).rightJustified(SectionDigits(), '0'); }
  [[nodiscard]] QByteArray PositionNo(int p) const {
    return QByteArray::number(p).rightJustified(PositionDigits(), '0');
  }
  [[nodiscard]] int64_t Items() const { return int64_t{sections} * (positions + 1); }
};

// Fill so that the tender has the size in which a tender of its items opens.
int64_t PaddingFor(int64_t items, qsizetype bytes) {
  return std::max<int64_t>((items - kFreeBQItems + 1) * kFileBytesPerBQItem - bytes, 0);
}

QByteArray XmlTender(const Shape& shape) {
  QByteArray out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GAEB xmlns=\"http://www.gaeb.de/GAEB_DA_XML/DA83/3.3\">"
      "<GAEBInfo><Version>3.3</Version><VersDate>2021-05</VersDate></GAEBInfo><PrjInfo><NamePrj>P</NamePrj>"
      "<LblPrj>P</LblPrj><Cur>EUR</Cur><CurLbl>Euro</CurLbl></PrjInfo><Award><DP>83</DP><BoQ ID=\"Q\"><BoQInfo>"
      "<Name>LV</Name><BoQBkdn><Type>BoQLevel</Type><Length>" +
      QByteArray::number(shape.SectionDigits()) +
      "</Length><Num>Yes</Num></BoQBkdn><BoQBkdn><Type>Item</Type><Length>" +
      QByteArray::number(shape.PositionDigits()) + "</Length><Num>Yes</Num></BoQBkdn></BoQInfo><BoQBody>\n";
  int id = 0;
  for (int s = 1; s <= shape.sections; ++s) {
    out += "<BoQCtgy ID=\"S" + QByteArray::number(id++) + "\" RNoPart=\"" + shape.SectionNo(s) +
           "\"><LblTx><p><span>Titel</span></p></LblTx><BoQBody><Itemlist>\n";
    for (int p = 1; p <= shape.positions; ++p)
      out += "<Item ID=\"P" + QByteArray::number(id++) + "\" RNoPart=\"" + shape.PositionNo(p) +
             "\"><Qty>12.500</Qty><QU>m2</QU><Description><CompleteText><OutlineText><OutlTxt><TextOutlTxt><p>"
             "<span>Mauerwerk</span></p></TextOutlTxt></OutlTxt></OutlineText></CompleteText></Description>"
             "</Item>\n";
    out += "</Itemlist></BoQBody></BoQCtgy>\n";
  }
  out += "</BoQBody></BoQ></Award>";
  out += "<!--" + QByteArray(PaddingFor(shape.Items(), out.size()), 'x') + "-->";
  return out + "</GAEB>\n";
}

QByteArray Da2Tender(const Shape& shape) {
  QByteArray out =
      "#begin[GAEB]\r\n  #begin[GAEBInfo]\r\n    [Version]1.1[end]\r\n  #end[GAEBInfo]\r\n"
      "  #begin[PrjInfo]\r\n    [Name]P[end]\r\n    [Wae]EUR[end]\r\n    [WaeBez]Euro[end]\r\n  #end[PrjInfo]\r\n"
      "  #begin[Vergabe]\r\n    [DP]83[end]\r\n    #begin[LV]\r\n      #begin[LVInfo]\r\n        [Name]LV[end]\r\n"
      "        #begin[LVGlied]\r\n          [Typ]LVStufe[end]\r\n          [Laenge]" +
      QByteArray::number(shape.SectionDigits()) +
      "[end]\r\n        #end[LVGlied]\r\n        #begin[LVGlied]\r\n          [Typ]Position[end]\r\n"
      "          [Laenge]" +
      QByteArray::number(shape.PositionDigits()) + "[end]\r\n        #end[LVGlied]\r\n      #end[LVInfo]\r\n";
  for (int s = 1; s <= shape.sections; ++s) {
    out += "      #begin[LVBereich]\r\n        [OZ]" + shape.SectionNo(s) + "[end]\r\n        [Bez]Titel[end]\r\n";
    for (int p = 1; p <= shape.positions; ++p)
      out += "        #begin[Position]\r\n          [OZ]" + shape.SectionNo(s) + shape.PositionNo(p) +
             "[end]\r\n          [Menge]12,500[end]\r\n          [ME]m2[end]\r\n          #begin[Beschreibung]\r\n"
             "            [Kurztext]Mauerwerk[end]\r\n          #end[Beschreibung]\r\n        #end[Position]\r\n";
    out += "      #end[LVBereich]\r\n";
  }
  const int64_t padding = PaddingFor(shape.Items(), out.size());
  out += ("##" + QByteArray(1000, 'x') + "\r\n").repeated(int(padding / 1000) + 1);
  return out + "    #end[LV]\r\n  #end[Vergabe]\r\n#end[GAEB]\r\n";
}

QByteArray Gaeb90Tender(const Shape& shape) {
  QByteArray out;
  int line = 0;
  const auto record = [&out, &line](const QByteArray& body) {
    out += body.leftJustified(74, ' ', true) + QByteArray::number(++line % 1000000).rightJustified(6, '0') + "\r\n";
  };
  const QByteArray mask = QByteArray(shape.SectionDigits(), '1') + QByteArray(shape.PositionDigits(), 'P');
  record("00        83LLV" + QByteArray(47, ' ') + mask.leftJustified(9, ' ') + "90");
  record("01P" + QByteArray(37, ' ') + "01.03.27");
  record("02P");
  record("08EUR   Euro");
  for (int s = 1; s <= shape.sections; ++s) {
    record("11" + shape.SectionNo(s).leftJustified(9, ' ') + "N    Titel");
    record("12Titel");
    for (int p = 1; p <= shape.positions; ++p) {
      record("21" + (shape.SectionNo(s) + shape.PositionNo(p)).leftJustified(9, ' ') + "NNN         00000012500m2");
      record("25Mauerwerk");
    }
    record("31" + shape.SectionNo(s));
  }
  record("99");  // a record of each item's two gives the size the tender needs
  return out;
}

template <class Device>
std::unique_ptr<TCustomGAEBdevice> Make(TProject* project) {
  auto device = std::make_unique<Device>(project);
  device->SetOnVerifyError([](TProjectDevice&, TItemErrors&) {});
  return device;
}

struct Format {
  QByteArray (*tender)(const Shape&);
  const char* tender_file;
  const char* bid_file;
  std::unique_ptr<TCustomGAEBdevice> (*make)(TProject*);
};
const Format kFormats[] = {
    {XmlTender, "tender.X83", "bid.X84", Make<TGAEBXMLDevice>},
    {Da2Tender, "tender.P83", "bid.P84", Make<TGAEB2000Device>},
    {Gaeb90Tender, "tender.D83", "bid.D84", Make<TGaeb90Device>},
};

// The heap in use.
size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// A tender read into a project of its own, with its reader.
struct OpenTender {
  OpenTender(const Format& format, const QString& file) {
    project = TProjectDevice::CreateProject(QString(), nullptr);
    reader = format.make(project.get());
    reader->SetFileName(file);
    root = reader->ReadBQ();
    if (root != nullptr && reader->Errors().CriticalCount() > 0) root = nullptr;
  }
  ~OpenTender() {
    reader.reset();
    project.reset();
  }
  TOPPtr<TProject> project;
  std::unique_ptr<TCustomGAEBdevice> reader;
  TBQItem* root = nullptr;
};

// The bid of the tender in `file`, as the program writes it: every position at a unit price of its
// own. False when the tender did not open or the bid was not written.
bool WriteOwnBid(const Format& format, const QString& file, const QString& bid) {
  OpenTender tender(format, file);
  if (tender.root == nullptr) return false;
  TBQBidder* own = tender.root->BQData()->Bidders()->Add();
  own->Post();
  const int64_t bidder = own->FID().AsLargeInt();
  TBQBiddData::AssignAll(*tender.root, TBQItem::ckEstimate, bidder);
  int n = 0;
  for (TBQItem* section = tender.root->FirstChild(); section != nullptr; section = section->NextSibling()) {
    for (TBQItem* item = section->FirstChild(); item != nullptr; item = item->NextSibling()) {
      if (item->Kind() != ikPosition) continue;
      TBQBiddData* values = item->GetBiddData(bidder);
      values->FUP().SetAsCurrency(Currency::FromRaw(int64_t{10000} * (10 + ++n % 90)));
      values->Post();
    }
  }
  std::unique_ptr<TCustomGAEBdevice> writer = format.make(tender.project.get());
  TCustomGAEBdevice& reader = *tender.reader;
  writer->SetDPKind(gkD84);
  writer->SetVersionStr(reader.GetVersionStr());
  writer->WritePrices = true;
  writer->WriteLongText = false;
  if (reader.OZ().TotalSize() > 0) writer->SetOZfree(reader.OZ());
  writer->OZfreeIsTendered = true;
  writer->WriteFullAddress = true;
  writer->Assign(&reader);
  writer->AN().SetName1(QStringLiteral("Bieter GmbH"));
  writer->SetDevCalcKind(TProjectDevice::dckBidder);
  writer->SetBidderID(TInt64(bidder));
  writer->CheckOZNoPartsHierachy = false;
  writer->SetFileName(bid);
  writer->WriteBQ(*tender.root);
  return writer->Errors().CriticalCount() == 0 && QFile::exists(bid);
}

// One read-back of `bid` into `tender`, as the controller reads it; the positions taken, -1 when the
// bid was not read whole and clean.
int64_t ReadBack(const Format& format, OpenTender& tender, const QString& bid,
                 const TProjectDevice::TItemReadedEvent& on_item = {}) {
  std::unique_ptr<TCustomGAEBdevice> device = format.make(tender.project.get());
  device->SetDPKind(gkD84);
  device->SetDevCalcKind(TProjectDevice::dckBidder);
  device->SetFileName(bid);
  device->OnItemReaded = on_item;
  device->ReadBQ(*tender.root);
  if (device->Errors().CriticalCount() > 0 || device->ReadErrors().Count() > 0) return -1;
  return device->ReadErrors().ReadCount(ikPosition);
}

// Arguments: the format (0 DA XML, 1 GAEB 2000, 2 GAEB 90), sections, positions per section.
void BM_ReadOwnBidBack(benchmark::State& state) {
  static Started started;
  const Format& format = kFormats[state.range(0)];
  const Shape shape{static_cast<int>(state.range(1)), static_cast<int>(state.range(2))};
  const int64_t positions = int64_t{shape.sections} * shape.positions;
  QTemporaryDir dir;
  const QString tender_file = dir.filePath(QString::fromLatin1(format.tender_file));
  const QString bid_file = dir.filePath(QString::fromLatin1(format.bid_file));
  {
    QFile out(tender_file);
    if (!out.open(QIODevice::WriteOnly) || out.write(format.tender(shape)) < 0) {
      state.SkipWithError("the tender is not written");
      return;
    }
  }
  if (!WriteOwnBid(format, tender_file, bid_file)) {
    state.SkipWithError("the bid is not written");
    return;
  }
  // Checked once before timing: the whole bid reads back clean; and the peak heap growth of one
  // read-back, sampled as the items come in where the reader reports them (DA XML), else at the end.
  size_t peak = 0;
  size_t before = 0;
  {
    OpenTender tender(format, tender_file);
    before = HeapInUse();
    peak = before;
    int seen = 0;
    const int64_t taken =
        tender.root == nullptr ? -1 : ReadBack(format, tender, bid_file, [&](TProjectDevice&, TBQItem&) {
          if (++seen % 64 == 0) peak = std::max(peak, HeapInUse());
        });
    peak = std::max(peak, HeapInUse());
    if (taken != positions) {
      state.SkipWithError("the bid does not read back whole");
      return;
    }
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto tender = std::make_unique<OpenTender>(format, tender_file);
    state.ResumeTiming();
    benchmark::DoNotOptimize(ReadBack(format, *tender, bid_file));
    state.PauseTiming();
    tender.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * positions);
  state.counters["bytes_per_item"] = double(peak - before) / double(positions);
}
BENCHMARK(BM_ReadOwnBidBack)
    ->ArgNames({"format", "sections", "positions"})
    ->ArgsProduct({{0, 1, 2}, {9}, {5900}})
    ->ArgsProduct({{0, 1, 2}, {1}, {50000}})
    ->ArgsProduct({{0, 1, 2}, {5000}, {9}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
