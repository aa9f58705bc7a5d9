// Downloads the game's server list from the operator's list service and rewrites SERVER.CFG
// from it. Blocking, so a window runs it on a thread of its own; progress goes to the status line.
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <string>

#include "core/endpoints.h"
#include "core/status_line.h"
#include "platform/resolver.h"
#include "platform/socket_address.h"
#include "platform/stop_signal.h"

namespace zl {

struct ServerListOptions {
  std::string host = kListServerHost;
  std::string port = kListServerPort;  // decimal text
  std::string domain_suffix = kOperatorDomainSuffix;
  // The connect runs on its own thread, broken off when still pending after this long.
  std::chrono::milliseconds connect_limit{15000};
  // The whole reply must have come within this long after the request went out.
  std::chrono::milliseconds reply_limit{60000};
  // Once data flows, this long without more data ends the reply: the service sends its list
  // and may keep the connection open.
  std::chrono::milliseconds idle_gap{2000};
  // Breaks off the connect or the wait for the reply at once, leaving the server file as it
  // was; null: each runs to its limit.
  const StopSignal* stop = nullptr;
};

// What the connect thread is given; it lives in UpdateServerList's frame, which outlasts the
// thread.
struct ConnectRequest {
  int socket = -1;
  SocketAddress address;
};

// One blocking connect. 0 when connected, else the socket library's error number.
int ConnectThread(const ConnectRequest& request);

// Status texts this download shows when the reply brought nothing to write, or the new file
// could not be written. The old server file stays in both cases.
inline constexpr char kNoServersStatus[] =
    "No servers in the list received; server list unchanged.";
inline constexpr char kWriteFailedStatus[] =
    "Could not write the server file; server list unchanged.";

// True when a reply with at least one server came and the server file at server_file_path was
// replaced by one built from it; false on every failure, the file then being as it was.
bool UpdateServerList(StatusLine& status, const Resolver& resolver,
                      const std::string& server_file_path,
                      const ServerListOptions& options = ServerListOptions());

}  // namespace zl
