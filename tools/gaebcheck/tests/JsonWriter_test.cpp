/*
 * Writes JSON into a memory buffer and reads it back with Qt's own parser, so the writer is judged
 * by an independent reader. Calls run from the opening Begin to its matching End, then Finish,
 * whose result tells whether the output reached the device; the buffer is examined only after
 * that.
 */
#include "tools/gaebcheck/JsonWriter.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "testsupport/TestSupport.h"

namespace gaebcheck {
namespace {

// Texts from files carry quotes, backslashes, stray control bytes and any letter: each must come
// back through a JSON parser as it went in.
TEST(JsonWriter, StringsComeBackThroughAParserAsTheyWentIn) {
  const QString texts[] = {
      QStringLiteral("Wand \"B\" mit \\ und /"),
      QStringLiteral("Zeile eins\r\nZeile zwei\tTab"),
      QString(QChar(0x01)) + QChar(0x1F) + QChar(0x7F) + QStringLiteral("\b\f"),
      QStringLiteral("Geräte für Größe ½ € 𝄞"),
      QString(),
  };
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  {
    JsonWriter json(buffer);
    json.BeginObject();
    json.Key("texts");
    json.BeginArray();
    for (const QString& text : texts) json.String(text);
    json.EndArray();
    json.Key("empty");
    json.BeginObject();
    json.EndObject();
    json.Key("n");
    json.Int(-42);
    json.Key("none");
    // The flag wins over the text: with true the value is null and "x" is dropped.
    json.StringOrNull(true, u"x");
    json.EndObject();
    ASSERT_TRUE(json.Finish());
  }
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(buffer.data(), &error);
  ASSERT_EQ(error.error, QJsonParseError::NoError) << buffer.data().constData();
  const QJsonArray back = doc.object().value(u"texts").toArray();
  // Stops here on a wrong count, so the loop below compares like with like.
  ASSERT_EQ(back.size(), std::size(texts));
  for (size_t i = 0; i < std::size(texts); ++i) EXPECT_EQ(back[static_cast<qsizetype>(i)].toString(), texts[i]);
  EXPECT_TRUE(doc.object().value(u"empty").toObject().isEmpty());
  EXPECT_EQ(doc.object().value(u"n").toInteger(), -42);
  EXPECT_TRUE(doc.object().value(u"none").isNull());
  // Parsing cannot show which spelling was used, so the raw bytes pin four lower-case hex digits
  // for 0x01 and 0x1F.
  EXPECT_TRUE(buffer.data().contains("\\u0001\\u001f"));
}

// A long document leaves the buffer in pieces; the pieces must join to the same document.
TEST(JsonWriter, LargeDocumentsAreWrittenWhole) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  JsonWriter json(buffer);
  json.BeginArray();
  // Comes to roughly 329,000 bytes, even without whitespace.
  for (int i = 0; i < 20000; ++i) json.String(QStringLiteral("Position %1").arg(i));
  json.EndArray();
  // The writer is still alive when the buffer is read below, so Finish itself must deliver the
  // remaining bytes.
  ASSERT_TRUE(json.Finish());
  const QJsonArray back = QJsonDocument::fromJson(buffer.data()).array();
  ASSERT_EQ(back.size(), 20000);
  EXPECT_EQ(back.last().toString(), QStringLiteral("Position 19999"));
}

TEST(JsonWriter, FinishReportsAFailedWrite) {
  QBuffer buffer;
  buffer.open(QIODevice::ReadOnly);  // refuses every write
  JsonWriter json(buffer);
  json.BeginObject();
  json.EndObject();
  // Begin and End give no sign of the failure here; it has to be remembered until Finish.
  EXPECT_FALSE(json.Finish());
}

}  // namespace
}  // namespace gaebcheck
