// Runs work on a widget's thread: at once when already there, else as a blocking call that the
// window's thread serves (also while it waits in WaitServingWorkers).
#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <functional>

namespace zl {

inline void RunOnThreadOf(QObject* context, const std::function<void()>& fn) {
  if (QThread::currentThread() == context->thread()) {
    fn();
  } else {
    QMetaObject::invokeMethod(context, fn, Qt::BlockingQueuedConnection);
  }
}

}  // namespace zl
