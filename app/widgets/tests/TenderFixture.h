// The window tests' small tender: the DA XML test tender (testdata/project/tender-3.3.X83: title 01
// with 01.0010 (25.5 m2, a bidder's text addition), 01.0020 (3 St) and the markup item 01.9000 on
// the whole title; title 02 with 02.0010 (120 m2)) opened by the controller on settings of the test's
// own. Verbs: Item finds an item by number ("01.0010"), Price enters the bidder's unit price.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include "app/UGlobals.h"
#include "app/UProject.h"
#include "app/tests/FolderSettings.h"
#include "app/widgets/tests/MainTestApp.h"
#include "model/RUZU.DB.Project.BQ.Bidd.h"
#include "model/RUZU.DB.Project.BQ.h"
#include "testsupport/TestSupport.h"

class TenderTest : public testing::Test {
 protected:
  TenderTest() {
    MainTestApp();
    apptest::UseFolderSettings(tmp_);
  }
  ~TenderTest() override {
    proj_.Close();
    SetSettingsLocation(ProgramSettingsLocation());
    FinalizeSettings();
  }
  // Opens the test tender, changed by `edit` before it is written.
  void Open(const std::function<void(QByteArray&)>& edit = nullptr) {
    QByteArray bytes = testsupport::ReadTestData(QStringLiteral("project/tender-3.3.X83"));
    if (edit) edit(bytes);
    proj_.Load(tmp_.Write(QStringLiteral("t.X83"), bytes));
  }
  TBQItem* Item(const QString& no) {
    TBQItem* found = Find(proj_.BQ(), QString(no).remove(u'.'));
    EXPECT_NE(found, nullptr) << no.toStdString();
    return found;
  }
  TBQBiddData& Bid(const QString& no) { return *Item(no)->GetBiddData(proj_.BidderID().Value()); }
  void Price(const QString& no, int up) {
    TBQBiddData& bid = Bid(no);
    bid.FUP().SetAsCurrency(Currency::FromInt(up));
    bid.Post();
  }

  testsupport::TempFolder tmp_;
  TDProject proj_;

 private:
  static TBQItem* Find(TBQItem* item, const QString& no) {
    if (item == nullptr) return nullptr;
    for (TBQItem* c = item->FirstChild(); c != nullptr; c = c->NextSibling()) {
      if (c->FNo().AsString().remove(u'.') == no) return c;
      if (TBQItem* found = Find(c, no)) return found;
    }
    return nullptr;
  }
};
