// A DA XML tender of testdata/ read by the program's DA XML device and printed as the long list the
// print controller prints, with its text widths: the texts of positions 98 mm wide beside the
// prices, texts without prices across the page; the summary with its signature line.
#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "foundation/Stream.h"
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB.XML.h"
#include "model/tests/BQFixture.h"
#include "output/RUZU.Proj.BQ.Dev.RTF.Long.h"
#include "testsupport/TestSupport.h"

class TenderPrintout : public BQTest {
 protected:
  TenderPrintout() {
    for (TBQObj::TWidthKind kind : {TBQObj::wkBQ, TBQObj::wkStruct, TBQObj::wkStd, TBQObj::wkRemark,
                                    TBQObj::wkPerformText, TBQObj::wkSumRemark, TBQObj::wkNotice})
      Content().SetWidth(kind, 98);
    Content().SetWidth(TBQObj::wkPreRemark, 135);
    Content().SetWidth(TBQObj::wkImage, 150);
  }

  // Reads the tender below testdata/ into the project; nullptr (and a failure) when it has no BQ.
  TBQItem* Read(const QString& relative) {
    const QString file = folder_.Write(QStringLiteral("tender.X83"), testsupport::ReadTestData(relative));
    TGAEBXMLDevice device(&Project());
    (void)device.ReadHeader(file);  // as the controller's probe does before the device reads
    device.SetFileName(file);
    TBQItem* bq = device.ReadBQ();
    EXPECT_NE(bq, nullptr) << relative.toStdString();
    return bq;
  }

  // The long list of the BQ as RTF.
  QByteArray LongList(TBQItem& bq) {
    TBQRTFDevice device(&Project());
    device.Summary = true;
    device.SignLine = true;
    device.WriteText2 = true;
    MemoryStream target;
    device.SetStream(&target);
    device.WriteBQ(bq);
    device.SetStream(nullptr);
    return target.Bytes();
  }

  testsupport::TempFolder folder_;
};
