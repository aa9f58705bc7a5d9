// A forger for the lab's server namespace: answers every echo request of either family that it
// sees at once, with the request's own identifier, sequence and data, but from an address that
// was not asked (FROM4 / FROM6). Requests to FROM itself are left to whoever owns them. A
// program that takes such an answer reports a host it never asked about.
//
// Usage: zl_echo_spoofer DIR FROM4 FROM6
//   DIR/forged.log  appended before each forged answer leaves: "destination sequence"
//   DIR/ready       created once both sockets listen
// Ends when DIR disappears or on SIGTERM.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
// After netinet/in.h, whose definitions the kernel headers then leave alone.
#include <linux/icmp.h>
#include <netinet/icmp6.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/internet_checksum.h"

namespace {

// Runs one single-threaded loop that turns each echo request read from two raw sockets into an
// echo reply with a chosen source address. The ICMP and ICMPv6 branches share one receive buffer,
// so each request is copied into its own vector before its type is rewritten. Both branches then
// go through Log and SendFrom, in that order. Set-up order matters too: sockets, filters and log
// are in place before the ready file appears, and DIR must already exist. Removing DIR ends the
// loop.
constexpr uint8_t kEchoReply = 0;
constexpr uint8_t kEchoRequest = 8;
constexpr uint8_t kEcho6Reply = 129;
constexpr uint8_t kEcho6Request = 128;

// Owns one descriptor and closes it once, which is why copying is deleted. A negative value may be
// held and is never closed, so main can wrap the result of socket() or open() first and check it
// afterwards.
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

bool DirectoryExists(const std::string& dir) {
  struct stat st {};
  return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Writes each line with a single write. The longest address text is 45 characters and a sequence
// has at most 5 digits, so a line fits easily in 128 bytes.
void Log(int log, int family, const void* destination, unsigned sequence) {
  char text[INET6_ADDRSTRLEN] = {};
  inet_ntop(family, destination, text, sizeof text);
  char line[128];
  int len = std::snprintf(line, sizeof line, "%s %u\n", text, sequence);
  if (len > 0 && static_cast<size_t>(len) < sizeof line &&
      write(log, line, static_cast<size_t>(len)) < 0) {
    std::perror("zl_echo_spoofer: log");
  }
}

// Sends `icmp` to `to` from `from`, which this namespace owns.
template <typename Address, typename Info>
void SendFrom(int fd, Address to, int level, int type, const Info& info,
              std::vector<uint8_t>& icmp) {
  // `to` is a by-value copy of the family's own sockaddr type, so `sizeof to` below gives the
  // right name length for IPv4 and IPv6 alike.
  iovec iov{icmp.data(), icmp.size()};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(Info))] = {};
  msghdr msg{};
  msg.msg_name = &to;
  msg.msg_namelen = sizeof to;
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  // CMSG_FIRSTHDR looks at msg_control and msg_controllen, so both must be set before this; with
  // no length it would return null.
  cmsghdr* c = CMSG_FIRSTHDR(&msg);
  c->cmsg_level = level;
  c->cmsg_type = type;
  c->cmsg_len = CMSG_LEN(sizeof(Info));
  std::memcpy(CMSG_DATA(c), &info, sizeof info);
  if (sendmsg(fd, &msg, 0) < 0) std::perror("zl_echo_spoofer: sendmsg");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s DIR FROM4 FROM6\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  in_addr from4{};
  in6_addr from6{};
  if (inet_pton(AF_INET, argv[2], &from4) != 1 || inet_pton(AF_INET6, argv[3], &from6) != 1) {
    std::fprintf(stderr, "zl_echo_spoofer: bad address\n");
    return 2;
  }
  UniqueFd fd(socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP));
  UniqueFd fd6(socket(AF_INET6, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMPV6));
  if (fd.get() < 0 || fd6.get() < 0) {
    std::perror("zl_echo_spoofer: socket");
    return 1;
  }
  icmp_filter filter{};
  // A set bit blocks that ICMP type. Clearing only bit 8 gives 0xFFFFFEFF, which lets echo
  // requests through and keeps replies out.
  filter.data = ~(1u << kEchoRequest);
  setsockopt(fd.get(), SOL_RAW, ICMP_FILTER, &filter, sizeof filter);
  int on = 1;
  // A raw ICMPv6 socket delivers no IPv6 header, so the address that was asked arrives only as
  // this control data. Without it every IPv6 request would be skipped below, hence the exit.
  if (setsockopt(fd6.get(), IPPROTO_IPV6, IPV6_RECVPKTINFO, &on, sizeof on) != 0) {
    std::perror("zl_echo_spoofer: IPV6_RECVPKTINFO");
    return 1;
  }
  icmp6_filter filter6{};
  // Block everything first, then open one type; the other order would wipe out the pass.
  ICMP6_FILTER_SETBLOCKALL(&filter6);
  ICMP6_FILTER_SETPASS(kEcho6Request, &filter6);
  setsockopt(fd6.get(), IPPROTO_ICMPV6, ICMP6_FILTER, &filter6, sizeof filter6);
  UniqueFd log(
      open((dir + "/forged.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
  if (log.get() < 0) {
    std::perror("zl_echo_spoofer: forged.log");
    return 1;
  }
  { std::ofstream ready(dir + "/ready"); }

  std::vector<uint8_t> buffer(70000);
  for (;;) {
    pollfd pfds[2] = {{fd.get(), POLLIN, 0}, {fd6.get(), POLLIN, 0}};
    // The one-second timeout lets an idle process notice that its folder is gone.
    int ready = poll(pfds, 2, 1000);
    if (ready <= 0) {
      if (!DirectoryExists(dir)) return 0;
      continue;
    }
    if ((pfds[0].revents & POLLIN) != 0) {
      for (;;) {
        ssize_t n = recv(fd.get(), buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (n < 0) break;
        const size_t size = static_cast<size_t>(n);
        if (size < 20) continue;
        // The header length is in 32-bit words: a first byte of 0x45 gives 5 * 4 = 20 bytes, and
        // the ICMP header needs 8 more.
        const size_t ihl = size_t{buffer[0] & 0x0Fu} * 4;
        if (ihl < 20 || size < ihl + 8 || buffer[ihl] != kEchoRequest) continue;
        in_addr asked{}, asker{};
        std::memcpy(&asker, &buffer[12], 4);
        std::memcpy(&asked, &buffer[16], 4);
        if (asked.s_addr == from4.s_addr) continue;
        std::vector<uint8_t> icmp(buffer.begin() + static_cast<long>(ihl), buffer.begin() + n);
        icmp[0] = kEchoReply;
        // The sum must be taken with its own field at zero, and taken anew because the type byte
        // has changed.
        icmp[2] = icmp[3] = 0;
        const uint16_t sum = zl::InternetChecksum(icmp.data(), icmp.size());
        icmp[2] = static_cast<uint8_t>(sum >> 8);
        icmp[3] = static_cast<uint8_t>(sum & 0xFF);
        Log(log.get(), AF_INET, &asked, (unsigned{icmp[6]} << 8) | icmp[7]);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr = asker;
        in_pktinfo info{};
        // ipi_spec_dst sets the source address of the outgoing packet; the interface index stays
        // 0, leaving that choice to routing.
        info.ipi_spec_dst = from4;
        SendFrom(fd.get(), to, IPPROTO_IP, IP_PKTINFO, info, icmp);
      }
    }
    if ((pfds[1].revents & POLLIN) != 0) {
      for (;;) {
        alignas(cmsghdr) char control[256];
        iovec iov{buffer.data(), buffer.size()};
        sockaddr_in6 source{};
        // Rebuilt on every pass because recvmsg overwrites the name and control lengths with what
        // it received.
        msghdr in{};
        in.msg_name = &source;
        in.msg_namelen = sizeof source;
        in.msg_iov = &iov;
        in.msg_iovlen = 1;
        in.msg_control = control;
        in.msg_controllen = sizeof control;
        ssize_t n = recvmsg(fd6.get(), &in, MSG_DONTWAIT);
        if (n < 0) break;
        if (n < 8 || buffer[0] != kEcho6Request) continue;
        in6_pktinfo asked{};
        bool have_destination = false;
        for (cmsghdr* c = CMSG_FIRSTHDR(&in); c != nullptr; c = CMSG_NXTHDR(&in, c)) {
          if (c->cmsg_level == IPPROTO_IPV6 && c->cmsg_type == IPV6_PKTINFO &&
              c->cmsg_len >= CMSG_LEN(sizeof(in6_pktinfo))) {
            std::memcpy(&asked, CMSG_DATA(c), sizeof asked);
            have_destination = true;
          }
        }
        if (!have_destination || IN6_IS_ADDR_MULTICAST(&asked.ipi6_addr) ||
            std::memcmp(&asked.ipi6_addr, &from6, sizeof from6) == 0) {
          continue;
        }
        // The kernel fills in the checksum, which covers the forged source.
        std::vector<uint8_t> icmp(buffer.begin(), buffer.begin() + n);
        icmp[0] = kEcho6Reply;
        icmp[2] = icmp[3] = 0;
        Log(log.get(), AF_INET6, &asked.ipi6_addr, (unsigned{icmp[6]} << 8) | icmp[7]);
        in6_pktinfo info{};
        info.ipi6_addr = from6;
        // The reply leaves by the interface the request came in on, and `source` is reused whole
        // so that a link-local asker keeps its scope id.
        info.ipi6_ifindex = asked.ipi6_ifindex;
        SendFrom(fd6.get(), source, IPPROTO_IPV6, IPV6_PKTINFO, info, icmp);
      }
    }
  }
}
