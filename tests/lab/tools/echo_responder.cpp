// The lab server's echo responder: answers ICMP and ICMPv6 echo requests after a chosen delay (the
// kernel's own answers are off in that namespace) and records every request it sees, so tests can
// give a host a round-trip time and check what arrived.
//
// Usage: zl_echo_responder DIR
//   DIR/delay_ms  milliseconds to hold each answer (read for every echo)
//   DIR/silent    addresses of either family, one a line, whose echoes are recorded but never
//                 answered
//   DIR/echoes.log  appended: "destination source ttl data_size sequence tos" per request; for
//                 IPv6 the hop limit and the traffic class as received, addresses in RFC 5952 form
//   DIR/answers.log  appended once an answer is sent: "destination source sequence received_us
//                 sent_us", the kernel's arrival stamp of the request and the clock read right
//                 before the answer went out (CLOCK_REALTIME microseconds, as the client's stamps),
//                 so a test can tell what the server really took from what it asked for
//   DIR/ready     created once both sockets listen
// Ends when DIR disappears (the lab was torn down) or on SIGTERM.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
// After netinet/in.h, whose definitions the kernel headers then leave alone.
#include <linux/icmp.h>
#include <netinet/icmp6.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <queue>
#include <set>
#include <string>
#include <vector>

#include "platform/internet_checksum.h"
#include "platform/socket_timestamp.h"

namespace {

constexpr uint8_t kEchoReply = 0;
constexpr uint8_t kEchoRequest = 8;
constexpr uint8_t kEcho6Reply = 129;
constexpr uint8_t kEcho6Request = 128;
constexpr int64_t kIdleCheckMicroseconds = 1000000;

class UniqueFd {
 public:
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

int64_t NowMicroseconds() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

struct PendingReply {
  int64_t due_us;
  int family = AF_INET;
  in_addr from{};  // the address the request was sent to, which answers
  in_addr to{};
  in6_addr from6{};
  in6_addr to6{};
  unsigned interface6 = 0;  // where the IPv6 request came in, for link-local askers
  int64_t received_us = 0;  // the kernel's arrival stamp (CLOCK_REALTIME), or our reading of it
  unsigned sequence = 0;
  std::vector<uint8_t> icmp;
  bool operator>(const PendingReply& other) const { return due_us > other.due_us; }
};

int64_t ReadDelayMicroseconds(const std::string& dir) {
  std::ifstream in(dir + "/delay_ms");
  long ms = 0;
  if (!(in >> ms) || ms < 0 || ms > 60000) return 0;
  return int64_t{ms} * 1000;
}

std::string AddressText(int family, const void* address) {
  char text[INET6_ADDRSTRLEN] = {};
  inet_ntop(family, address, text, sizeof text);
  return text;
}

// The silent addresses in the form the log writes, so either spelling in the file matches.
std::set<std::string> ReadSilent(const std::string& dir) {
  std::set<std::string> out;
  std::ifstream in(dir + "/silent");
  std::string line;
  while (std::getline(in, line)) {
    in_addr a{};
    in6_addr a6{};
    if (inet_pton(AF_INET, line.c_str(), &a) == 1) out.insert(AddressText(AF_INET, &a));
    if (inet_pton(AF_INET6, line.c_str(), &a6) == 1) out.insert(AddressText(AF_INET6, &a6));
  }
  return out;
}

void Record(int log, const std::string& destination, const std::string& source, int ttl,
            size_t data_size, unsigned sequence, int tos) {
  char line[256];
  int len = std::snprintf(line, sizeof line, "%s %s %d %zu %u %d\n", destination.c_str(),
                          source.c_str(), ttl, data_size, sequence, tos);
  if (len > 0 && static_cast<size_t>(len) < sizeof line &&
      write(log, line, static_cast<size_t>(len)) < 0) {
    std::perror("zl_echo_responder: log");
  }
}

bool DirectoryExists(const std::string& dir) {
  struct stat st {};
  return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool SendReply(int fd, const PendingReply& reply) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr = reply.to;
  iovec iov{const_cast<uint8_t*>(reply.icmp.data()), reply.icmp.size()};
  // The answer leaves from the address that was asked, as the kernel's own would.
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
  msghdr msg{};
  msg.msg_name = &to;
  msg.msg_namelen = sizeof to;
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  cmsghdr* c = CMSG_FIRSTHDR(&msg);
  c->cmsg_level = IPPROTO_IP;
  c->cmsg_type = IP_PKTINFO;
  c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
  in_pktinfo info{};
  info.ipi_spec_dst = reply.from;
  std::memcpy(CMSG_DATA(c), &info, sizeof info);
  if (sendmsg(fd, &msg, 0) >= 0) return true;
  std::perror("zl_echo_responder: sendmsg");
  return false;
}

// The kernel fills in an ICMPv6 checksum itself (it covers the addresses of the IPv6 header).
bool SendReply6(int fd, const PendingReply& reply) {
  sockaddr_in6 to{};
  to.sin6_family = AF_INET6;
  to.sin6_addr = reply.to6;
  if (IN6_IS_ADDR_LINKLOCAL(&reply.to6)) to.sin6_scope_id = reply.interface6;
  iovec iov{const_cast<uint8_t*>(reply.icmp.data()), reply.icmp.size()};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in6_pktinfo))] = {};
  msghdr msg{};
  msg.msg_name = &to;
  msg.msg_namelen = sizeof to;
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  cmsghdr* c = CMSG_FIRSTHDR(&msg);
  c->cmsg_level = IPPROTO_IPV6;
  c->cmsg_type = IPV6_PKTINFO;
  c->cmsg_len = CMSG_LEN(sizeof(in6_pktinfo));
  in6_pktinfo info{};
  info.ipi6_addr = reply.from6;
  info.ipi6_ifindex = reply.interface6;
  std::memcpy(CMSG_DATA(c), &info, sizeof info);
  if (sendmsg(fd, &msg, 0) >= 0) return true;
  std::perror("zl_echo_responder: sendmsg (IPv6)");
  return false;
}

