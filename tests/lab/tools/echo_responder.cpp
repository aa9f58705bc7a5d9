// The lab server's echo responder: answers ICMP echo requests after a chosen delay (the kernel's
// own answers are off in that namespace) and records every request it sees, so tests can give a
// host a round-trip time and check what arrived.
//
// Usage: zl_echo_responder DIR
//   DIR/delay_ms  milliseconds to hold each answer (read for every echo)
//   DIR/silent    addresses, one a line, whose echoes are recorded but never answered
//   DIR/echoes.log  appended: "destination source ttl data_size sequence tos" per request
//   DIR/ready     created once the socket listens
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
  in_addr from;  // the address the request was sent to, which answers
  in_addr to;
  std::vector<uint8_t> icmp;
  bool operator>(const PendingReply& other) const { return due_us > other.due_us; }
};

int64_t ReadDelayMicroseconds(const std::string& dir) {
  std::ifstream in(dir + "/delay_ms");
  long ms = 0;
  if (!(in >> ms) || ms < 0 || ms > 60000) return 0;
  return int64_t{ms} * 1000;
}

std::set<uint32_t> ReadSilent(const std::string& dir) {
  std::set<uint32_t> out;
  std::ifstream in(dir + "/silent");
  std::string line;
  while (std::getline(in, line)) {
    in_addr a{};
    if (inet_pton(AF_INET, line.c_str(), &a) == 1) out.insert(a.s_addr);
  }
  return out;
}

bool DirectoryExists(const std::string& dir) {
  struct stat st {};
  return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void SendReply(int fd, const PendingReply& reply) {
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
  if (sendmsg(fd, &msg, 0) < 0) std::perror("zl_echo_responder: sendmsg");
}

// How long ago the kernel took in a message; 0 when it does not say.
int64_t MicrosecondsSinceArrival(msghdr& msg) {
  const int64_t stamp = zl::ArrivalStamp(msg);
  if (stamp == 0) return 0;
  const int64_t ago = zl::RealtimeMicroseconds() - stamp;
  return ago > 0 && ago < 1000000 ? ago : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  UniqueFd fd(socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP));
  if (fd.get() < 0) {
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
  UniqueFd log(
      open((dir + "/echoes.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
  if (log.get() < 0) {
    std::perror("zl_echo_responder: echoes.log");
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
    pollfd pfd{fd.get(), POLLIN, 0};
    int ready = ppoll(&pfd, 1, &wait, nullptr);
    if (ready > 0) {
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
        const int64_t late_us = MicrosecondsSinceArrival(in);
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
        char from_text[INET_ADDRSTRLEN] = {}, to_text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &reply.from, from_text, sizeof from_text);
        inet_ntop(AF_INET, &reply.to, to_text, sizeof to_text);
        char line[128];
        int len = std::snprintf(line, sizeof line, "%s %s %d %zu %u %d\n", from_text, to_text, ttl,
                                data_size, sequence, tos);
        if (len > 0 && static_cast<size_t>(len) < sizeof line &&
            write(log.get(), line, static_cast<size_t>(len)) < 0) {
          std::perror("zl_echo_responder: log");
        }
        if (ReadSilent(dir).count(reply.from.s_addr) != 0) continue;
        reply.icmp.assign(buffer.begin() + static_cast<long>(ihl), buffer.begin() + n);
        reply.icmp[0] = kEchoReply;
        reply.icmp[2] = reply.icmp[3] = 0;
        uint16_t sum = zl::InternetChecksum(reply.icmp.data(), reply.icmp.size());
        reply.icmp[2] = static_cast<uint8_t>(sum >> 8);
        reply.icmp[3] = static_cast<uint8_t>(sum & 0xFF);
        reply.due_us = NowMicroseconds() - late_us + ReadDelayMicroseconds(dir);
        pending.push(std::move(reply));
      }
    }
    now = NowMicroseconds();
    while (!pending.empty() && pending.top().due_us <= now) {
      SendReply(fd.get(), pending.top());
      pending.pop();
    }
  }
}
