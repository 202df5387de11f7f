// Lookups in a written DA XML document and its check against the official schema, for the tests
// of the DA XML writer.
#pragma once

#include <gtest/gtest.h>

#include <vector>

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

// Runs xmllint over the file with the official schema; fails without schemas or xmllint.
inline void ExpectValid(const QString& file, const QString& schema_name) {
  EXPECT_TRUE(testsupport::MatchesSchema(file, schema_name));
}

}  // namespace gaeb_xml_test_doc
