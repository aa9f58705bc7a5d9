/*
 * Feeds addresses to one worker thread and collects the names it finds. Ask queues an address, Run
 * takes it out and calls the resolver, and TakeFound hands over what has gathered since; the mutex
 * in the shared State guards the queue, the results and the stop flag.
 */
#include "watch/name_lookups.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

namespace zl {

struct NameLookups::State {
  explicit State(std::shared_ptr<const Resolver> r) : resolver(std::move(r)) {}
  const std::shared_ptr<const Resolver> resolver;
  std::mutex mu;
  std::condition_variable wake;
  std::deque<IpAddress> queue;
  std::set<IpAddress> asked;
  std::vector<std::pair<IpAddress, std::string>> found;
  bool stopping = false;
};

NameLookups::NameLookups(std::shared_ptr<const Resolver> resolver)
    : state_(std::make_shared<State>(std::move(resolver))) {
  // Detached: it holds its own share of the state, and ends once told to and out of the
  // resolver.
  std::thread([state = state_] { Run(state); }).detach();
}

NameLookups::~NameLookups() {
  {
    std::lock_guard lock(state_->mu);
    state_->stopping = true;
    state_->queue.clear();
  }
  state_->wake.notify_all();
}

void NameLookups::Ask(const IpAddress& address) {
  {
    std::lock_guard lock(state_->mu);
    // Entries stay in the set after their lookup, so an address whose lookup failed is not tried
    // again either.
    if (!state_->asked.insert(address).second) return;
    state_->queue.push_back(address);
  }
  state_->wake.notify_one();
}

std::vector<std::pair<IpAddress, std::string>> NameLookups::TakeFound() {
  std::lock_guard lock(state_->mu);
  return std::exchange(state_->found, {});
}

void NameLookups::Run(const std::shared_ptr<State>& state) {
  std::unique_lock lock(state->mu);
  for (;;) {
    state->wake.wait(lock, [&] { return state->stopping || !state->queue.empty(); });
    if (state->stopping) return;
    IpAddress address = state->queue.front();
    state->queue.pop_front();
    // Unlocked for the slow call, so that Ask, TakeFound and the destructor do not wait for the
    // resolver.
    lock.unlock();
    std::string name;
    const bool ok = state->resolver->GetHostByAddr(address, &name);
    lock.lock();
    // The owner may have gone during the lookup.
    if (state->stopping) return;
    state->found.emplace_back(address, ok ? std::move(name) : std::string{});
  }
}

}  // namespace zl
