// Small lookups on the elements of a DA XML text, shared by the text object and its processors:
// names compared without regard to letter case, as files of other programs write them.
#pragma once

#include <cstdint>

#include <QString>
#include <QStringView>

#include "text/Utils.XML.h"

namespace gaeb::internal {

// The UTF-8 name equals `name`, letter case ignored. Names of ASCII letters, as all of the format's,
// are compared in place; others through QString's case folding.
inline bool NameEquals(const char* utf8, QStringView name) {
  qsizetype i = 0;
  for (; utf8[i] != 0; ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c >= 0x80) return QString::fromUtf8(utf8).compare(name, Qt::CaseInsensitive) == 0;
    if (i >= name.size()) return false;
    const char16_t n = name[i].unicode();
    if (n >= 0x80) return QString::fromUtf8(utf8).compare(name, Qt::CaseInsensitive) == 0;
    const auto lower = [](char16_t x) { return x >= u'A' && x <= u'Z' ? char16_t(x + 32) : x; };
    if (lower(c) != lower(n)) return false;
  }
  return i == name.size();
}

inline bool SameName(const XmlNode& node, QStringView name) { return NameEquals(node.NameUtf8(), name); }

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

// The GUID in braces, each one added only where missing.
inline QString BracedGUID(const QString& guid) {
  QString out = guid;
  if (!out.startsWith(u'{')) out.prepend(u'{');
  if (!out.endsWith(u'}')) out.append(u'}');
  return out;
}

}  // namespace gaeb::internal
