// Small lookups on the elements of a DA XML text, shared by the text object and its processors:
// names compared without regard to letter case, as files of other programs write them.
#pragma once

#include <cstdint>

#include <QStringView>

#include "text/Utils.XML.h"

namespace gaeb::internal {

inline bool SameName(const XmlNode& node, QStringView name) {
  return node.Name().compare(name, Qt::CaseInsensitive) == 0;
}

// The first child element named `name`, or null.
inline XmlNode ChildNamed(XmlNode element, QStringView name) {
  for (XmlNode c = element.FirstChild(); c; c = c.NextSibling())
    if (c.Type() == XmlNodeType::kElement && SameName(c, name)) return c;
  return {};
}

// The attribute as a whole number; 0 when it is missing or no number.
inline int32_t AttributeInt(XmlNode element, const char* name) {
  bool ok = false;
  const int32_t value = element.Attribute(name).trimmed().toInt(&ok);
  return ok ? value : 0;
}

}  // namespace gaeb::internal
