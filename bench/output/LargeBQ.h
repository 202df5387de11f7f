// The large priced BQ of the output benchmarks: `count` positions in sections of 100, each with the
// typical item text of the text benchmarks holding one gap for the bidder, the gap filled by the
// bidder, a unit price and a note. Built outside the timed part; the same count always gives the
// same BQ.
#pragma once

#include <memory>

#include <QByteArray>
#include <QString>

#include "bench/text/TypicalItemText.h"
#include "gaeb/RUZU.Proj.BQ.Dev.h"
#include "model/RUZU.DB.Project.BQ.Bidd.h"
#include "model/RUZU.DB.Project.BQ.h"
#include "model/RUZU.DB.Project.BQObj.h"
#include "model/RUZU.DB.Project.h"
#include "text/RUZU.Lib.TextParams.Std.h"
#include "text/RUZU.Lib.TextParams.h"

namespace output_bench {

// The item text with one gap for the bidder: "Fabrikat: '...'".
inline QByteArray TextWithGap() {
  QByteArray rtf = TypicalItemText();
  rtf.insert(rtf.lastIndexOf('}'), "\\pard Fabrikat: '                    '\\par\r\n");
  return rtf;
}

struct LargeBQ {
  TOPPtr<TProject> project;
  TBQItem* bq = nullptr;
  int64_t bidder = 0;
  int positions = 0;

  explicit LargeBQ(int count) : project(TProjectDevice::CreateProject(QString(), nullptr)) {
    project->FCurrency().SetAsString(QStringLiteral("EUR"));
    project->FVAT().SetAsFloat(19);
    TBQObj* content = project->Content();
    bq = content->BQs()->Add();
    bq->SetKind(ikBQ);
    bq->FNo().SetAsString(QStringLiteral("1"));
    bq->FCap().SetAsString(QStringLiteral("Rohbau"));
    bq->Post();
    TBQBidder* b = bq->BQData()->Bidders()->Add();
    b->FVAT().SetAsFloat(19);
    b->Post();
    bidder = b->FID().AsLargeInt();
    const QByteArray text = TextWithGap();
    TBQItem* section = nullptr;
    for (int n = 0; n < count; ++n) {
      if (n % 100 == 0) {
        section = bq->Add(ikStruct);
        section->FNo().SetAsString(QString::number(n / 100 + 1).rightJustified(3, u'0'));
        section->FCap().SetAsString(QStringLiteral("Abschnitt %1").arg(n / 100 + 1));
        section->Post();
      }
      TBQItem* item = section->Add(ikPosition);
      item->FNo().SetAsString(section->FNo().AsString() + u'.' + QString::number(n % 100 + 1).rightJustified(4, u'0'));
      item->FCap().SetAsString(QStringLiteral("Stahlbeton C25/30 für Fundamente %1").arg(n));
      item->FUPUnit().SetAsString(QStringLiteral("m3"));
      item->FText().SetAsAnsiString(text);
      TBQCalcData* cd = item->GetCalcData(TBQItem::ckEstimate);
      cd->FQuantity().SetAsFloat(1 + n % 37);
      TStdTextParams params;
      params.Init(QString::fromLatin1(text));
      item->WriteTextParams(&params);
      item->Post();
      TBQBiddData* bid = item->GetBiddData(bidder);
      bid->FUP().SetAsCurrency(Currency::FromRaw(125000 + 53 * n));
      if (std::unique_ptr<TTextParams> filled = item->CreateTextParams()) {
        for (int i = 0; i < filled->EntryCount(); ++i) filled->SetEntry(i, QStringLiteral("Muster %1").arg(n));
        bid->WriteParams(filled.get());
      }
      bid->FNotice().SetAsString(QStringLiteral("Lieferzeit %1 Wochen nach Auftrag.").arg(n % 12 + 2));
      bid->Post();
      ++positions;
    }
  }
};

}  // namespace output_bench
