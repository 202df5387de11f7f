// The large priced BQ of the output benchmarks: the DA XML tender of the gaeb benchmarks
// (bench/gaeb/LargeX83.h: positions with long texts of about 3 KB, bidder complements, components on
// some) read into a project and priced by one bidder: unit prices or components, filled bidder
// complements, a note on every tenth position. Built outside the timed part; the same count always
// gives the same BQ.
#pragma once

#include <memory>

#include <QByteArray>
#include <QString>

#include "bench/gaeb/LargeX83.h"
#include "foundation/Stream.h"
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB.XML.h"
#include "model/RUZU.DB.Project.BQ.Bidd.h"
#include "model/RUZU.DB.Project.BQ.h"
#include "model/RUZU.DB.Project.h"
#include "text/RUZU.Lib.TextParams.h"

namespace output_bench {

struct LargeBQ {
  TOPPtr<TProject> project;
  std::unique_ptr<TGAEBXMLDevice> reader;  // keeps the header the devices copy
  TBQItem* bq = nullptr;
  int64_t bidder = 0;
  int positions = 0;

  explicit LargeBQ(int count) : project(TProjectDevice::CreateProject(QString(), nullptr)) {
    const QByteArray file = gaeb_bench::MakeLargeX83(count);
    reader = std::make_unique<TGAEBXMLDevice>(project.get());
    reader->SetOnVerifyError([](TProjectDevice&, TItemErrors&) {});
    MemoryStream stream(file);
    reader->SetStream(&stream);
    bq = reader->ReadBQ();
    reader->SetStream(nullptr);
    if (bq == nullptr) return;
    TBQBidder* b = bq->BQData()->Bidders()->Add();
    b->Post();
    bidder = b->FID().AsLargeInt();
    reader->SetBidderID(bidder);
    int n = 0;
    bq->Enum(
        [&](TBQItem* item) {
          if (item->Kind() != ikPosition) return;
          ++positions;
          TBQBiddData* bid = item->GetBiddData(bidder);
          if (item->IsUPSplitt()) {
            bid->SetUPVal(ukUP1, Currency::FromRaw(100000 + 37 * n));
            bid->SetUPVal(ukUP2, Currency::FromRaw(25000 + 11 * n));
          } else {
            bid->FUP().SetAsCurrency(Currency::FromRaw(125000 + 53 * n));
          }
          if (std::unique_ptr<TTextParams> params = item->CreateTextParams()) {
            for (int i = 0; i < params->EntryCount(); ++i)
              if (params->GetIsBidderEntry(i)) params->SetEntry(i, QStringLiteral("Fabrikat Muster %1").arg(n));
            bid->WriteParams(params.get());
          }
          if (n % 10 == 0) bid->FNotice().SetAsString(QStringLiteral("Hinweis des Bieters zu Position %1").arg(n));
          bid->Post();
          ++n;
        },
        true);
  }
};

}  // namespace output_bench
