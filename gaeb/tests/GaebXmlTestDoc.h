// Lookups in a written DA XML document and its check against the official schema, for the tests
// of the DA XML writer.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QString>

#include "gaeb/RUZU.Proj.BQ.Dev.GAEB.XML.con.h"
#include "testsupport/TestSupport.h"
#include "text/Utils.XML.h"

namespace gaeb_xml_test_doc {

// Every element below `node` with that name, depth first.
inline void Collect(XmlNode node, QStringView name, std::vector<XmlNode>& out) {
  for (XmlNode c = node.FirstChild(); c; c = c.NextSibling()) {
    if (c.Type() != XmlNodeType::kElement) continue;
    if (GAEBNameIs(c, name)) out.push_back(c);
    Collect(c, name, out);
  }
}
inline std::vector<XmlNode> All(XmlNode node, QStringView name) {
  std::vector<XmlNode> out;
  Collect(node, name, out);
  return out;
}

// Runs xmllint over the file with the official schema; skips (with a message) without schemas or
// without xmllint.
inline void ExpectValid(const QString& file, const QString& schema_name) {
  const QString xsd = QDir::cleanPath(testsupport::TestDataPath(QStringLiteral("../../shared/xsd/3.3")));
  const QString schema = xsd + u'/' + schema_name;
  if (!QFileInfo::exists(schema)) {
    GTEST_SKIP() << "no schema folder " << xsd.toStdString() << "; the document is not validated";
  }
  QProcess lint;
  lint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("--schema"), schema, file});
  if (!lint.waitForStarted() || !lint.waitForFinished(60000)) {
    GTEST_SKIP() << "xmllint not runnable; the document is not validated";
  }
  EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();
}

}  // namespace gaeb_xml_test_doc
