// Helpers every test executable links: printers so GoogleTest shows QString and QByteArray values,
// a self-deleting temporary folder, and the path of the shared test fixtures.
#pragma once

#include <optional>
#include <ostream>

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

QT_BEGIN_NAMESPACE
void PrintTo(const QString& text, std::ostream* os);
void PrintTo(const QByteArray& bytes, std::ostream* os);
QT_END_NAMESPACE

namespace testsupport {

// A fresh folder below the system temporary folder, removed with everything in it on destruction.
class TempFolder {
 public:
  TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  [[nodiscard]] QString Path() const { return dir_.path(); }
  [[nodiscard]] QString File(const QString& name) const { return dir_.filePath(name); }
  // Writes bytes to `name` inside the folder and returns the full path.
  QString Write(const QString& name, const QByteArray& bytes) const;

 private:
  QTemporaryDir dir_;
};

// Absolute path of a file below testdata/.
[[nodiscard]] QString TestDataPath(const QString& relative);
// Contents of a file below testdata/; fails the current test when it cannot be read.
[[nodiscard]] QByteArray ReadTestData(const QString& relative);
// xmllint's verdict on `file` against `schema_name` of the DA XML 3.3 schemas beside the sources:
// empty when the file is valid, the messages otherwise; nullopt when the schemas or xmllint are
// missing (the caller skips the check, saying so).
[[nodiscard]] std::optional<QString> DAXMLSchemaErrors(const QString& file, const QString& schema_name);

}  // namespace testsupport
