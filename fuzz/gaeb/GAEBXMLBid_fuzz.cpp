// libFuzzer target over reading a DA XML bid back: a small fixed tender is opened into a fresh project,
// then any bytes are read back into it as a bid, once into the calculation data and once as a new
// bidder's bid. Nothing may crash; a file that is no bid ends with the reader's exception.
#include <cstddef>
#include <cstdint>

#include <QByteArray>

#include "foundation/Exceptions.h"
#include "foundation/Stream.h"
#include "gaeb/Initialize.h"
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB.XML.h"
#include "model/RUZU.DB.Project.BQ.h"
#include "model/RUZU.DB.Project.h"
#include "persistence/OP.Core.h"

namespace {

// Sections, positions with an index, a free quantity, components, sub-descriptions, a markup item, a
// remark and a performance description with two texts: every kind the read-back matches.
const char kTender[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><GAEB><GAEBInfo><Version>3.3</Version></GAEBInfo>"
    "<Award><DP>83</DP><BoQ><BoQInfo><Name>LV</Name>"
    "<BoQBkdn><Type>BoQLevel</Type><Length>2</Length></BoQBkdn><BoQBkdn><Type>Item</Type><Length>4</Length>"
    "</BoQBkdn><BoQBkdn><Type>Index</Type><Length>1</Length></BoQBkdn>"
    "<NoUPComps>2</NoUPComps><LblUPComp1>Lohn</LblUPComp1><LblUPComp2>Sonstiges</LblUPComp2></BoQInfo><BoQBody>"
    "<BoQCtgy RNoPart=\"01\"><BoQBody><Remark ID=\"R1\"><Description><CompleteText><DetailTxt><Text><p><span>V"
    "</span></p></Text></DetailTxt></CompleteText></Description></Remark><PerfDescr><PerfNo>1</PerfNo>"
    "<Description><CompleteText><DetailTxt><Text><p><span>a</span></p></Text></DetailTxt></CompleteText>"
    "</Description><Description><CompleteText><DetailTxt><Text><p><span>b</span></p></Text></DetailTxt>"
    "</CompleteText></Description></PerfDescr><Itemlist>"
    "<Item RNoPart=\"0010\"><QtyTBD>Yes</QtyTBD><Qty>1</Qty><QU>m</QU></Item>"
    "<Item RNoPart=\"0020\" RNoIndex=\"A\"><UPBkdn>Yes</UPBkdn><Qty>2</Qty><QU>St</QU><Description><CompleteText>"
    "<DetailTxt><Text><p><span>Fabrikat:</span></p></Text><TextComplement Kind=\"Bidder\" MarkLbl=\"1\">"
    "<ComplBody><p><span>...</span></p></ComplBody></TextComplement></DetailTxt></CompleteText></Description>"
    "<SubDescr><SubDNo>1</SubDNo><QtyTBD>Yes</QtyTBD><Qty>1</Qty><QU>m</QU></SubDescr>"
    "<SubDescr><SubDNo>2</SubDNo></SubDescr></Item>"
    "<Item RNoPart=\"0030\"><Qty>1</Qty><QU>psch</QU></Item>"
    "<MarkupItem RNoPart=\"0040\"><MarkupType>IdentAsMark</MarkupType></MarkupItem>"
    "</Itemlist></BoQBody></BoQCtgy></BoQBody></BoQ></Award></GAEB>";

void ReadBack(TProject& project, TBQItem& bq, const QByteArray& bytes, TProjectDevice::TDevCalcKind kind) {
  TGAEBXMLDevice device(&project);
  device.SetDevCalcKind(kind);
  device.SetDPKind(gkD84);
  MemoryStream stream(bytes);
  device.SetStream(&stream);
  try {
    device.ReadBQ(bq);
  } catch (const Exception&) {
    // "... ist keine DP84 Datei!": the expected end for most inputs.
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = [] {
    gaeb::initialize();
    return true;
  }();
  (void)started;
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  TOPPtr<TOPContextNull> context = TOPContextNull::Create();
  TOPPtr<TProject> project(TProject::Create(nullptr, context.get()));
  {
    TBQItem* bq = nullptr;
    {
      TGAEBXMLDevice reader(project.get());
      MemoryStream tender(QByteArray::fromRawData(kTender, sizeof(kTender) - 1));
      reader.SetStream(&tender);
      bq = reader.ReadBQ();
    }
    if (bq != nullptr) {
      ReadBack(*project, *bq, bytes, TProjectDevice::dckItem);
      ReadBack(*project, *bq, bytes, TProjectDevice::dckBidder);
    }
  }
  project.reset();
  context.reset();
  return 0;
}
