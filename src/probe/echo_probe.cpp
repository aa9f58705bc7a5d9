/*
 * Resolves a host text, sends the address one echo and copies the reply into an EchoResult. The
 * shorter EchoProbe lends the other a handle that lives for one call, while a caller of the longer
 * one keeps its handle between probes. Apart from the early returns for null arguments, each path
 * ends by storing the status as the thread's last socket error.
 */
#include "probe/echo_probe.h"

#include "core/probe_settings.h"
#include "platform/socket_error.h"
#include "platform/status_code.h"

namespace zl {

std::string ReverseName(const Resolver& resolver, const IpAddress& address) {
  std::string name;
  if (!resolver.GetHostByAddr(address, &name)) return "";
  return name;
}

uint32_t ResolveFailureStatus(ResolveFailure failure) {
  // kNone shares the failed lookup's status, so a caller must check for success before asking.
  switch (failure) {
    case ResolveFailure::kZoneNotLinkLocal:
      return kStZoneNotLinkLocal;
    case ResolveFailure::kUnknownInterface:
      return kStUnknownInterface;
    case ResolveFailure::kNone:
    case ResolveFailure::kUnknownHost:
      break;
  }
  return kStDnsLookupFailed;
}

bool EchoProbe(const NetServices& net, const char* host, uint32_t data_size, uint32_t ttl,
               uint32_t tos, uint32_t timeout_ms, uint32_t options, EchoResult* result,
               int stop_fd) {
  // A probe of its own: its echo service is closed again when it is done.
  std::unique_ptr<EchoHandle> echo;
  return EchoProbe(net, echo, host, data_size, ttl, tos, timeout_ms, options, result, stop_fd);
}

bool EchoProbe(const NetServices& net, std::unique_ptr<EchoHandle>& echo, const char* host,
               uint32_t data_size, uint32_t ttl, uint32_t tos, uint32_t timeout_ms,
               uint32_t options, EchoResult* result, int stop_fd) {
  if (result == nullptr) return false;
  if (host == nullptr) {
    result->status = kStDnsLookupFailed;
    return false;
  }
  *result = EchoResult{};
  IpAddress destination;
  if (const ResolveFailure failure = ResolveHost(*net.resolver, host, net.Family(), &destination);
      failure != ResolveFailure::kNone) {
    result->status = ResolveFailureStatus(failure);
  } else if (echo != nullptr || (echo = net.echo->Open()) != nullptr) {
    EchoOptions opt;
    opt.destination = destination;
    opt.data_size = data_size;
    // Only the low eight bits are kept, so a ttl of 300 goes out as 44.
    opt.ttl = static_cast<uint8_t>(ttl & 0xFF);
    opt.tos = static_cast<uint8_t>(tos & 0xFF);
    opt.timeout_ms = timeout_ms;
    opt.stop_fd = stop_fd;
    EchoReply reply;
    echo->SendEcho(opt, &reply);
    result->status = reply.status;
    result->address = reply.address;
    result->rtt_ms = reply.rtt_ms;
    result->rtt_us = reply.rtt_us;
    // Whoever answered is named, whatever the status, so a router reporting an expired TTL gets
    // its reverse lookup too.
    if (!result->address.is_unspecified() && (options & kNoReverseLookup) == 0) {
      result->has_name = true;
      result->host_name = ReverseName(*net.resolver, result->address);
    }
  }
  // Set last, because a failed reverse lookup leaves an error of its own.
  SetLastSocketError(static_cast<int>(result->status));
  // When no handle could be opened the status is still 0, and only the unspecified address makes
  // this false.
  return !result->address.is_unspecified() && result->status == 0;
}

}  // namespace zl
