#include "gaeb/internal/ExtFileResolver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

namespace gaeb::internal {

namespace {

// The parts of a relative name; nothing for a rooted, drive, UNC or URL name and for "..".
std::optional<QStringList> RelativeParts(const QString& name) {
  if (name.isEmpty() || name.contains(u':') || name.contains(QChar(0))) return std::nullopt;
  if (name.startsWith(u'/') || name.startsWith(u'\\')) return std::nullopt;
  QStringList parts;
  for (const QString& part : name.split(QRegularExpression(QStringLiteral("[/\\\\]")))) {
    if (part == u"..") return std::nullopt;
    if (!part.isEmpty() && part != u".") parts << part;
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

}  // namespace

ExtFileCheck LocateExtFile(const QString& folder, const QString& name, QString& path) {
  path.clear();
  const std::optional<QStringList> parts = RelativeParts(name);
  if (!parts) return ExtFileCheck::kRefused;
  const QString base = QFileInfo(folder).canonicalFilePath();
  if (base.isEmpty()) return ExtFileCheck::kMissing;
  QString current = base;
  for (const QString& part : *parts) {
    current = FindPart(current, part);
    if (current.isEmpty()) return ExtFileCheck::kMissing;
  }
  // Links are resolved, then the result must still lie strictly inside the folder.
  const QString canonical = QFileInfo(current).canonicalFilePath();
  if (canonical.isEmpty()) return ExtFileCheck::kMissing;  // a dangling link
  if (!canonical.startsWith(base + u'/')) return ExtFileCheck::kRefused;
  if (!IsRegularFile(canonical)) return ExtFileCheck::kRefused;
  path = canonical;
  return ExtFileCheck::kFound;
}

std::optional<QByteArray> ReadExtFile(const QString& path, int64_t max_bytes) {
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

}  // namespace gaeb::internal
