// The calling thread's last socket error, as the socket library keeps it per thread.
#pragma once

namespace zl {

int LastSocketError();
void SetLastSocketError(int error);

// Socket library error numbers the program shows or reports.
inline constexpr int kWsaInterrupted = 10004;  // a blocking call was broken off
inline constexpr int kWsaAccess = 10013;       // not allowed (an ICMP socket, for one)
inline constexpr int kWsaAfNoSupport = 10047;  // no such address family here (IPv6 off)
inline constexpr int kWsaNetDown = 10050;
inline constexpr int kWsaNetUnreachable = 10051;
inline constexpr int kWsaTimedOut = 10060;
inline constexpr int kWsaConnRefused = 10061;
inline constexpr int kWsaHostUnreachable = 10065;
inline constexpr int kWsaHostNotFound = 11001;

// Maps an errno value of a socket call to the socket library's numbering.
int SocketErrorFromErrno(int err);

}  // namespace zl
