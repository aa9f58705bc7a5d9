// The WHOIS client (RFC 3912): asks a WHOIS server about the registered domain of a host and
// gathers the answer into the caller's buffer. Blocking; runs on the caller's thread, so a window
// runs it on a thread of its own.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/resolver.h"
#include "platform/stop_signal.h"

namespace zl {

inline constexpr uint16_t kWhoisPort = 43;

// Socket library numbers for the client's own refusals, so the status line can name them.
inline constexpr int kWsaFault = 10014;            // no room for even the terminator
inline constexpr int kWsaNameTooLong = 10063;      // the domain does not fit the query line
inline constexpr int kWsaInvalidArgument = 10022;  // the domain holds a control character

struct WhoisLimits {
  uint16_t port = kWhoisPort;
  // A blackholed server would otherwise hold the window for the system's connect time-out
  // (about two minutes); the server-list download gives its connect as long.
  std::chrono::milliseconds connect_limit{std::chrono::seconds(15)};
  // How long each receive may wait for more of the answer. It applies to every receive, not
  // only the first: a server that stalls half-way must not hang the window for ever.
  std::chrono::milliseconds reply_wait{std::chrono::seconds(30)};
  // How long the whole query may take, from the connect to the answer's last byte: a server
  // that sends a byte now and then, each within the reply wait, would otherwise hold it for days.
  std::chrono::milliseconds total_limit{std::chrono::seconds(60)};
  // Ends the connect or a wait for the answer at once (the query then fails with
  // kWsaInterrupted); null: each runs to its limit.
  const StopSignal* stop = nullptr;
};

// Asks `server` (a name or dotted address) about the domain of `host` (a name or dotted
// address). Returns the number of bytes gathered into `buffer` (at most size - 1, a NUL after
// them), or -1 when the query failed; the thread's last socket error then names the step that
// failed. What a stalled or trickling server had sent before a limit ran out is kept and
// returned.
int WhoisQuery(const Resolver& resolver, const std::string& server, const std::string& host,
               char* buffer, size_t size, const WhoisLimits& limits = {});

}  // namespace zl
