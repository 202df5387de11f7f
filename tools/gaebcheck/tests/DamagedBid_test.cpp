// The program's own bid, written by the tool for one tender in its three formats and then damaged as
// a file is damaged by hand or on its way: a digit of a figure changed, a line lost, two lines
// swapped. Each damaged bid is read back as the window reads it: either it is refused, or it reads
// with a critical message (exit 1), or every price comes back as written. None may come back with a
// price changed or lost and exit 0.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <iostream>
#include <map>
#include <optional>

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include "app/Initialize.h"
#include "testsupport/TestSupport.h"
#include "tools/gaebcheck/Commands.h"

using namespace Qt::StringLiterals;

namespace gaebcheck {
namespace {

// The tender: two titles of one lot, positions of equal quantity (01.01.0010 and 0020), a lump sum, a
// position without quantity, a discount on a position, one on a title and an amount off the lot.
const QByteArray kPrices = R"({"bidder": {"name": "Pflasterbau Kern", "zip": "54321"}, "vat": "19",
  "items": [{"oz": "01.01.0010.", "up": "17.50", "discount": "3"}, {"oz": "01.01.0020.", "up": "12.40"},
            {"oz": "01.01.0030.", "up": "850.00"}, {"oz": "01.01.0040.", "up": "45.00"},
            {"oz": "01.01.0050.", "up": "120.00"}, {"oz": "01.02.0010.", "up": "33.35"},
            {"oz": "01.02.0020.", "up": "410.00"}, {"oz": "01.02.", "discount": "2"},
            {"oz": "01.", "discount": {"kind": "amount", "value": "50"}}]})";

enum class Format { kGaeb90, kGaeb2000, kDaXml };

struct FormatCase {
  Format format;
  const char* name;
  QString tender;
};

const FormatCase kFormats[] = {
    {Format::kGaeb90, "GAEB 90", u"gaebcheck/damage/tender.d83"_s},
    {Format::kGaeb2000, "GAEB 2000", u"gaebcheck/damage/tender.p83"_s},
    {Format::kDaXml, "DA XML", u"gaebcheck/damage/tender.x83"_s},
};

// What a read-back of the tool ended with.
struct ReadBackEnd {
  int code = -1;
  bool refused = false;  // the bid was not taken (no result printed)
  QStringList messages;  // "kind | message" of the read-back
  QStringList prices;    // every item's bid values: "oz | up | tp | total | discount"
};

// The library start-up the program runs, around the tests of this file: the commands run in process.
class DamagedBid : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    app::initialize();
    UseProgramDefaults();
  }
  static void TearDownTestSuite() { app::finalize(); }

  // The tool's bid of `tender` with kPrices; fails the test when it is not written without message.
  QByteArray WriteBid(const QByteArray& tender) {
    const QString tender_file = tmp_.Write(u"tender"_s, tender);
    const QString prices_file = tmp_.Write(u"prices.json"_s, kPrices);
    const QString bid_file = tmp_.File(u"written"_s);
    QBuffer out;
    QBuffer err;
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    EXPECT_EQ(Bid(tender_file, prices_file, bid_file, out, err), kExitOk) << err.data().constData();
    QFile file(bid_file);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  ReadBackEnd Read(const QByteArray& tender, const QByteArray& bid) {
    const QString tender_file = tmp_.Write(u"tender"_s, tender);
    const QString bid_file = tmp_.Write(u"bid"_s, bid);
    QBuffer out;
    QBuffer err;
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    ReadBackEnd end;
    end.code = ReadBack(tender_file, bid_file, out, err);
    const QJsonObject dump = QJsonDocument::fromJson(out.data()).object();
    end.refused = dump.isEmpty();
    for (const QJsonValue& error : dump.value(u"readBack").toObject().value(u"errors").toArray())
      end.messages << error.toObject().value(u"kind").toString() + u" | "_s +
                          error.toObject().value(u"message").toString();
    for (const QJsonValue& value : dump.value(u"items").toArray()) {
      const QJsonObject item = value.toObject();
      const QJsonObject bid_values = item.value(u"bid").toObject();
      QStringList fields = {item.value(u"oz").toString()};
      for (const char16_t* key : {u"up", u"tp", u"total", u"discount"}) {
        const QJsonValue field = bid_values.value(key);
        fields << (field.isObject()
                       ? field.toObject().value(u"kind").toString() + u' ' + field.toObject().value(u"value").toString()
                       : field.toString());
      }
      end.prices << fields.join(u" | "_s);
    }
    return end;
  }

  testsupport::TempFolder tmp_;
};

// ---- The damages ----

struct Damage {
  QString what;
  QByteArray bytes;
};

// The lines of `bytes`, each with its line end.
QByteArrayList LinesOf(const QByteArray& bytes) {
  QByteArrayList lines;
  qsizetype start = 0;
  while (start < bytes.size()) {
    qsizetype end = bytes.indexOf('\n', start);
    end = end < 0 ? bytes.size() : end + 1;
    lines << bytes.mid(start, end - start);
    start = end;
  }
  return lines;
}

