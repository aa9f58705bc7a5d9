// Socket filters (classic BPF) for the raw ICMP sockets of echoes: a raw socket is handed every
// ICMP packet of the host, and the filter lets by only what may answer the socket's own echoes.
// Built here, and set on a socket here, for the in-process raw path and the probe helper alike.
#pragma once

#include <linux/filter.h>

#include <cstdint>
#include <vector>

namespace zl {

// Echo replies with `identifier`, and the four kinds of ICMP error an echo can get that quote an
// echo request with it. The sequence is left to the reader, so the filter is set once for the
// socket's life.
std::vector<sock_filter> RawEchoFilter(uint16_t identifier);
// The same for a raw ICMPv6 socket.
std::vector<sock_filter> RawEcho6Filter(uint16_t identifier);

// Sets the filters on a raw ICMP (`v6`: ICMPv6) socket: the kernel's filter of ICMP types, then
// the program of RawEchoFilter or RawEcho6Filter for `identifier`; then drops what reached the
// socket before them. 0, or the errno of the option the kernel refused.
int AttachRawEchoFilter(int fd, bool v6, uint16_t identifier);

}  // namespace zl
