// Helpers every test executable links: printers so GoogleTest shows QString and QByteArray values,
// a self-deleting temporary folder, the path of the shared test fixtures and the check of a file
// against the official GAEB DA XML schemas.
#pragma once

#include <cstddef>
#include <ostream>

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

QT_BEGIN_NAMESPACE
void PrintTo(const QString& text, std::ostream* os);
void PrintTo(const QByteArray& bytes, std::ostream* os);
QT_END_NAMESPACE

namespace testsupport {

// Whether this program runs under AddressSanitizer (CI's sanitizer build), where every test takes
// several times as long: a test that sweeps a space of cases (every single damage of a file, say)
// runs a fixed sample of them there, and every case in the Release build.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kUnderSanitizers = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kUnderSanitizers = true;
#else
inline constexpr bool kUnderSanitizers = false;
#endif
#else
inline constexpr bool kUnderSanitizers = false;
#endif

// Whether the `index`th case of a sweep runs: every case in the Release build, every `stride`th under
// the sanitizers (a fixed sample, the same on every run).
[[nodiscard]] constexpr bool InSweepSample(size_t index, size_t stride) {
  return !kUnderSanitizers || index % stride == 0;
}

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
// Validates `file` with xmllint against `schema` (a file name such as
// "GAEB_DA_XML_84_3.3_2021-05.xsd") of the DA XML 3.3 schemas in testdata/xsd/3.3, or in the folder
// RUZU_XSD_DIR names. A missing schema or xmllint fails the check, so a bid is never passed
// unvalidated.
[[nodiscard]] testing::AssertionResult MatchesSchema(const QString& file, const QString& schema);

}  // namespace testsupport