// When the kernel took in a message (CLOCK_REALTIME microseconds): its stamp, or now when it
// gives none or one that cannot be.
int64_t ArrivalMicroseconds(msghdr& msg) {
  const int64_t now = zl::RealtimeMicroseconds();
  const int64_t stamp = zl::ArrivalStamp(msg);
  const int64_t ago = now - stamp;
  return stamp != 0 && ago >= 0 && ago < 1000000 ? stamp : now;
}

void RecordAnswer(int log, const PendingReply& reply, int64_t sent_us) {
  const std::string destination = reply.family == AF_INET6 ? AddressText(AF_INET6, &reply.from6)
                                                           : AddressText(AF_INET, &reply.from);
  const std::string source = reply.family == AF_INET6 ? AddressText(AF_INET6, &reply.to6)
                                                      : AddressText(AF_INET, &reply.to);
  char line[256];
  int len = std::snprintf(line, sizeof line, "%s %s %u %lld %lld\n", destination.c_str(),
                          source.c_str(), reply.sequence, static_cast<long long>(reply.received_us),
                          static_cast<long long>(sent_us));
  if (len > 0 && static_cast<size_t>(len) < sizeof line &&
      write(log, line, static_cast<size_t>(len)) < 0) {
    std::perror("zl_echo_responder: answers log");
  }
}

