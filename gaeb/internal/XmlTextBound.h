// The bound of one long text of a DA XML item. What a text element shows is counted (the characters
// of its text, pictures' data left out); an element that shows more than the readers take of a text
// (kMaxPlainTextChars) is converted from a copy cut there, so a text of hundreds of megabytes never
// enters the conversion whole. The file's document is only read: workers converting texts ahead
// may read it at the same time. A copy belongs to the thread that made it.
#pragma once

#include <cstdint>
#include <memory>

#include "text/Utils.XML.h"

namespace gaeb::internal {

// The characters (UTF-16 code units) of the text and CDATA below `element`, without those inside
// pictures ("Image", "image"); 0 for null. The walk keeps no stack: any depth is counted.
[[nodiscard]] int64_t XmlTextShownChars(XmlNode element);

// The characters of the text and CDATA nodes more than `depth` levels below `text` (its children
// are level 1): what a conversion that reads `depth` levels leaves out. 0 for null; no stack.
[[nodiscard]] int64_t XmlTextCharsBelowDepth(XmlNode text, int depth);

// `element` when it shows at most `limit` characters (`length` 0); else a copy of it as the root of
// a new document `holder` that keeps everything before the limit, the text node the limit
// falls in cut there (never inside a surrogate pair) and nothing after it, and `length` the
// characters it shows.
[[nodiscard]] XmlNode BoundXmlText(XmlNode element, int64_t limit, std::unique_ptr<XmlDocument>& holder,
                                   int64_t& length);

}  // namespace gaeb::internal
