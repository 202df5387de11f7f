// libFuzzer target over reading a GAEB 2000 bid back: any bytes read as a phase-84 file into a small
// fixed tender, in bidder mode as the controller does. A file that is no bid must leave the tender as
// it was: no bidder added.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QByteArray>

#include "foundation/Exceptions.h"
#include "foundation/Stream.h"
#include "gaeb/Initialize.h"
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB._2000.h"
#include "model/RUZU.DB.Project.BQ.Bidd.h"
#include "model/RUZU.DB.Project.BQ.h"
#include "model/RUZU.DB.Project.h"

namespace {

// Sections, a split position, a free quantity, a sum description with sub-descriptions, a markup
// item and a performance description: every kind the read-back matches.
constexpr char kTender[] =
    "#begin[GAEB]\r\n#begin[GAEBInfo]\r\n[Version]1.1[end]\r\n#end[GAEBInfo]\r\n#begin[PrjInfo]\r\n[Name]P[end]\r\n"
    "#end[PrjInfo]\r\n#begin[Vergabe]\r\n[DP]83[end]\r\n#begin[LV]\r\n#begin[LVInfo]\r\n[Name]LV[end]\r\n"
    "#begin[LVGlied]\r\n[Typ]LVStufe[end]\r\n[Laenge]2[end]\r\n#end[LVGlied]\r\n#begin[LVGlied]\r\n"
    "[Typ]Position[end]\r\n[Laenge]4[end]\r\n#end[LVGlied]\r\n[AnzEPAnteile]2[end]\r\n[BezEPAnteil1]Lohn[end]\r\n"
    "[BezEPAnteil2]Stoffe[end]\r\n#end[LVInfo]\r\n#begin[LVBereich]\r\n[OZ]01[end]\r\n#begin[Position]\r\n"
    "[OZ]010010[end]\r\n[EPAufgl]J[end]\r\n[Menge]2[end]\r\n[ME]m[end]\r\n#end[Position]\r\n#begin[Position]\r\n"
    "[OZ]010020[end]\r\n[FrMenge]J[end]\r\n[ME]m[end]\r\n#end[Position]\r\n#begin[Position]\r\n[OZ]010030[end]\r\n"
    "[Menge]1[end]\r\n[ME]psch[end]\r\n#begin[UnterBeschr]\r\n[UbNr]1[end]\r\n[FrMenge]J[end]\r\n#end[UnterBeschr]\r\n"
    "#begin[UnterBeschr]\r\n[UbNr]2[end]\r\n[FrMenge]J[end]\r\n#end[UnterBeschr]\r\n#end[Position]\r\n"
    "#begin[ZuschlPosition]\r\n[OZ]019000[end]\r\n[ZuschlArt]A[end]\r\n#end[ZuschlPosition]\r\n#end[LVBereich]\r\n"
    "#begin[AusfBeschr]\r\n[AusfNr]1[end]\r\n#begin[Beschreibung]\r\n[Kurztext]a[end]\r\n#end[Beschreibung]\r\n"
    "#end[AusfBeschr]\r\n#end[LV]\r\n#end[Vergabe]\r\n#end[GAEB]\r\n";

int BidderCount(TBQItem& bq) {
  int count = 0;
  for (TBQBidder* b = bq.BQData()->Bidders()->FirstChild(); b != nullptr; b = b->NextSibling()) ++count;
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = [] {
    gaeb::initialize();
    return true;
  }();
  (void)started;
  TOPPtr<TProject> project = TProjectDevice::CreateProject(QString(), nullptr);
  TBQItem* bq = nullptr;
  {
    TGAEB2000Device reader(project.get());
    reader.SetOnVerifyError([](TProjectDevice&, TItemErrors&) {});
    MemoryStream tender(QByteArray(kTender, sizeof(kTender) - 1));
    reader.SetStream(&tender);
    bq = reader.ReadBQ();
  }
  if (bq == nullptr) std::abort();  // the fixed tender must read
  const int bidders = BidderCount(*bq);

  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  TGAEB2000Device dev(project.get());
  dev.SetOnVerifyError([](TProjectDevice&, TItemErrors&) {});
  MemoryStream stream(bytes);
  dev.SetStream(&stream);
  dev.SetDPKind(gkD84);
  dev.SetDevCalcKind(TProjectDevice::dckBidder);
  try {
    dev.ReadBQ(*bq);
  } catch (const Exception&) {
    // No bid (or a broken one): the tender keeps its bidders.
    if (dev.DPKind() != gkD84 && BidderCount(*bq) != bidders) std::abort();
  }
  return 0;
}