// On the steady clock, when an answer to a request that arrived at received_us (realtime) is due.
int64_t DueMicroseconds(int64_t received_us, int64_t delay_us) {
  return NowMicroseconds() - (zl::RealtimeMicroseconds() - received_us) + delay_us;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  UniqueFd fd(socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP));
  UniqueFd fd6(socket(AF_INET6, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMPV6));
  if (fd.get() < 0 || fd6.get() < 0) {
    std::perror("zl_echo_responder: socket");
    return 1;
  }
  // The delay is the test's to set: a responder that waits for the processor on a busy machine
  // would add its own. So it runs ahead of ordinary work where it may, and counts the delay from
  // the kernel's arrival stamp of each request rather than from its own wake-up.
  sched_param realtime{};
  realtime.sched_priority = 10;
  if (sched_setscheduler(0, SCHED_FIFO, &realtime) != 0) {
    std::perror("zl_echo_responder: real-time priority (delays may run late under load)");
  }
  int on = 1;
  setsockopt(fd.get(), SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
  icmp_filter filter{};
  filter.data = ~(1u << kEchoRequest);
  setsockopt(fd.get(), SOL_RAW, ICMP_FILTER, &filter, sizeof filter);
  // An ICMPv6 socket is handed no IPv6 header: what the log needs of it comes as control data.
  setsockopt(fd6.get(), SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
  for (int option : {IPV6_RECVPKTINFO, IPV6_RECVHOPLIMIT, IPV6_RECVTCLASS}) {
    if (setsockopt(fd6.get(), IPPROTO_IPV6, option, &on, sizeof on) != 0) {
      std::perror("zl_echo_responder: IPv6 control data");
      return 1;
    }
  }
  icmp6_filter filter6{};
  ICMP6_FILTER_SETBLOCKALL(&filter6);
  ICMP6_FILTER_SETPASS(kEcho6Request, &filter6);
  setsockopt(fd6.get(), IPPROTO_ICMPV6, ICMP6_FILTER, &filter6, sizeof filter6);
  UniqueFd log(
      open((dir + "/echoes.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
  if (log.get() < 0) {
    std::perror("zl_echo_responder: echoes.log");
    return 1;
  }
  UniqueFd answers_log(
      open((dir + "/answers.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
  if (answers_log.get() < 0) {
    std::perror("zl_echo_responder: answers.log");
    return 1;
  }
  { std::ofstream ready(dir + "/ready"); }

  std::priority_queue<PendingReply, std::vector<PendingReply>, std::greater<>> pending;
  std::vector<uint8_t> buffer(70000);
  int64_t next_check = NowMicroseconds() + kIdleCheckMicroseconds;
  for (;;) {
    int64_t now = NowMicroseconds();
    if (now >= next_check) {
      if (!DirectoryExists(dir)) return 0;
      next_check = now + kIdleCheckMicroseconds;
    }
    int64_t wait_us = next_check - now;
    if (!pending.empty()) wait_us = std::min(wait_us, pending.top().due_us - now);
    if (wait_us < 0) wait_us = 0;
    timespec wait{static_cast<time_t>(wait_us / 1000000),
                  static_cast<long>(wait_us % 1000000) * 1000};
    pollfd pfds[2] = {{fd.get(), POLLIN, 0}, {fd6.get(), POLLIN, 0}};
    int ready = ppoll(pfds, 2, &wait, nullptr);
    if (ready > 0 && (pfds[0].revents & POLLIN) != 0) {
      for (;;) {
        alignas(cmsghdr) char stamp_control[64];
        iovec iov{buffer.data(), buffer.size()};
        msghdr in{};
        in.msg_iov = &iov;
        in.msg_iovlen = 1;
        in.msg_control = stamp_control;
        in.msg_controllen = sizeof stamp_control;
        ssize_t n = recvmsg(fd.get(), &in, MSG_DONTWAIT);
        if (n < 0) break;
        const int64_t received_us = ArrivalMicroseconds(in);
        size_t size = static_cast<size_t>(n);
        if (size < 20) continue;
        size_t ihl = size_t{buffer[0] & 0x0Fu} * 4;
        if (ihl < 20 || size < ihl + 8 || buffer[ihl] != kEchoRequest) continue;
        PendingReply reply;
        std::memcpy(&reply.to, &buffer[12], 4);
        std::memcpy(&reply.from, &buffer[16], 4);
        int tos = buffer[1];
        int ttl = buffer[8];
        size_t data_size = size - ihl - 8;
        unsigned sequence = (unsigned{buffer[ihl + 6]} << 8) | buffer[ihl + 7];
        const std::string destination = AddressText(AF_INET, &reply.from);
        Record(log.get(), destination, AddressText(AF_INET, &reply.to), ttl, data_size, sequence,
               tos);
        if (ReadSilent(dir).count(destination) != 0) continue;
        reply.icmp.assign(buffer.begin() + static_cast<long>(ihl), buffer.begin() + n);
        reply.icmp[0] = kEchoReply;
        reply.icmp[2] = reply.icmp[3] = 0;
        uint16_t sum = zl::InternetChecksum(reply.icmp.data(), reply.icmp.size());
        reply.icmp[2] = static_cast<uint8_t>(sum >> 8);
        reply.icmp[3] = static_cast<uint8_t>(sum & 0xFF);
        reply.received_us = received_us;
        reply.sequence = sequence;
        reply.due_us = DueMicroseconds(received_us, ReadDelayMicroseconds(dir));
        pending.push(std::move(reply));
      }
    }
    if (ready > 0 && (pfds[1].revents & POLLIN) != 0) {
      for (;;) {
        alignas(cmsghdr) char control[256];
        iovec iov{buffer.data(), buffer.size()};
        sockaddr_in6 source{};
        msghdr in{};
        in.msg_name = &source;
        in.msg_namelen = sizeof source;
        in.msg_iov = &iov;
        in.msg_iovlen = 1;
        in.msg_control = control;
        in.msg_controllen = sizeof control;
        ssize_t n = recvmsg(fd6.get(), &in, MSG_DONTWAIT);
        if (n < 0) break;
        const int64_t received_us = ArrivalMicroseconds(in);
        size_t size = static_cast<size_t>(n);
        if (size < 8 || buffer[0] != kEcho6Request) continue;
        PendingReply reply;
        reply.family = AF_INET6;
        reply.to6 = source.sin6_addr;
        int hop_limit = -1, traffic_class = -1;
        bool have_destination = false;
        for (cmsghdr* c = CMSG_FIRSTHDR(&in); c != nullptr; c = CMSG_NXTHDR(&in, c)) {
          if (c->cmsg_level != IPPROTO_IPV6) continue;
          if (c->cmsg_type == IPV6_PKTINFO && c->cmsg_len >= CMSG_LEN(sizeof(in6_pktinfo))) {
            in6_pktinfo info;
            std::memcpy(&info, CMSG_DATA(c), sizeof info);
            reply.from6 = info.ipi6_addr;
            reply.interface6 = info.ipi6_ifindex;
            have_destination = true;
          } else if (c->cmsg_type == IPV6_HOPLIMIT && c->cmsg_len >= CMSG_LEN(sizeof(int))) {
            std::memcpy(&hop_limit, CMSG_DATA(c), sizeof hop_limit);
          } else if (c->cmsg_type == IPV6_TCLASS && c->cmsg_len >= CMSG_LEN(sizeof(int))) {
            std::memcpy(&traffic_class, CMSG_DATA(c), sizeof traffic_class);
          }
        }
        if (!have_destination) continue;
        unsigned sequence = (unsigned{buffer[6]} << 8) | buffer[7];
        const std::string destination = AddressText(AF_INET6, &reply.from6);
        Record(log.get(), destination, AddressText(AF_INET6, &reply.to6), hop_limit, size - 8,
               sequence, traffic_class);
        // A group's echo is no question to one host of it.
        if (IN6_IS_ADDR_MULTICAST(&reply.from6)) continue;
        if (ReadSilent(dir).count(destination) != 0) continue;
        reply.icmp.assign(buffer.begin(), buffer.begin() + n);
        reply.icmp[0] = kEcho6Reply;
        reply.icmp[2] = reply.icmp[3] = 0;
        reply.received_us = received_us;
        reply.sequence = sequence;
        reply.due_us = DueMicroseconds(received_us, ReadDelayMicroseconds(dir));
        pending.push(std::move(reply));
      }
    }
    now = NowMicroseconds();
    while (!pending.empty() && pending.top().due_us <= now) {
      const PendingReply& reply = pending.top();
      // Read before the send: the answer may be at the client before sendmsg returns.
      const int64_t sent_us = zl::RealtimeMicroseconds();
      const bool sent =
          reply.family == AF_INET6 ? SendReply6(fd6.get(), reply) : SendReply(fd.get(), reply);
      if (sent) RecordAnswer(answers_log.get(), reply, sent_us);
      pending.pop();
    }
  }
}
