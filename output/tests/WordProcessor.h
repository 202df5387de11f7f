// The office suite's word processor and the PDF tools, run as other programs for the printout tests:
// an RTF file converted to PDF, its text read back. Each returns empty (and the caller skips,
// naming the package) where a program is missing.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "testsupport/TestSupport.h"

namespace wordprocessor {

// Runs a program with its argument vector (never a shell); the standard output, empty on failure.
inline QByteArray RunProgram(const QString& program, const QStringList& args, int timeout_ms) {
  QProcess process;
  process.setProgram(program);
  process.setArguments(args);
  process.setProcessChannelMode(QProcess::SeparateChannels);
  process.start();
  if (!process.waitForFinished(timeout_ms)) {
    process.kill();
    process.waitForFinished(5000);
    ADD_FAILURE() << program.toStdString() << " did not finish in time";
    return {};
  }
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    ADD_FAILURE() << program.toStdString() << " failed: " << process.readAllStandardError().toStdString();
    return {};
  }
  return process.readAllStandardOutput();
}

// What is missing of the word processor and the PDF tools, as the package to install; empty when
// both are there.
inline QString Missing() {
  if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
    return QStringLiteral("soffice is missing (package libreoffice-writer-nogui)");
  if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
    return QStringLiteral("pdftotext is missing (package poppler-utils)");
  return {};
}

// The RTF file converted to PDF in `folder` (with a profile of its own there, so a running office
// or the user's settings play no part); the PDF's path, empty when it was not made.
inline QString ToPdf(const testsupport::TempFolder& folder, const QString& rtf) {
  const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
  if (soffice.isEmpty()) return {};
  const QString profile = QUrl::fromLocalFile(folder.File(QStringLiteral("profile"))).toString();
  RunProgram(
      soffice,
      {QStringLiteral("-env:UserInstallation=") + profile, QStringLiteral("--headless"), QStringLiteral("--convert-to"),
       QStringLiteral("pdf"), QStringLiteral("--outdir"), folder.File(QStringLiteral("pdf")), rtf},
      600000);
  const QString pdf = folder.File(QStringLiteral("pdf/") + QFileInfo(rtf).completeBaseName() + QStringLiteral(".pdf"));
  return QFileInfo::exists(pdf) ? pdf : QString();
}

// The PDF's text, pages separated by form feeds; `options` as pdftotext takes them ("-layout").
inline QString PdfText(const QString& pdf, const QStringList& options = {}) {
  const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
  if (pdftotext.isEmpty() || pdf.isEmpty()) return {};
  return QString::fromUtf8(RunProgram(pdftotext, QStringList(options) << pdf << QStringLiteral("-"), 120000));
}

// The fonts the PDF embeds, as pdffonts lists them.
inline QString PdfFonts(const QString& pdf) {
  const QString pdffonts = QStandardPaths::findExecutable(QStringLiteral("pdffonts"));
  if (pdffonts.isEmpty() || pdf.isEmpty()) return {};
  return QString::fromUtf8(RunProgram(pdffonts, {pdf}, 60000));
}

}  // namespace wordprocessor
