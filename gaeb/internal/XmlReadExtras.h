// Small readings of the DA XML reader: the header outline (the header elements as indented text,
// for the option that puts it into the BQ's text), the picture references that a text conversion
// hands out instead of embedding the pictures ("ID:" a picture of the document's store, "URL:" a
// file beside the document, anything else the picture's data in base64), and the document order of
// two elements (a reference may name an element that follows it).
#pragma once

#include <cstdint>
#include <optional>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "text/Utils.XML.h"

namespace gaeb::internal {

// The outline of `element` at `indent` blanks appended to `lines`: "[name]", then each leaf child as
// "name: text" (a text of several lines continues on lines of its own), each child with children
// nested two blanks deeper, except "AddText" and "BoQ". Nothing for an element without children.
void AppendHeaderOutline(XmlNode element, int indent, QStringList& lines);

// The bytes a picture reference stands for. "ID:" looks the picture up in "Images" below `root` by
// its "ID"; "URL:" reads a file inside `folder` (a relative name only, see ContentFiles.h; none
// without a folder); other texts are decoded from base64. Nothing when the reference leads nowhere,
// is refused, or exceeds `max_bytes`.
[[nodiscard]] std::optional<QByteArray> PictureRefBytes(const QString& ref, XmlNode root, const QString& folder,
                                                        int64_t max_bytes);

// Whether `node` follows `from` in document order; a descendant of `from` follows it, `from` itself
// and its ancestors do not. False for nodes of different documents and for null nodes.
[[nodiscard]] bool FollowsInDocument(XmlNode node, XmlNode from);

}  // namespace gaeb::internal
