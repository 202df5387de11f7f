/*
 * Shows Qt strings in test failures, writes and reads test files, and runs xmllint over a finished
 * file. The folder and fixture helpers record a failure with EXPECT, so the test is marked failed
 * but carries on; the schema check hands its result back for the caller to assert. Fixture and
 * schema folders come from the environment first and fall back to the source tree.
 */
#include "testsupport/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

// GoogleTest finds PrintTo by the namespace of the argument's type, so these stay in Qt's.
QT_BEGIN_NAMESPACE
void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toUtf8().toStdString() << '"'; }

void PrintTo(const QByteArray& bytes, std::ostream* os) {
  *os << '"';
  for (const char c : bytes) {
    // Plain char may be signed; without the cast a byte such as 0xE4 would give a negative index
    // into kHex.
    const auto u = static_cast<unsigned char>(c);
    // A backslash is escaped too, as \x5C, so it can't be mistaken for the start of an escape.
    if (u >= 0x20 && u < 0x7F && u != '\\') {
      *os << c;
    } else {
      static const char kHex[] = "0123456789ABCDEF";
      *os << "\\x" << kHex[u >> 4] << kHex[u & 15];
    }
  }
  *os << '"';
}
QT_END_NAMESPACE

namespace testsupport {

TempFolder::TempFolder() { EXPECT_TRUE(dir_.isValid()); }

QString TempFolder::Write(const QString& name, const QByteArray& bytes) const {
  const QString path = File(name);
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  file.write(bytes);
  file.close();
  return path;
}

QString TestDataPath(const QString& relative) {
  QString base = qEnvironmentVariable("RUZU_TESTDATA");
  if (base.isEmpty()) base = QStringLiteral(RUZU_SOURCE_DIR "/testdata");
  return base + u'/' + relative;
}

QByteArray ReadTestData(const QString& relative) {
  QFile file(TestDataPath(relative));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
  return file.readAll();
}

testing::AssertionResult MatchesSchema(const QString& file, const QString& schema) {
  QString folder = qEnvironmentVariable("RUZU_XSD_DIR");
  if (folder.isEmpty()) folder = TestDataPath(QStringLiteral("xsd/3.3"));
  const QString path = folder + u'/' + schema;
  if (!QFileInfo::exists(path)) {
    return testing::AssertionFailure() << "schema " << path.toStdString()
                                       << " missing (testdata/xsd/3.3, or the folder RUZU_XSD_DIR names)";
  }
  QProcess lint;
  lint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("--schema"), path, file});
  if (!lint.waitForStarted() || !lint.waitForFinished(120000)) {
    return testing::AssertionFailure() << "xmllint not runnable (package libxml2-utils)";
  }
  if (lint.exitStatus() != QProcess::NormalExit || lint.exitCode() != 0) {
    return testing::AssertionFailure() << QString::fromLocal8Bit(lint.readAllStandardError()).toStdString();
  }
  return testing::AssertionSuccess();
}

}  // namespace testsupport
