#include "gaeb/internal/ContentFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace gaeb::internal {

namespace content_files_detail {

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

// `folder` + `part`, the exact name first, else the one entry whose name equals it without regard
// to case (the first in name order when several do); empty when none.
QString FindPart(const QString& folder, const QString& part) {
  const QString exact = folder + u'/' + part;
  if (QFileInfo::exists(exact)) return exact;
  const QStringList entries =
      QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
  for (const QString& entry : entries) {
    if (entry.compare(part, Qt::CaseInsensitive) == 0) return folder + u'/' + entry;
  }
  return {};
}

bool IsRegularFile(const QString& path) {
  struct stat st {};
  const QByteArray native = QFile::encodeName(path);
  return ::stat(native.constData(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace content_files_detail

ContentFileCheck LocateContentFile(const QString& folder, const QString& name, QString& path) {
  using namespace content_files_detail;
  path.clear();
  const std::optional<QStringList> parts = RelativeParts(name);
  if (!parts) return ContentFileCheck::kRefused;
  if (folder.isEmpty()) return ContentFileCheck::kMissing;
  const QString base = QFileInfo(folder).canonicalFilePath();
  if (base.isEmpty()) return ContentFileCheck::kMissing;
  QString current = base;
  for (const QString& part : *parts) {
    current = FindPart(current, part);
    if (current.isEmpty()) return ContentFileCheck::kMissing;
  }
  // Links are resolved, then the result must still lie strictly inside the folder.
  const QString canonical = QFileInfo(current).canonicalFilePath();
  if (canonical.isEmpty()) return ContentFileCheck::kMissing;  // a dangling link
  if (!canonical.startsWith(base + u'/')) return ContentFileCheck::kRefused;
  if (!IsRegularFile(canonical)) return ContentFileCheck::kRefused;
  path = canonical;
  return ContentFileCheck::kFound;
}

std::optional<QByteArray> ReadLocatedFile(const QString& path, int64_t max_bytes) {
  const QByteArray native = QFile::encodeName(path);
  // No link may stand in the checked place meanwhile, and a FIFO must not block the open.
  const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<QByteArray> result;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 && st.st_size <= max_bytes) {
    QByteArray bytes(static_cast<qsizetype>(st.st_size), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + done, static_cast<size_t>(bytes.size() - done));
      if (n <= 0) break;
      done += n;
    }
    if (done == bytes.size()) result = std::move(bytes);
  }
  ::close(fd);
  return result;
}

QString ResolveContentFile(const QString& folder, const QString& name) {
  QString path;
  return LocateContentFile(folder, name, path) == ContentFileCheck::kFound ? path : QString();
}

std::optional<QByteArray> ReadContentFile(const QString& folder, const QString& name, int64_t max_bytes) {
  const QString path = ResolveContentFile(folder, name);
  if (path.isEmpty()) return std::nullopt;
  return ReadLocatedFile(path, max_bytes);
}

}  // namespace gaeb::internal
