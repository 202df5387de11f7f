// Files named by the content of a GAEB file (a picture's "src" or reference, an external text or
// picture of "ExtDat") are untrusted names. They are resolved only inside the folder of the file
// that names them: relative names only ("/" and "\" both separate; each part the exact name first,
// then the one entry that equals it without regard to letter case), no "..", no absolute, drive, UNC
// or URL form, no link that leads out of the folder, regular files only, and never more than a size
// cap is read. Anything else is refused before the file is opened. Whether a name is missing or
// refused is part of the answer, so a reader can tell the user which.
#pragma once

#include <cstdint>
#include <optional>

#include <QByteArray>
#include <QString>

namespace gaeb::internal {

inline constexpr int64_t kContentFileMaxBytes = int64_t{64} * 1024 * 1024;

enum class ContentFileCheck : uint8_t {
  kFound,    // `path` names a regular file inside the folder
  kMissing,  // an acceptable name, but nothing there (or no folder)
  kRefused,  // the name or what it leads to lies outside the folder, or is no regular file
};

// Looks `name` up inside `folder`; on kFound `path` is the canonical path of the file, else empty.
[[nodiscard]] ContentFileCheck LocateContentFile(const QString& folder, const QString& name, QString& path);
// The bytes of a file found by LocateContentFile; nothing when it is no longer a regular file within
// the cap or cannot be read whole. No link is followed in its place.
[[nodiscard]] std::optional<QByteArray> ReadLocatedFile(const QString& path, int64_t max_bytes = kContentFileMaxBytes);

// The canonical path of `name` inside `folder`, or empty when the name is refused or names no
// regular file there.
[[nodiscard]] QString ResolveContentFile(const QString& folder, const QString& name);
// The bytes of the file `name` inside `folder`; nothing when missing, refused, unreadable or larger
// than `max_bytes`.
[[nodiscard]] std::optional<QByteArray> ReadContentFile(const QString& folder, const QString& name, int64_t max_bytes);

}  // namespace gaeb::internal
