#include "output/internal/XmlPull.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/Exceptions.h"
#include "testsupport/TestSupport.h"

namespace xml_pull_test {

using output::internal::XmlPull;

// A part given in pieces of `piece` bytes, so that every token also meets the end of a piece.
XmlPull::Source Pieces(const QByteArray& bytes, qsizetype piece) {
  auto at = std::make_shared<qsizetype>(0);
  return [bytes, piece, at](char* buffer, qsizetype size) {
    const qsizetype n = std::min({size, piece, bytes.size() - *at});
    std::memcpy(buffer, bytes.constData() + *at, static_cast<size_t>(n));
    *at += n;
    return n;
  };
}

// The tokens as one line: "<a x=1>" start with its attributes asked for, "</a>" end, text as it
// stands (pieces joined), "|" at the end of the part.
std::string Tokens(const QByteArray& xml, qsizetype piece, std::initializer_list<const char*> attributes = {}) {
  XmlPull x(Pieces(xml, piece), QStringLiteral("t.xml"));
  std::string out;
  for (;;) {
    switch (x.Next()) {
      case XmlPull::kStartElement:
        out += "<" + x.Name().toByteArray().toStdString();
        for (const char* a : attributes) {
          if (const auto value = x.Attr(a)) out += std::string(" ") + a + "=" + value->toByteArray().toStdString();
          if (const auto value = x.Attr(a, true))
            out += std::string(" p:") + a + "=" + value->toByteArray().toStdString();
        }
        out += ">";
        break;
      case XmlPull::kEndElement:
        out += "</" + x.Name().toByteArray().toStdString() + ">";
        break;
      case XmlPull::kText:
        out += x.Text().toByteArray().toStdString();
        break;
      case XmlPull::kEndOfPart:
        return out + "|";
    }
  }
}

TEST(XmlPull, ReadsWhatTheWorkbookPartsUse) {
  struct Case {
    const char* xml;
    const char* tokens;
  };
  const Case cases[] = {
      {"<a/>", "<a></a>|"},
      {"\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<a>x</a>\n", "<a>x</a>|"},
      {"<t:a t:v='1' v=\"2\"><b>eins</b><c/></t:a>", "<a v=2 p:v=1><b>eins</b><c></c></a>|"},
      // references, CR LF, CDATA, comments and processing instructions inside
      {"<a v=\"&lt;&amp;&#65;&#x42;&quot;\">&gt; &apos;&#xE4;&#228;</a>", "<a v=<&AB\">> 'ää</a>|"},
      {"<a>1\r\n2\r3</a>", "<a>1\n2\n3</a>|"},
      {"<a><![CDATA[<b>&amp;\r\n]]></a>", "<a><b>&amp;\n</a>|"},
      {"<a>x<!-- <b> -- --->y<?pi <b>?>z</a>", "<a>xyz</a>|"},
      // attribute values normalise blanks; a reference keeps its character
      {"<a v=\"1\n2\t3&#10;4\"/>", "<a v=1 2 3\n4></a>|"},
      {"<a  v = \"1\" ></a >", "<a v=1></a>|"},
  };
  for (const Case& c : cases) {
    for (const qsizetype piece : {qsizetype{1}, qsizetype{3}, qsizetype{1} << 20}) {
      SCOPED_TRACE(testing::Message() << c.xml << " in pieces of " << piece);
      EXPECT_EQ(Tokens(c.xml, piece, {"v"}), c.tokens);
    }
  }
}

// Broken parts, refused with the byte where it shows; nothing of the file is ever taken as a DTD.
TEST(XmlPull, RefusesBrokenPartsAtTheirByte) {
  struct Case {
    const char* xml;
    const char* says;
    int byte;
  };
  const Case cases[] = {
      {"", "kein Element", 0},
      {"<a><b></a>", "\"b\" wird mit \"a\" geschlossen", 6},
      {"<a>", "endet, bevor", 3},
      {"<a></a><b/>", "weiteres Element", 7},
      {"x<a/>", "Außerhalb des Wurzelelements", 0},
      {"<a>&nbsp;</a>", "\"&nbsp;\" ist unbekannt", 3},
      {"<a>&#0;</a>", "unbekannt", 3},
      {"<a>&#x110000;</a>", "unbekannt", 3},
      {"<a v=1/>", "Anführungszeichen", 0},
      {"<a v=\"1\"", "endet in einem Element", 0},
      {"<a><!-- x</a>", "Kommentar endet nicht", 3},
      {"<!DOCTYPE a [<!ENTITY x \"y\">]><a>&x;</a>", "Dokumenttyp-Deklaration", 0},
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>", "nicht in UTF-8", 0},
      {"\xFF\xFE<\0a\0/\0>\0", "nicht in UTF-8", 0},
      {"<a b<c=\"1\"/>", "\"<\"", 0},
  };
  // A name longer than the limit, so that the open elements stay small however deep.
  const QByteArray long_name = "<" + QByteArray(XmlPull::kMaxNameBytes + 1, 'n') + "/>";
  std::vector<Case> all(std::begin(cases), std::end(cases));
  all.push_back({long_name.constData(), "länger als 1024 Bytes", 0});
  for (const Case& c : all) {
    SCOPED_TRACE(c.xml);
    const QByteArray xml(c.xml, c.xml[0] == '\xFF' ? 10 : static_cast<qsizetype>(std::strlen(c.xml)));
    try {
      (void)Tokens(xml, 1 << 20);
      ADD_FAILURE() << "read";
    } catch (const Exception& e) {
      EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.says))) << qPrintable(e.Message());
      EXPECT_TRUE(e.Message().contains(QStringLiteral("t.xml, Byte %1:").arg(c.byte))) << qPrintable(e.Message());
    }
  }
}

