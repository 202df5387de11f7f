#include "gaeb/internal/XmlReadExtras.h"

#include <algorithm>
#include <vector>

#include "foundation/Utils.Crypt.h"
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB.XML.con.h"
#include "gaeb/internal/ContentFiles.h"

using namespace Qt::StringLiterals;

namespace gaeb::internal {

namespace read_extras_detail {

bool HasElementChild(XmlNode element) {
  for (XmlNode c = element.FirstChild(); c; c = c.NextSibling())
    if (c.Type() == XmlNodeType::kElement) return true;
  return false;
}

void Outline(XmlNode element, int indent, QStringList& lines, int depth) {
  // The header is shallow; a deeper nesting is no header and is not followed.
  if (depth > 32 || !HasElementChild(element)) return;
  const QString blanks(indent, u' ');
  lines << blanks + u'[' + element.Name() + u']';
  for (XmlNode c = element.FirstChild(); c; c = c.NextSibling()) {
    if (c.Type() != XmlNodeType::kElement) continue;
    if (HasElementChild(c)) {
      if (!GAEBNameIs(c, u"AddText") && !GAEBNameIs(c, u"BoQ")) Outline(c, indent + 2, lines, depth + 1);
      continue;
    }
    QString text = c.Text();
    text.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n');
    const QStringList parts = text.isEmpty() ? QStringList() : text.split(u'\n');
    const QString head = blanks + c.Name() + u": "_s;
    if (parts.size() <= 1) {
      lines << head + parts.value(0);
    } else {
      lines << head;
      for (const QString& part : parts) lines << blanks + part;
    }
  }
}

std::optional<QByteArray> Decode(const QString& base64, int64_t max_bytes) {
  // Blanks and line breaks allowed: a text longer than that can stand for the cap is not decoded.
  if (base64.size() > max_bytes / 3 * 4 * 2 + 64) return std::nullopt;
  QByteArray bytes = Base64DecodeStr(base64.toLatin1());
  if (bytes.isEmpty() || bytes.size() > max_bytes) return std::nullopt;
  return bytes;
}

}  // namespace read_extras_detail

void AppendHeaderOutline(XmlNode element, int indent, QStringList& lines) {
  read_extras_detail::Outline(element, indent, lines, 0);
}

std::optional<QByteArray> PictureRefBytes(const QString& ref, XmlNode root, const QString& folder, int64_t max_bytes) {
  using namespace read_extras_detail;
  if (ref.startsWith(u"ID:"_s, Qt::CaseInsensitive)) {
    const QString id = ref.mid(3);
    for (XmlNode image : GAEBChildren(GAEBChild(root, u"Images"), u"Image")) {
      if (GAEBAttr(image, u"ID") == id) return Decode(image.Text(), max_bytes);
    }
    return std::nullopt;
  }
  if (ref.startsWith(u"URL:"_s, Qt::CaseInsensitive)) {
    if (folder.isEmpty()) return std::nullopt;
    std::optional<QByteArray> bytes = ReadContentFile(folder, ref.mid(4), max_bytes);
    if (!bytes || bytes->isEmpty()) return std::nullopt;
    return bytes;
  }
  return Decode(ref, max_bytes);
}

bool FollowsInDocument(XmlNode node, XmlNode from) {
  if (node.IsNull() || from.IsNull()) return false;
  // The chains from the document down to each node; below their last common node the two branches
  // are siblings, and the order of those siblings decides.
  std::vector<XmlNode> to_node;
  std::vector<XmlNode> to_from;
  for (XmlNode n = node; n; n = n.Parent()) to_node.push_back(n);
  for (XmlNode n = from; n; n = n.Parent()) to_from.push_back(n);
  std::reverse(to_node.begin(), to_node.end());
  std::reverse(to_from.begin(), to_from.end());
  if (!(to_node.front() == to_from.front())) return false;
  size_t common = 0;
  while (common < to_node.size() && common < to_from.size() && to_node[common] == to_from[common]) ++common;
  if (common == to_from.size()) return common < to_node.size();  // below `from`, or `from` itself
  if (common == to_node.size()) return false;                    // an ancestor of `from`
  for (XmlNode s = to_from[common].NextSibling(); s; s = s.NextSibling())
    if (s == to_node[common]) return true;
  return false;
}

}  // namespace gaeb::internal
