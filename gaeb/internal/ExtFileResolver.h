// External files named inside a GAEB file ("ExtDat": pictures, RTF texts) are untrusted names. They
// are looked up only inside the folder of the GAEB file and its sub-folders: "/" and "\" both
// separate, the exact name is tried first, then each part without regard to letter case. Absolute,
// drive, UNC and URL names, "..", links that lead out of the folder and anything but a regular file
// are refused before anything is opened, and never more than a size cap is read.
// TODO(GAEB: GAEB device base, DA XML document format and text objects): fold into the one resolver
// of content files when it lands.
#pragma once

#include <cstdint>
#include <optional>

#include <QByteArray>
#include <QString>

namespace gaeb::internal {

inline constexpr int64_t kExtFileMaxBytes = int64_t{64} * 1024 * 1024;

enum class ExtFileCheck : uint8_t {
  kFound,    // `path` names a regular file inside the folder
  kMissing,  // an acceptable name, but nothing there
  kRefused,  // the name or what it leads to lies outside the folder, or is no regular file
};

// Looks `name` up inside `folder`; on kFound `path` is the canonical path of the file.
[[nodiscard]] ExtFileCheck LocateExtFile(const QString& folder, const QString& name, QString& path);
// The bytes of a file found by LocateExtFile; nothing when it is no longer a regular file inside
// the cap or cannot be read whole.
[[nodiscard]] std::optional<QByteArray> ReadExtFile(const QString& path, int64_t max_bytes = kExtFileMaxBytes);

}  // namespace gaeb::internal
