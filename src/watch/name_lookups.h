// Reverse lookups of the addresses a watch meets, on a thread of their own: a lookup may take
// seconds, and the rounds never wait for one. Each address is looked up once.
//
// The system's resolver cannot be broken off, so ending the lookups never waits for one under
// way: their thread runs on by itself until that lookup returns, then ends. All it touches
// after its owner has gone it holds a share of (the queue, the results, the resolver).
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ip_address.h"
#include "platform/resolver.h"

namespace zl {

class NameLookups {
 public:
  explicit NameLookups(std::shared_ptr<const Resolver> resolver);
  // Returns at once; a lookup under way finishes on its thread and its name is dropped.
  ~NameLookups();
  NameLookups(const NameLookups&) = delete;
  NameLookups& operator=(const NameLookups&) = delete;

  // Asks for the name of `address` (once; later asks do nothing).
  void Ask(const IpAddress& address);
  // The lookups finished since the last call, each with its name (empty: the address has none).
  std::vector<std::pair<IpAddress, std::string>> TakeFound();

 private:
  struct State;
  static void Run(const std::shared_ptr<State>& state);

  std::shared_ptr<State> state_;
};

}  // namespace zl
