#include "gaeb/internal/ContentFiles.h"

#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include "gaeb/internal/ExtFileResolver.h"

namespace gaeb::internal {

namespace {

// The parts of a relative name; nothing for a rooted, drive, UNC or URL name and for "..".
std::optional<QStringList> RelativeParts(const QString& name) {
  if (name.isEmpty() || name.contains(u':') || name.contains(QChar(0))) return std::nullopt;
  if (name.startsWith(u'/') || name.startsWith(u'\\')) return std::nullopt;
  QStringList parts;
  QString part;
  for (const QChar c : name + u'/') {
    if (c != u'/' && c != u'\\') {
      part += c;
      continue;
    }
    if (part == u"..") return std::nullopt;
    if (!part.isEmpty() && part != u".") parts << part;
    part.clear();
  }
  if (parts.isEmpty()) return std::nullopt;
  return parts;
}

}  // namespace

QString ResolveContentFile(const QString& folder, const QString& name) {
  if (folder.isEmpty()) return {};
  const std::optional<QStringList> parts = RelativeParts(name);
  if (!parts) return {};
  const QString base = QFileInfo(folder).canonicalFilePath();
  if (base.isEmpty()) return {};
  // Links are resolved first, then the result must still lie strictly inside the folder.
  const QString path = QFileInfo(base + u'/' + parts->join(u'/')).canonicalFilePath();
  if (path.isEmpty() || !path.startsWith(base + u'/')) return {};
  struct stat st {};
  const QByteArray native = QFile::encodeName(path);
  if (::stat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  return path;
}

std::optional<QByteArray> ReadContentFile(const QString& folder, const QString& name, int64_t max_bytes) {
  const QString path = ResolveContentFile(folder, name);
  if (path.isEmpty()) return std::nullopt;
  // The checked path is canonical; the read opens no link in its place, and only a regular file
  // within the cap.
  return ReadExtFile(path, max_bytes);
}

}  // namespace gaeb::internal
