#include "watch/name_lookups.h"

namespace zl {

NameLookups::NameLookups(const Resolver& resolver)
    : resolver_(resolver), thread_([this] { Run(); }) {}

NameLookups::~NameLookups() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
    queue_.clear();
  }
  wake_.notify_all();
  thread_.join();
}

void NameLookups::Ask(const IpAddress& address) {
  {
    std::lock_guard lock(mu_);
    if (!asked_.insert(address).second) return;
    queue_.push_back(address);
  }
  wake_.notify_one();
}

std::vector<std::pair<IpAddress, std::string>> NameLookups::TakeFound() {
  std::lock_guard lock(mu_);
  return std::exchange(found_, {});
}

void NameLookups::Run() {
  std::unique_lock lock(mu_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    IpAddress address = queue_.front();
    queue_.pop_front();
    lock.unlock();
    std::string name;
    const bool ok = resolver_.GetHostByAddr(address, &name);
    lock.lock();
    found_.emplace_back(address, ok ? std::move(name) : std::string{});
  }
}

}  // namespace zl
