#include "gaeb/internal/XmlTextBound.h"

#include <QString>

#include "gaeb/RUZU.Proj.BQ.Dev.GAEB.XML.con.h"

namespace gaeb::internal {

namespace xml_text_bound {

// UTF-16 code units of UTF-8 text: one per sequence, two for one of four bytes.
int64_t Utf16Units(const char* utf8) {
  int64_t units = 0;
  for (const char* p = utf8; *p != 0; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if ((c & 0xC0) != 0x80) units += c >= 0xF0 ? 2 : 1;
  }
  return units;
}

// The bytes of `utf8` that hold its first `units` code units, whole sequences only.
size_t Utf8PrefixBytes(const char* utf8, int64_t units) {
  size_t i = 0;
  while (utf8[i] != 0) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    const int64_t cost = c >= 0xF0 ? 2 : 1;
    if (cost > units) break;
    units -= cost;
    ++i;
    while ((static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) ++i;
  }
  return i;
}

bool IsPicture(XmlNode node) { return node.Type() == XmlNodeType::kElement && GAEBNameIs(node, u"Image"); }

bool IsText(XmlNode node) { return node.Type() == XmlNodeType::kText || node.Type() == XmlNodeType::kCData; }

// The next node of a pre-order walk below `root` that does not enter `node` when `enter` is false;
// `depth` follows the walk; null at the end.
XmlNode Next(XmlNode node, bool enter, int64_t& depth) {
  if (enter) {
    if (XmlNode child = node.FirstChild()) {
      ++depth;
      return child;
    }
  }
  while (depth > 1 && node.NextSibling().IsNull()) {
    node = node.Parent();
    --depth;
  }
  return depth > 0 ? node.NextSibling() : XmlNode();
}

XmlNode CopyElement(XmlNode element, XmlNode parent) {
  XmlNode copy = parent.AppendNewChild(XmlNodeType::kElement, QString::fromUtf8(element.NameUtf8()));
  for (XmlNode a = element.FirstAttribute(); a; a = a.NextAttribute()) copy.SetAttribute(a.Name(), a.Text());
  return copy;
}

}  // namespace xml_text_bound

int64_t XmlTextShownChars(XmlNode element) {
  using namespace xml_text_bound;
  int64_t chars = 0;
  int64_t depth = 1;
  XmlNode node = element.FirstChild();
  while (node) {
    const bool picture = IsPicture(node);
    if (IsText(node)) chars += Utf16Units(node.ValueUtf8());
    node = Next(node, !picture, depth);
  }
  return chars;
}

XmlNode BoundXmlText(XmlNode element, int64_t limit, std::unique_ptr<XmlDocument>& holder, int64_t& length) {
  using namespace xml_text_bound;
  length = 0;
  const int64_t shown = XmlTextShownChars(element);
  if (shown <= limit) return element;
  length = shown;
  holder = std::make_unique<XmlDocument>();
  const XmlNode root = CopyElement(element, holder->Node());
  int64_t left = limit;
  int64_t depth = 1;
  XmlNode parent = root;  // the copy of the parent of `node`
  XmlNode node = element.FirstChild();
  int64_t picture_depth = 0;  // of the picture being copied whole; 0 outside pictures
  while (node) {
    XmlNode copy;
    if (node.Type() == XmlNodeType::kElement) {
      copy = CopyElement(node, parent);
      if (picture_depth == 0 && IsPicture(node)) picture_depth = depth;
    } else if (IsText(node)) {
      const char* value = node.ValueUtf8();
      if (picture_depth == 0) {
        const int64_t units = Utf16Units(value);
        if (units > left) {
          const QByteArray kept(value, static_cast<qsizetype>(Utf8PrefixBytes(value, left)));
          if (!kept.isEmpty()) parent.AppendNewChild(node.Type(), QStringView()).SetValueUtf8(kept.constData());
          break;  // the rest is left out
        }
        left -= units;
      }
      parent.AppendNewChild(node.Type(), QStringView()).SetValueUtf8(value);
    }
    // Comments and instructions are no text: not copied.
    const int64_t before = depth;
    node = Next(node, !copy.IsNull(), depth);
    if (depth > before) {
      parent = copy;
    } else {
      for (int64_t up = depth; up < before; ++up) parent = parent.Parent();
    }
    if (depth <= picture_depth) picture_depth = 0;  // out of the picture
  }
  return root;
}

int64_t XmlTextCharsBelowDepth(XmlNode text, int depth) {
  if (text.IsNull()) return 0;
  int64_t dropped = 0;
  XmlNode node = text.FirstChild();
  int level = 1;  // of `node` below `text`
  while (node) {
    const XmlNodeType type = node.Type();
    if (level > depth && (type == XmlNodeType::kText || type == XmlNodeType::kCData)) dropped += node.Text().size();
    if (XmlNode child = node.FirstChild()) {
      node = child;
      ++level;
      continue;
    }
    while (level > 1 && node.NextSibling().IsNull()) {
      node = node.Parent();
      --level;
    }
    node = node.NextSibling();
  }
  return dropped;
}

}  // namespace gaeb::internal
