// Files named by the content of a document (a picture's "src", an external text) are untrusted
// names. They are resolved only inside the folder of the document that names them: relative names
// only ("/" and "\" both separate), no "..", no absolute, drive, UNC or URL form, no link that leads
// out of the folder, regular files only, and never more than a size cap is read. Anything else is
// refused before the file is opened.
#pragma once

#include <cstdint>
#include <optional>

#include <QByteArray>
#include <QString>

namespace gaeb::internal {

// The canonical path of `name` inside `folder`, or empty when the name is refused or names no
// regular file there.
[[nodiscard]] QString ResolveContentFile(const QString& folder, const QString& name);
// The bytes of the file `name` inside `folder` (see above); nothing when refused, unreadable or
// larger than `max_bytes`.
[[nodiscard]] std::optional<QByteArray> ReadContentFile(const QString& folder, const QString& name, int64_t max_bytes);

}  // namespace gaeb::internal
