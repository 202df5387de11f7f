/*
 * Turns media names into paths and back, and clears emptied folders. Both sides of a comparison
 * are first made canonical and then matched component by component, so "/media2/x" does not count
 * as lying below "/media", as a plain prefix test would have it. When a path cannot be made
 * canonical, the functions return an empty or false result, or do nothing.
 */
#include "model/internal/MediaPaths.h"

#include <filesystem>
#include <system_error>

namespace model::internal {

namespace fs = std::filesystem;

namespace {

fs::path ToPath(const QString& text) { return fs::path(text.toStdU16String()); }
QString FromPath(const fs::path& path) { return QString::fromStdU16String(path.generic_u16string()); }

// The canonical form of `path`; links of the existing part resolved, "." and ".." removed.
bool Canonical(const fs::path& path, fs::path& result) {
  std::error_code error;
  result = fs::weakly_canonical(path, error);
  if (error) return false;
  result = result.lexically_normal();
  // "media/" ends in an empty file name; taking the parent drops the separator, so it compares
  // equal to "media".
  if (result.has_filename() == false && result.has_parent_path()) result = result.parent_path();
  return true;
}

// Whether `inner` lies strictly below `outer`, component by component.
bool StrictlyBelow(const fs::path& outer, const fs::path& inner) {
  auto o = outer.begin();
  auto i = inner.begin();
  for (; o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;  // a trailing separator
    if (i == inner.end() || *o != *i) return false;
  }
  for (; i != inner.end(); ++i) {
    if (!i->empty()) return true;
  }
  return false;
}

}  // namespace

bool IsRootedMediaName(const QString& name) {
  if (name.startsWith(u'\\') || name.startsWith(u'/')) return true;
  return name.size() >= 2 && name[1] == u':' && name[0].isLetter();
}

QString ContainedPath(const QString& folder, const QString& name) {
  // Rooted names have to go before the join below: appending an absolute path with "/" would
  // discard the folder.
  if (folder.isEmpty() || name.isEmpty() || IsRootedMediaName(name) || name.contains(QChar(0))) return {};
  QString relative = name;
  relative.replace(u'\\', u'/');
  // Remembered here because Canonical strips a final separator.
  const bool trailing = relative.endsWith(u'/');
  fs::path base;
  fs::path target;
  if (!Canonical(ToPath(folder), base) || !Canonical(ToPath(folder) / ToPath(relative), target)) return {};
  if (!StrictlyBelow(base, target)) return {};
  QString result = FromPath(target);
  if (trailing && !result.endsWith(u'/')) result += u'/';
  return result;
}

bool ContainsPath(const QString& folder, const QString& file, QString& relative) {
  relative.clear();
  if (folder.isEmpty() || file.isEmpty()) return false;
  fs::path base;
  fs::path target;
  if (!Canonical(ToPath(folder), base) || !Canonical(ToPath(file), target)) return false;
  if (!StrictlyBelow(base, target)) return false;
  relative = FromPath(target.lexically_relative(base));
  return true;
}

void RemoveEmptyFolders(const QString& path, const QString& within, const QString& stop) {
  fs::path current;
  fs::path inside;
  fs::path end;
  if (!Canonical(ToPath(path), current) || !Canonical(ToPath(within), inside) || !Canonical(ToPath(stop), end)) return;
  if (!StrictlyBelow(inside, current) && current != inside) return;
  // With `path` /m/a/b/x.jpg and `stop` /m this tries /m/a/b, then /m/a, and ends at /m, which is
  // not strictly below itself.
  for (current = current.parent_path(); StrictlyBelow(end, current); current = current.parent_path()) {
    std::error_code error;
    if (!fs::is_directory(current, error) || !fs::is_empty(current, error) || error) return;
    // A directory is removed only while empty, so a file that appears after the check above keeps
    // its folder.
    if (!fs::remove(current, error) || error) return;
  }
}

}  // namespace model::internal