// Nesting deeper than the limit is refused, whatever the depth; at the limit it is read.
TEST(XmlPull, NestingHasALimitAndNoRecursion) {
  const auto nested = [](int depth) {
    QByteArray xml;
    for (int i = 0; i < depth; ++i) xml += "<s>";
    for (int i = 0; i < depth; ++i) xml += "</s>";
    return xml;
  };
  EXPECT_NO_THROW((void)Tokens(nested(XmlPull::kMaxDepth), 4096));
  for (const int depth : {XmlPull::kMaxDepth + 1, 1000000}) {
    try {
      (void)Tokens(nested(depth), 4096);
      ADD_FAILURE() << depth;
    } catch (const Exception& e) {
      EXPECT_TRUE(e.Message().contains(QStringLiteral("tiefer als 256 Ebenen"))) << qPrintable(e.Message());
    }
  }
}

// A text longer than the buffer comes in pieces that join to the text: never cut inside a
// reference, a CR LF or a character of several bytes; a long comment is skipped whole.
TEST(XmlPull, LongTextsComeInPiecesThatJoin) {
  QByteArray text;
  for (int i = 0; text.size() < (3 << 20); ++i)
    text += (i % 7 == 0) ? "&amp;\r\n" : (i % 3 == 0 ? "\xC3\xA4\xE2\x82\xAC" : "ab");
  QByteArray expected = text;
  expected.replace("&amp;", "&").replace("\r\n", "\n");
  const QByteArray xml = "<a>" + text + "<!--" + QByteArray(6 << 20, '-').replace(0, 2, "xx") + "-->" + "</a>";
  XmlPull x(Pieces(xml, 65536), QStringLiteral("t.xml"));
  QByteArray joined;
  int pieces = 0;
  while (x.Next() != XmlPull::kEndOfPart) {
    if (x.Current() != XmlPull::kText) continue;
    joined += x.Text();
    ++pieces;
    EXPECT_FALSE(QString::fromUtf8(x.Text()).contains(QChar::ReplacementCharacter)) << "piece " << pieces;
  }
  EXPECT_GT(pieces, 1);
  EXPECT_EQ(joined, expected);
}

}  // namespace xml_pull_test
