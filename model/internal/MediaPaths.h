// Paths of room media. A stored name of a medium copied into the media folder is untrusted text: it
// is resolved only below that folder. "\" and "/" both separate, drive, UNC and rooted names are
// refused, the result is made canonical (links of existing parts resolved) and must lie strictly
// below the folder; otherwise the answer is empty and nothing may be touched.
#pragma once

#include <QString>

namespace model::internal {

// Whether `name` is rooted: a drive ("C:"), a UNC name ("\\server") or a leading delimiter.
[[nodiscard]] bool IsRootedMediaName(const QString& name);
// The canonical path of the stored relative `name` below `folder`, with "/" as separator; a trailing
// delimiter of `name` is kept. Empty when `folder` or `name` is empty or the name leaves the folder.
[[nodiscard]] QString ContainedPath(const QString& folder, const QString& name);
// Whether `file` lies strictly below `folder`, compared by canonical path components (letter case
// counts); `relative` gets the path of the file below the folder with "/" separators.
[[nodiscard]] bool ContainsPath(const QString& folder, const QString& file, QString& relative);
// Removes the empty folders above `path` up to, but not including, `stop` (both canonical); stops
// silently at the first folder that is not empty or cannot be removed. Nothing when `path` does not
// lie below `within`.
void RemoveEmptyFolders(const QString& path, const QString& within, const QString& stop);

}  // namespace model::internal