// The spans of a line that hold a figure of the bid, as [begin, end) of its bytes: the values of the
// elements and entries that carry numbers, a number attribute, and in GAEB 90 the columns of the
// records that carry prices and totals.
std::vector<std::pair<qsizetype, qsizetype>> FigureSpans(Format format, const QByteArray& line) {
  std::vector<std::pair<qsizetype, qsizetype>> spans;
  if (format == Format::kGaeb90) {
    const QByteArray type = line.left(2);
    if (type == "23" || type == "32" || type == "99") spans.emplace_back(2, std::min<qsizetype>(line.size(), 72));
    return spans;
  }
  static const QRegularExpression xml(
      uR"re(<(UP|IT|Qty|DiscountPcnt|DiscountAmt|Total|TotAfterDisc|VAT|TotalGross)>([^<]*)<|RNoPart="([^"]*)")re"_s);
  static const QRegularExpression da2(
      uR"re(\[(EP|GB|NachlassProz|NachlassAbs|Summe|SummeNachNL|USt|SummeBrutto|OZ)\]([^\[]*)\[end\])re"_s);
  const QString text = QString::fromLatin1(line);
  for (const QRegularExpressionMatch& match : (format == Format::kDaXml ? xml : da2).globalMatch(text)) {
    const int group = match.capturedStart(2) >= 0 ? 2 : 3;
    spans.emplace_back(match.capturedStart(group), match.capturedEnd(group));
  }
  return spans;
}

// Every single damage of `bid`: each line dropped, each pair of neighbouring lines swapped, each digit
// of each figure changed by one.
std::vector<Damage> DamagesOf(Format format, const QByteArray& bid) {
  const QByteArrayList lines = LinesOf(bid);
  std::vector<Damage> damages;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    QByteArrayList kept = lines;
    kept.removeAt(i);
    damages.push_back({u"line %1 lost"_s.arg(i + 1), kept.join()});
  }
  for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i] == lines[i + 1]) continue;
    QByteArrayList swapped = lines;
    swapped.swapItemsAt(i, i + 1);
    damages.push_back({u"lines %1 and %2 swapped"_s.arg(i + 1).arg(i + 2), swapped.join()});
  }
  for (qsizetype i = 0; i < lines.size(); ++i) {
    for (const auto& [begin, end] : FigureSpans(format, lines[i])) {
      for (qsizetype at = begin; at < end; ++at) {
        const char digit = lines[i][at];
        if (digit < '0' || digit > '9') continue;
        QByteArrayList changed = lines;
        changed[i][at] = static_cast<char>('0' + (digit - '0' + 1) % 10);
        damages.push_back(
            {u"line %1, digit %2 of \"%3\""_s.arg(i + 1).arg(at + 1).arg(QString::fromLatin1(lines[i].trimmed())),
             changed.join()});
      }
    }
  }
  return damages;
}

// How a damaged bid ended.
enum class Ending { kRefused, kCritical, kPricesIntact, kPricesChanged };

TEST_F(DamagedBid, NoSingleDamageReadsBackWithAChangedPriceAndExitZero) {
  for (const FormatCase& f : kFormats) {
    SCOPED_TRACE(f.name);
    const QByteArray tender = testsupport::ReadTestData(f.tender);
    const QByteArray bid = WriteBid(tender);
    ASSERT_FALSE(bid.isEmpty());
    const ReadBackEnd written = Read(tender, bid);
    ASSERT_EQ(written.code, kExitOk);
    ASSERT_EQ(written.messages, QStringList{}) << written.messages.join(u'\n').toStdString();
    std::map<Ending, int> counts;
    QStringList changed;
    const std::vector<Damage> damages = DamagesOf(f.format, bid);
    for (const Damage& damage : damages) {
      if (damage.bytes == bid) continue;
      const ReadBackEnd end = Read(tender, damage.bytes);
      Ending ending = Ending::kPricesIntact;
      if (end.code != kExitOk)
        ending = end.refused ? Ending::kRefused : Ending::kCritical;
      else if (end.prices != written.prices)
        ending = Ending::kPricesChanged;
      ++counts[ending];
      if (ending != Ending::kPricesChanged) continue;
      QStringList differ;
      for (qsizetype i = 0; i < std::max(end.prices.size(), written.prices.size()); ++i)
        if (end.prices.value(i) != written.prices.value(i))
          differ << written.prices.value(i) + u" -> "_s + end.prices.value(i);
      changed << damage.what + u": "_s + differ.join(u"; "_s);
    }
    std::cout << f.name << ": " << damages.size() << " damaged bids, " << counts[Ending::kRefused] << " refused, "
              << counts[Ending::kCritical] << " critical, " << counts[Ending::kPricesIntact]
              << " exit 0 with prices intact, " << counts[Ending::kPricesChanged]
              << " exit 0 with a price changed or lost\n";
    EXPECT_EQ(changed, QStringList{}) << changed.join(u'\n').toStdString();
  }
}

}  // namespace
}  // namespace gaebcheck
