#include "widgets/waited_work.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <algorithm>
#include <atomic>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

namespace zl {
namespace {

struct Waited {
  StopSignal stop;
  std::atomic<bool> done{false};
};

// The works being waited for, innermost last. The window's thread alone touches it.
std::vector<Waited*>& Pending() {
  static std::vector<Waited*> pending;
  return pending;
}

}  // namespace

void RunWaitedWork(const std::function<void(const StopSignal& stop)>& work) {
  Waited waited;
  std::thread worker;
  try {
    worker = std::thread([&waited, &work] {
      work(waited.stop);
      waited.done = true;
      // Wakes the wait below, which sleeps until an event comes.
      QMetaObject::invokeMethod(
          QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
    });
  } catch (const std::system_error&) {
    work(waited.stop);
    return;
  }
  Pending().push_back(&waited);
  while (!waited.done.load())
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents |
                                    QEventLoop::ExcludeUserInputEvents);
  worker.join();
  std::erase(Pending(), &waited);
}

void StopWaitedWork() {
  for (Waited* waited : Pending()) waited->stop.Raise();
}

}  // namespace zl
