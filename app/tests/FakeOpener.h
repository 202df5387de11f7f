// The desktop's opener replaced for a test: a script in the test's folder that writes each file it is
// started with into a log. The previous opener comes back when the fake goes.
#pragma once

#include <sys/stat.h>

#include <QFile>
#include <QString>
#include <QStringList>
#include <QThread>

#include "foundation/Utils.FileTools.h"
#include "testsupport/TestSupport.h"

namespace apptest {

class FakeOpener {
 public:
  explicit FakeOpener(const testsupport::TempFolder& tmp) : log_(tmp.File(QStringLiteral("opened.log"))) {
    const QString opener =
        tmp.Write(QStringLiteral("fake-opener"), "#!/bin/sh\necho \"$1\" >> \"" + QFile::encodeName(log_) + "\"\n");
    ::chmod(QFile::encodeName(opener).constData(), 0755);
    previous_ = ShellOpener();
    SetShellOpener(opener);
  }
  ~FakeOpener() { SetShellOpener(previous_); }
  FakeOpener(const FakeOpener&) = delete;
  FakeOpener& operator=(const FakeOpener&) = delete;

  // The files opened so far, once the opener wrote at least `expected` of them (it runs detached).
  [[nodiscard]] QStringList Opened(int expected) const {
    for (int i = 0; i < 500; ++i) {
      QFile log(log_);
      if (log.open(QIODevice::ReadOnly)) {
        const QStringList lines = QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
        if (lines.size() >= expected) return lines;
      }
      if (expected == 0) break;
      QThread::msleep(10);
    }
    return {};
  }

 private:
  const QString log_;
  QString previous_;
};

}  // namespace apptest
