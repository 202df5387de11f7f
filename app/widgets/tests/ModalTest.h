// Acting on modal windows from a test: WhenModal<T>(act) waits (polling every 10 ms, at most 5 s) for
// the next modal window of type T and runs `act` on it inside its own event loop. Arm it before the
// call that opens the window. When none comes the test fails and the modal window then open (if any)
// is rejected, so a wrong path never hangs the test run.
#pragma once

#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>

template <class T>
void WhenModal(std::function<void(T&)> act) {
  auto* timer = new QTimer(QCoreApplication::instance());
  auto tries = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, tries, act = std::move(act)] {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* window = dynamic_cast<T*>(modal); window != nullptr && window->isVisible()) {
      timer->stop();
      timer->deleteLater();
      act(*window);
      return;
    }
    if (++*tries < 500) return;
    timer->stop();
    timer->deleteLater();
    ADD_FAILURE() << "no modal window of the expected type";
    if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
  });
  timer->start(10);
}
