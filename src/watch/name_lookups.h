// Reverse lookups of the addresses a watch meets, on a thread of their own: a lookup may take
// seconds, and the rounds never wait for one. Each address is looked up once.
#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/ip_address.h"
#include "platform/resolver.h"

namespace zl {

class NameLookups {
 public:
  explicit NameLookups(const Resolver& resolver);
  // Waits for the lookup under way, if any (the system's resolver cannot be broken off).
  ~NameLookups();
  NameLookups(const NameLookups&) = delete;
  NameLookups& operator=(const NameLookups&) = delete;

  // Asks for the name of `address` (once; later asks do nothing).
  void Ask(const IpAddress& address);
  // The lookups finished since the last call, each with its name (empty: the address has none).
  std::vector<std::pair<IpAddress, std::string>> TakeFound();

 private:
  void Run();

  const Resolver& resolver_;
  std::mutex mu_;
  std::condition_variable wake_;
  std::deque<IpAddress> queue_;
  std::set<IpAddress> asked_;
  std::vector<std::pair<IpAddress, std::string>> found_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace zl
