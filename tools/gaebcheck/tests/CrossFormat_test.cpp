// One small tender written by hand as a GAEB 90 D83 (numbers padded with blanks), a GAEB 2000 P83
// (padded with zeros) and a DA XML 3.3 X83: the three readers must understand the same BQ. The dumps
// of the tool are compared on the fields all three formats carry.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include "gaeb/RUZU.Proj.BQ.Dev.GAEB.h"
#include "testsupport/TestSupport.h"

using namespace Qt::StringLiterals;

namespace {

// The BQ items of the dump of one file, as the fields the formats share: the comparable number,
// kind, quantity, unit, short and long text with line breaks folded to blanks; `up` for the two
// formats whose tenders carry unit prices.
QStringList Items(const QString& fixture, bool up) {
  testsupport::TempFolder tmp;
  const QString file = tmp.Write(u"tender"_s, testsupport::ReadTestData(fixture));
  QProcess process;
  process.start(QStringLiteral(GAEBCHECK_PATH), {u"dump"_s, file});
  EXPECT_TRUE(process.waitForFinished(60000));
  EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
  const QJsonObject dump = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
  EXPECT_TRUE(dump.value(u"errors").toArray().isEmpty()) << fixture.toStdString();
  QStringList items;
  for (const QJsonValue& value : dump.value(u"items").toArray()) {
    const QJsonObject item = value.toObject();
    QStringList fields = {TCustomGAEBdevice::MakeCNo(item.value(u"oz").toString()),
                          item.value(u"kind").toString(),
                          item.value(u"quantity").toString(),
                          item.value(u"unit").toString(),
                          item.value(u"shortText").toString().simplified(),
                          item.value(u"longText").toString().simplified()};
    if (up) fields << item.value(u"estimate").toObject().value(u"up").toString();
    items << fields.join(u" | "_s);
  }
  return items;
}

TEST(CrossFormat, TheThreeReadersUnderstandTheSameTender) {
  const QStringList d83 = Items(u"gaebcheck/crosscheck/tender.d83"_s, false);
  ASSERT_EQ(d83.size(), 12);
  EXPECT_EQ(d83[3],
            u"1.1.10. | position | 125.5 | m3 | Baugrube ausheben und seitlich lagern | "
            u"Boden der Klasse 3 bis 5 lösen."_s);
  EXPECT_EQ(Items(u"gaebcheck/crosscheck/tender.p83"_s, false), d83);
  EXPECT_EQ(Items(u"gaebcheck/crosscheck/tender.x83"_s, false), d83);
  // A DA XML tender carries no unit prices; the other two do.
  EXPECT_EQ(Items(u"gaebcheck/crosscheck/tender.p83"_s, true), Items(u"gaebcheck/crosscheck/tender.d83"_s, true));
}

}  // namespace
