// The Linux echo service on loopback, inside a network namespace of the test's own making, so
// neither the host's sysctls nor its links are touched.
#include "platform/linux_echo_service.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/icmp6.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>
// After netinet/in.h, whose definitions the kernel header then leaves alone.
#include <linux/capability.h>
#include <linux/ipv6.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/icmp6_packet.h"
#include "platform/icmp6_status.h"
#include "platform/icmp_packet.h"
#include "platform/internet_checksum.h"
#include "platform/scoped_socket.h"
#include "platform/socket_address.h"
#include "platform/socket_error.h"
#include "platform/status_code.h"
#include "support/lab_need.h"

namespace zl {
namespace {

IpAddress Ip(const char* text) { return ParseIpAddress(text).address; }

bool BringLoopbackUp() {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ifreq req{};
  std::strncpy(req.ifr_name, "lo", IFNAMSIZ - 1);
  bool ok = ioctl(fd, SIOCGIFFLAGS, &req) == 0;
  req.ifr_flags |= IFF_UP;
  ok = ok && ioctl(fd, SIOCSIFFLAGS, &req) == 0;
  close(fd);
  return ok;
}

// Whether the address is on an interface and past duplicate address detection, as if_inet6
// lists it (address in hex, index, prefix length, scope, flags, name): the calling thread's
// namespace's, which /proc/net, the process's, is not.
bool Ipv6AddressReady(const IpAddress& address) {
  char hex[33] = {};
  for (size_t i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", address.bytes()[i]);
  FILE* list = std::fopen("/proc/thread-self/net/if_inet6", "re");
  if (list == nullptr) return false;
  char line[256];
  bool ready = false;
  while (std::fgets(line, sizeof line, list) != nullptr) {
    char listed[33] = {};
    unsigned index = 0, prefix = 0, scope = 0, flags = 0;
    if (std::sscanf(line, "%32s %x %x %x %x", listed, &index, &prefix, &scope, &flags) == 5 &&
        std::strcmp(listed, hex) == 0) {
      ready = (flags & 0x40) == 0;  // IFA_F_TENTATIVE
    }
  }
  std::fclose(list);
  return ready;
}

// Gives loopback one more IPv6 address, so that IPv6 too has more than one address that answers
// for itself (loopback's own is ::1 alone). Loopback skips duplicate address detection, but the
// kernel still finishes it on a work queue of its own, and until then nothing can be sent to or
// from the address: wait for that, boundedly.
bool AddLoopbackAddress6(const char* text) {
  ScopedSocket fd(socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return false;
  in6_ifreq req{};
  const IpAddress address = Ip(text);
  std::memcpy(&req.ifr6_addr, address.bytes().data(), 16);
  req.ifr6_prefixlen = 128;
  req.ifr6_ifindex = static_cast<int>(if_nametoindex("lo"));
  if (req.ifr6_ifindex <= 0 || ioctl(fd.get(), SIOCSIFADDR, &req) != 0) return false;
  for (int i = 0; i < 5000; ++i) {
    if (Ipv6AddressReady(address)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

bool WriteProcFile(const char* path, const std::string& text) {
  int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return ok;
}

// Runs body on a thread of its own in a fresh network namespace (only that thread moves).
// Returns false when namespaces cannot be made here (not root).
bool InFreshNetns(bool loopback_up, bool allow_datagram, const std::function<void()>& body) {
  bool made = false;
  std::thread t([&] {
    if (unshare(CLONE_NEWNET) != 0) return;
    if (loopback_up && !BringLoopbackUp()) return;
    if (allow_datagram && !WriteProcFile("/proc/sys/net/ipv4/ping_group_range", "0 2147483647")) {
      return;
    }
    made = true;
    body();
  });
  t.join();
  return made;
}

// These tests carry ctest's lab label, which sets ZL_LAB: there a namespace that cannot be made
// fails the test. Run by hand without root, they are skipped.
#define ZL_NEED_NETNS(made) ZL_LAB_NEED(made, "no network namespaces here")

TEST(StatusFromIcmpErrorTest, MapsToEchoApiNumbers) {
  struct Case {
    uint8_t type, code;
    uint32_t status;
  } cases[] = {
      {3, 0, kIpDestNetUnreachable},   {3, 1, kIpDestHostUnreachable},
      {3, 2, kIpDestProtUnreachable},  {3, 3, kIpDestPortUnreachable},
      {3, 4, kIpPacketTooBig},         {3, 5, kIpBadRoute},
      {3, 6, kIpDestNetUnreachable},   {3, 7, kIpDestHostUnreachable},
      {3, 10, kIpDestHostUnreachable}, {3, 13, kIpDestHostUnreachable},
      {11, 0, kIpTtlExpiredTransit},   {11, 1, kIpTtlExpiredReassem},
      {12, 0, kIpParamProblem},        {4, 0, kIpSourceQuench},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StatusFromIcmpError(c.type, c.code), c.status)
        << "type " << int{c.type} << " code " << int{c.code};
  }
}

TEST(RoundTripMillisecondsTest, RoundsToNearestAndNeverZero) {
  struct Case {
    int64_t us;
    uint32_t ms;
  } cases[] = {{0, 1},    {80, 1},   {499, 1},    {500, 1},    {1499, 1},
               {1500, 2}, {2499, 2}, {20499, 20}, {20500, 21}, {-5, 1}};
  for (const Case& c : cases) EXPECT_EQ(RoundTripMilliseconds(c.us), c.ms) << c.us << " us";
}

TEST(AnswerRoundTripTest, TakesTheStampsUnroundedAndTheWaitWhereTheyCannotBeTrusted) {
  constexpr int64_t kSent = 1'800'000'000'000'000;  // a wall clock in 2027, microseconds
  struct Case {
    const char* name;
    int64_t received, woken;
    uint32_t us, ms;
  } cases[] = {
      {"stamped", kSent + 20'499, 21'000, 20'499, 20},
      {"stamped, rounded up", kSent + 20'500, 21'000, 20'500, 21},
      {"stamped, under a millisecond", kSent + 80, 400, 80, 1},
      {"stamped as sent", kSent, 400, 1, 1},
      {"stamped after a slow wake-up", kSent + 30'123, 45'000, 30'123, 30},
      {"no stamp", 0, 1'234, 1'234, 1},
      {"no stamp, woken at once", 0, 0, 1, 1},
      {"clock set back", kSent - 5'000'000, 2'345, 2'345, 2},
      {"clock set forward", kSent + 5'000'000, 2'345, 2'345, 2},
      {"a wait that outlasts 32 bits", 0, int64_t{1} << 40, 4'294'967'295u, 4'294'967},
  };
  for (const Case& c : cases) {
    const RoundTrip trip = AnswerRoundTrip(kSent, c.received, c.woken);
    EXPECT_EQ(trip.us, c.us) << c.name;
    EXPECT_EQ(trip.ms, c.ms) << c.name;
  }
}

TEST(LinuxEchoServiceTest, RefusesOptionsNoPacketCanCarry) {
  bool made = InFreshNetns(true, false, [] {
    auto handle = LinuxEchoService(IcmpSocketMode::kRaw).Open();
    ASSERT_NE(handle, nullptr);
    struct Case {
      const char* destination;
      uint8_t ttl;
      uint32_t data_size;
      uint32_t status;
    } cases[] = {
        {"127.0.0.1", 0, 0, kIpBadOption},
        {"::1", 0, 0, kIpBadOption},
        // 65535 less the headers inside the length field: IPv4's own header is, IPv6's is not.
        {"127.0.0.1", 64, 65508, kIpBadReq},
        {"::1", 64, 65528, kIpBadReq},
        {"0.0.0.0", 64, 0, kIpDestHostUnreachable},
        {"::", 64, 0, kIpDestHostUnreachable},
    };
    for (const Case& c : cases) {
      EchoOptions options;
      options.destination = Ip(c.destination);
      options.ttl = c.ttl;
      options.data_size = c.data_size;
      EchoReply reply;
      EXPECT_EQ(handle->SendEcho(options, &reply), 0) << c.destination << " " << c.data_size;
      EXPECT_EQ(reply.status, c.status) << c.destination << " " << c.data_size;
      EXPECT_TRUE(reply.address.is_unspecified());
    }
  });
  ZL_NEED_NETNS(made);
}

TEST(LinuxEchoServiceTest, DatagramModeCannotOpenWhereGroupRangeIsClosed) {
  bool made = InFreshNetns(true, false, [] {
    // A new namespace starts with ping_group_range "1 0": nobody may open an ICMP datagram.
    EXPECT_EQ(LinuxEchoService(IcmpSocketMode::kDatagram).Open(), nullptr);
    EXPECT_NE(LinuxEchoService(IcmpSocketMode::kAuto).Open(), nullptr);  // root: raw
  });
  ZL_NEED_NETNS(made);
}

std::string ModeName(IcmpSocketMode mode) {
  switch (mode) {
    case IcmpSocketMode::kDatagram:
      return "Datagram";
    case IcmpSocketMode::kRaw:
      return "Raw";
    case IcmpSocketMode::kHelper:
      return "Helper";
    case IcmpSocketMode::kAuto:
      break;
  }
  return "Auto";
}

// The probe helpers this process started, by their command's name.
int HelperChildren() {
  int count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream children(task.path() / "children");
    for (int pid; children >> pid;) {
      std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
      std::string name;
      count += std::getline(comm, name) && name == "zephlink-probe" ? 1 : 0;
    }
  }
  return count;
}

// Takes CAP_NET_RAW out of the calling thread's effective set, as an ordinary user runs.
bool DropRawSocketRightOfThisThread() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  data[0].effective &= ~(1u << CAP_NET_RAW);
  return syscall(SYS_capset, &header, data) == 0;
}

TEST(LinuxEchoServiceTest, TheHelperStartsOnlyWhereNoSocketOfItsOwnOpens) {
  struct Case {
    const char* what;
    bool allow_datagram;
    bool raw_right;
    int helpers;
  } cases[] = {
      {"datagram socket allowed", true, true, 0},
      {"group range closed, raw socket allowed", false, true, 0},
      {"group range closed, no raw socket either", false, false, 1},
  };
  for (const Case& c : cases) {
    bool made = InFreshNetns(true, c.allow_datagram, [&c] {
      if (!c.raw_right) {
        ASSERT_TRUE(DropRawSocketRightOfThisThread());
      }
      auto handle = LinuxEchoService(IcmpSocketMode::kAuto, {ZL_PROBE_HELPER}).Open();
      ASSERT_NE(handle, nullptr) << c.what;
      EXPECT_EQ(HelperChildren(), c.helpers) << c.what;
      EchoOptions options;
      options.destination = Ip("127.0.0.1");
      EchoReply reply;
      EXPECT_EQ(handle->SendEcho(options, &reply), 1) << c.what;
      EXPECT_EQ(reply.address, options.destination) << c.what;
    });
    ZL_NEED_NETNS(made);
  }
}

// A socket kind (or the probe helper, with its raw sockets) and the family of the destination.
struct EchoCase {
  IcmpSocketMode mode;
  bool v6;
};

class LinuxEchoServiceModeTest : public ::testing::TestWithParam<EchoCase> {
 protected:
  IcmpSocketMode Mode() const { return GetParam().mode; }
  bool V6() const { return GetParam().v6; }
  // Loopback's own address of the family.
  IpAddress Loopback() const { return Ip(V6() ? "::1" : "127.0.0.1"); }
  // The n-th of a few addresses that answer for themselves, each to be told apart by who
  // answered; IPv6 has them only after AddLoopbackAddresses.
  IpAddress LoopbackNumber(int n) const {
    return Ip(((V6() ? "2001:db8::" : "127.0.0.") + std::to_string(n)).c_str());
  }
  bool AddLoopbackAddresses(int count) const {
    for (int n = 1; n <= count && V6(); ++n) {
      if (!AddLoopbackAddress6(("2001:db8::" + std::to_string(n)).c_str())) return false;
    }
    return true;
  }
  // Nothing in this namespace answers echoes of the family but the test itself.
  bool SilenceKernelEchoReplies() const {
    return WriteProcFile(V6() ? "/proc/sys/net/ipv6/icmp/echo_ignore_all"
                              : "/proc/sys/net/ipv4/icmp_echo_ignore_all",
                         "1");
  }
};

TEST_P(LinuxEchoServiceModeTest, LocalNoRouteIsNetworkUnreachable) {
  // No route to the destination: the send fails in this host. IPv4 with loopback down and no
  // routes at all; IPv6 with loopback up, since without ::1 this host would have no IPv6
  // address to send from at all, which the kernel finds before the missing route.
  bool made = InFreshNetns(V6(), true, [this] {
    auto handle = LinuxEchoService(Mode(), {ZL_PROBE_HELPER}).Open();
    ASSERT_NE(handle, nullptr);
    EchoOptions options;
    options.destination = Ip(V6() ? "2001:db8::1" : "192.0.2.1");
    EchoReply reply;
    EXPECT_EQ(handle->SendEcho(options, &reply), 0);
    EXPECT_EQ(reply.status, kIpDestNetUnreachable);
    EXPECT_TRUE(reply.address.is_unspecified());
    EXPECT_EQ(reply.rtt_ms, 0u);
  });
  ZL_NEED_NETNS(made);
}

TEST_P(LinuxEchoServiceModeTest, AnswersOnLoopbackWithDataSizes) {
  bool made = InFreshNetns(true, true, [this] {
    auto handle = LinuxEchoService(Mode(), {ZL_PROBE_HELPER}).Open();
    ASSERT_NE(handle, nullptr);
    // The largest payload of the family: its length field's 65535 less the headers it counts.
    const uint32_t largest = V6() ? 65527u : 65507u;
    for (uint32_t size : {0u, 1u, 32u, 1473u, largest}) {
      EchoOptions options;
      options.destination = Loopback();
      options.data_size = size;
      options.ttl = 1;  // loopback is no hop
      EchoReply reply;
      EXPECT_EQ(handle->SendEcho(options, &reply), 1) << size;
      EXPECT_EQ(reply.status, 0u) << size;
      EXPECT_EQ(reply.address, Loopback()) << size;
      EXPECT_GE(reply.rtt_ms, 1u) << "an answer under 1 ms still reads as an answer";
    }
  });
  ZL_NEED_NETNS(made);
}

TEST_P(LinuxEchoServiceModeTest, EachThreadGetsItsOwnAnswer) {
  // Every loopback address answers for itself, so a reply matched to the wrong echo shows as
  // the wrong address. On raw sockets every thread sees every reply.
  bool made = InFreshNetns(true, true, [this] {
    constexpr int kThreads = 8;
    constexpr int kRounds = 25;
    ASSERT_TRUE(AddLoopbackAddresses(kThreads));
    LinuxEchoService service(Mode(), {ZL_PROBE_HELPER});
    std::vector<int> wrong(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < kRounds; ++i) {
          auto handle = service.Open();
          EchoOptions options;
          options.destination = LoopbackNumber(t + 1);
          options.data_size = static_cast<uint32_t>(t * 10);
          EchoReply reply;
          if (handle == nullptr || handle->SendEcho(options, &reply) != 1 ||
              reply.address != options.destination || reply.status != 0) {
            ++wrong[t];
          }
        }
      });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
  });
  ZL_NEED_NETNS(made);
}

void IgnoreSignal(int) {}

TEST_P(LinuxEchoServiceModeTest, TimeOutHoldsThroughSignalsAndForeignIcmp) {
  // Nothing answers echoes here, while port-unreachable errors about someone else's datagrams
  // reach every raw ICMP socket and signals keep breaking into the wait. The probe must still
  // wait out its whole time-out, once, and then report it as such.
  bool made = InFreshNetns(true, true, [this] {
    ASSERT_TRUE(SilenceKernelEchoReplies());
    ASSERT_TRUE(WriteProcFile("/proc/sys/net/ipv4/icmp_ratelimit", "0"));
    ASSERT_TRUE(WriteProcFile("/proc/sys/net/ipv6/icmp/ratelimit", "0"));
    struct sigaction interrupt {};
    struct sigaction saved {};
    interrupt.sa_handler = IgnoreSignal;  // no SA_RESTART: waits fail with EINTR
    sigemptyset(&interrupt.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &interrupt, &saved), 0);

    const pthread_t prober = pthread_self();
    std::atomic<bool> stop{false};
    std::atomic<int> datagrams{0};
    std::thread noise([&] {
      const SocketAddress to = ToSocketAddress(Ip(V6() ? "::1" : "127.0.0.2"), 9);
      ScopedSocket fd(socket(to.family(), SOCK_DGRAM | SOCK_CLOEXEC, 0));
      // Nobody listens on port 9: each datagram draws an ICMP error.
      for (int i = 0; i < 5000 && !stop.load(); ++i) {
        if (sendto(fd.get(), "x", 1, 0, to.get(), to.length) == 1) ++datagrams;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    std::thread interrupter([&] {
      for (int i = 0; i < 5000 && !stop.load(); ++i) {
        pthread_kill(prober, SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });

    auto handle = LinuxEchoService(Mode(), {ZL_PROBE_HELPER}).Open();
    EchoOptions options;
    options.destination = Loopback();
    options.timeout_ms = 300;
    EchoReply reply;
    const auto start = std::chrono::steady_clock::now();
    const int answers = handle != nullptr ? handle->SendEcho(options, &reply) : -1;
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    stop = true;
    noise.join();
    interrupter.join();
    sigaction(SIGUSR1, &saved, nullptr);

    EXPECT_EQ(answers, 0);
    EXPECT_EQ(reply.status, kIpReqTimedOut);
    EXPECT_TRUE(reply.address.is_unspecified());
    EXPECT_GT(datagrams.load(), 0);
    EXPECT_GE(waited.count(), 300);
    // Generous: only a wait that starts over at every packet or signal would get this far.
    EXPECT_LT(waited.count(), 2000);
  });
  ZL_NEED_NETNS(made);
}

// A raw ICMP socket of the test's own on loopback, in place of the kernel's echo replies: it
// sees the echo requests as they arrive and answers them as the test says, from any address.
class Responder {
 public:
  // An echo request as it arrived.
  struct Request {
    std::vector<uint8_t> icmp;    // from the ICMP header on
    std::vector<uint8_t> quoted;  // what an error about it quotes: IP header, then ICMP
    int hops = -1;                // TTL or hop limit
    int tclass = -1;              // type of service or traffic class
  };

  explicit Responder(bool v6) : v6_(v6) {
    fd_ = ScopedSocket(socket(v6 ? AF_INET6 : AF_INET, SOCK_RAW | SOCK_CLOEXEC,
                              v6 ? int{IPPROTO_ICMPV6} : int{IPPROTO_ICMP}));
    timeval limit{3, 0};
    setsockopt(fd_.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    if (v6) {
      int on = 1;
      setsockopt(fd_.get(), IPPROTO_IPV6, IPV6_RECVHOPLIMIT, &on, sizeof on);
      setsockopt(fd_.get(), IPPROTO_IPV6, IPV6_RECVTCLASS, &on, sizeof on);
      setsockopt(fd_.get(), IPPROTO_IPV6, IPV6_RECVPKTINFO, &on, sizeof on);
      icmp6_filter filter;
      ICMP6_FILTER_SETBLOCKALL(&filter);
      ICMP6_FILTER_SETPASS(kIcmp6EchoRequest, &filter);
      setsockopt(fd_.get(), IPPROTO_ICMPV6, ICMP6_FILTER, &filter, sizeof filter);
    }
  }
  bool valid() const { return fd_.valid(); }

  // The next echo request; false when none came in 3 s.
  bool Next(Request* request) {
    uint8_t packet[512];
    for (int i = 0; i < 1000; ++i) {
      sockaddr_in6 from{};
      alignas(cmsghdr) char control[256];
      iovec iov{packet, sizeof packet};
      msghdr msg{};
      msg.msg_name = &from;
      msg.msg_namelen = sizeof from;
      msg.msg_iov = &iov;
      msg.msg_iovlen = 1;
      msg.msg_control = control;
      msg.msg_controllen = sizeof control;
      ssize_t n = recvmsg(fd_.get(), &msg, 0);
      if (n < 0) return false;
      const size_t size = static_cast<size_t>(n);
      if (!v6_) {
        size_t ihl = size_t{packet[0] & 0x0Fu} * 4;
        if (size < ihl + kIcmpHeaderSize || packet[ihl] != kIcmpEchoRequest) continue;
        request->icmp.assign(packet + ihl, packet + size);
        request->quoted.assign(packet, packet + ihl + kIcmpHeaderSize);
        request->hops = packet[8];
        request->tclass = packet[1];
        return true;
      }
      if (size < kIcmp6HeaderSize) continue;
      in6_pktinfo to{};
      for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level != IPPROTO_IPV6) continue;
        if (c->cmsg_type == IPV6_HOPLIMIT) std::memcpy(&request->hops, CMSG_DATA(c), sizeof(int));
        if (c->cmsg_type == IPV6_TCLASS) std::memcpy(&request->tclass, CMSG_DATA(c), sizeof(int));
        if (c->cmsg_type == IPV6_PKTINFO) std::memcpy(&to, CMSG_DATA(c), sizeof to);
      }
      request->icmp.assign(packet, packet + size);
      // The IPv6 header as it came, rebuilt from what the socket says of it.
      std::vector<uint8_t> header(kIp6HeaderSize, 0);
      header[0] = static_cast<uint8_t>(0x60 | (request->tclass >> 4));
      header[1] = static_cast<uint8_t>((request->tclass & 0x0F) << 4);
      header[4] = static_cast<uint8_t>(size >> 8);
      header[5] = static_cast<uint8_t>(size & 0xFF);
      header[6] = kIp6NextIcmp6;
      header[7] = static_cast<uint8_t>(request->hops);
      std::memcpy(&header[8], &from.sin6_addr, 16);
      std::memcpy(&header[24], &to.ipi6_addr, 16);
      request->quoted = header;
      request->quoted.insert(request->quoted.end(), packet, packet + kIcmp6HeaderSize);
      return true;
    }
    return false;
  }

  // Sends an ICMP message to loopback, from `from` (unspecified: the address the kernel picks).
  void Send(std::vector<uint8_t> icmp, const IpAddress& to, const IpAddress& from = {}) {
    icmp[2] = icmp[3] = 0;
    if (!v6_) {  // the kernel sums ICMPv6 itself, never ICMP
      uint16_t sum = InternetChecksum(icmp.data(), icmp.size());
      icmp[2] = static_cast<uint8_t>(sum >> 8);
      icmp[3] = static_cast<uint8_t>(sum & 0xFF);
    }
    SocketAddress address = ToSocketAddress(to, 0);
    iovec iov{icmp.data(), icmp.size()};
    msghdr msg{};
    msg.msg_name = address.get();
    msg.msg_namelen = address.length;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in6_pktinfo))] = {};
    if (!from.is_unspecified()) {
      msg.msg_control = control;
      cmsghdr* c = reinterpret_cast<cmsghdr*>(control);
      if (v6_) {
        in6_pktinfo info{};
        std::memcpy(&info.ipi6_addr, from.bytes().data(), 16);
        c->cmsg_level = IPPROTO_IPV6;
        c->cmsg_type = IPV6_PKTINFO;
        c->cmsg_len = CMSG_LEN(sizeof info);
        std::memcpy(CMSG_DATA(c), &info, sizeof info);
        msg.msg_controllen = CMSG_SPACE(sizeof info);
      } else {
        in_pktinfo info{};
        info.ipi_spec_dst.s_addr = from.v4();
        c->cmsg_level = IPPROTO_IP;
        c->cmsg_type = IP_PKTINFO;
        c->cmsg_len = CMSG_LEN(sizeof info);
        std::memcpy(CMSG_DATA(c), &info, sizeof info);
        msg.msg_controllen = CMSG_SPACE(sizeof info);
      }
    }
    ASSERT_EQ(sendmsg(fd_.get(), &msg, 0), static_cast<ssize_t>(icmp.size()));
  }

  // Sends the messages to loopback in as few calls as the kernel takes them; returns how many
  // went out.
  int SendBurst(std::vector<std::vector<uint8_t>> messages, const IpAddress& to) {
    SocketAddress address = ToSocketAddress(to, 0);
    std::vector<iovec> iov(messages.size());
    std::vector<mmsghdr> msgs(messages.size());
    for (size_t i = 0; i < messages.size(); ++i) {
      std::vector<uint8_t>& icmp = messages[i];
      icmp[2] = icmp[3] = 0;
      if (!v6_) {
        uint16_t sum = InternetChecksum(icmp.data(), icmp.size());
        icmp[2] = static_cast<uint8_t>(sum >> 8);
        icmp[3] = static_cast<uint8_t>(sum & 0xFF);
      }
      iov[i] = {icmp.data(), icmp.size()};
      msgs[i].msg_hdr.msg_name = address.get();
      msgs[i].msg_hdr.msg_namelen = address.length;
      msgs[i].msg_hdr.msg_iov = &iov[i];
      msgs[i].msg_hdr.msg_iovlen = 1;
    }
    size_t sent = 0;
    while (sent < msgs.size()) {
      int k = sendmmsg(fd_.get(), msgs.data() + sent, static_cast<unsigned>(msgs.size() - sent), 0);
      if (k <= 0) break;
      sent += static_cast<size_t>(k);
    }
    return static_cast<int>(sent);
  }

  std::vector<uint8_t> ReplyTo(const Request& request) const {
    std::vector<uint8_t> reply = request.icmp;
    reply[0] = v6_ ? kIcmp6EchoReply : kIcmpEchoReply;
    return reply;
  }

  // An ICMP error of the family about the request, quoting it as a router would.
  static std::vector<uint8_t> ErrorAbout(const Request& request, uint8_t type, uint8_t code) {
    std::vector<uint8_t> error(kIcmpHeaderSize, 0);
    error[0] = type;
    error[1] = code;
    error.insert(error.end(), request.quoted.begin(), request.quoted.end());
    return error;
  }

  // "Host unreachable" (IPv4) or "address unreachable" (IPv6).
  std::vector<uint8_t> UnreachableAbout(const Request& request) const {
    return v6_ ? ErrorAbout(request, kIcmp6DestUnreach, 3)
               : ErrorAbout(request, kIcmpDestUnreach, 1);
  }

 private:
  bool v6_;
  ScopedSocket fd_;
};

TEST_P(LinuxEchoServiceModeTest, LateAnswersToAnEarlierEchoNeverCountForTheNext) {
  // One handle, three echoes to a host that answers only when the test says. The first goes
  // unanswered in its time-out; then a late "host unreachable" about it comes in before the
  // second echo leaves, and its late echo reply and another such error while the second waits.
  // The second, never answered itself, must time out; the third, answered, must read as a reply.
  bool made = InFreshNetns(true, true, [this] {
    ASSERT_TRUE(SilenceKernelEchoReplies());
    Responder responder(V6());
    ASSERT_TRUE(responder.valid());

    auto handle = LinuxEchoService(Mode(), {ZL_PROBE_HELPER}).Open();
    ASSERT_NE(handle, nullptr);
    EchoOptions options;
    options.destination = Loopback();
    options.data_size = 16;
    options.timeout_ms = 200;
    EchoReply reply;
    EXPECT_EQ(handle->SendEcho(options, &reply), 0);
    EXPECT_EQ(reply.status, kIpReqTimedOut);
    Responder::Request first;
    ASSERT_TRUE(responder.Next(&first));
    responder.Send(responder.UnreachableAbout(first), Loopback());

    std::thread late([&] {
      Responder::Request second;
      ASSERT_TRUE(responder.Next(&second));
      responder.Send(responder.ReplyTo(first), Loopback());
      responder.Send(responder.UnreachableAbout(first), Loopback());
    });
    options.timeout_ms = 300;
    EXPECT_EQ(handle->SendEcho(options, &reply), 0);
    EXPECT_EQ(reply.status, kIpReqTimedOut);
    EXPECT_TRUE(reply.address.is_unspecified());
    late.join();

    std::thread answer([&] {
      Responder::Request third;
      ASSERT_TRUE(responder.Next(&third));
      responder.Send(responder.ReplyTo(third), Loopback());
    });
    options.timeout_ms = 2000;
    EXPECT_EQ(handle->SendEcho(options, &reply), 1);
    EXPECT_EQ(reply.status, kIpSuccess);
    EXPECT_EQ(reply.address, options.destination);
    answer.join();
  });
  ZL_NEED_NETNS(made);
}

TEST_P(LinuxEchoServiceModeTest, OneHandleFollowsEachEchosTtlAndTos) {
  // A kept handle sets the TTL and type of service (hop limit and traffic class) only when they
  // change: every echo must still leave with its own.
  bool made = InFreshNetns(true, true, [this] {
    ASSERT_TRUE(SilenceKernelEchoReplies());
    Responder responder(V6());
    ASSERT_TRUE(responder.valid());
    auto handle = LinuxEchoService(Mode(), {ZL_PROBE_HELPER}).Open();
    ASSERT_NE(handle, nullptr);
    struct Case {
      uint8_t ttl, tos;
    };
    const Case cases[] = {{64, 0}, {64, 0}, {3, 0}, {3, 0x10}, {200, 0x10}, {64, 0}, {1, 0xB8}};
    for (const Case& c : cases) {
      std::thread answer([&] {
        Responder::Request request;
        ASSERT_TRUE(responder.Next(&request));
        EXPECT_EQ(request.hops, c.ttl);  // loopback: no hop on the way takes one off
        EXPECT_EQ(request.tclass, c.tos);
        responder.Send(responder.ReplyTo(request), Loopback());
      });
      EchoOptions options;
      options.destination = Loopback();
      options.ttl = c.ttl;
      options.tos = c.tos;
      EchoReply reply;
      EXPECT_EQ(handle->SendEcho(options, &reply), 1) << int{c.ttl} << "/" << int{c.tos};
      answer.join();
    }
  });
  ZL_NEED_NETNS(made);
}

TEST_P(LinuxEchoServiceModeTest, ErrorAnswerNamesItsSenderAndReadsAsItsStatus) {
  // A router on the way answers in the echo's stead: the reply names the router, not the
  // destination, and its status is the error's.
  bool made = InFreshNetns(true, true, [this] {
    ASSERT_TRUE(SilenceKernelEchoReplies());
    ASSERT_TRUE(AddLoopbackAddresses(9));
    const IpAddress router = LoopbackNumber(9);
    Responder responder(V6());
    ASSERT_TRUE(responder.valid());
    auto handle = LinuxEchoService(Mode(), {ZL_PROBE_HELPER}).Open();
    ASSERT_NE(handle, nullptr);
    struct Case {
      uint8_t type, code, type6, code6;
      uint32_t status;
    } cases[] = {
        {kIcmpTimeExceeded, 0, kIcmp6TimeExceeded, 0, kIpTtlExpiredTransit},
        {kIcmpDestUnreach, 1, kIcmp6DestUnreach, 3, kIpDestHostUnreachable},
        {kIcmpDestUnreach, 0, kIcmp6DestUnreach, 0, kIpDestNetUnreachable},
        {kIcmpDestUnreach, 3, kIcmp6DestUnreach, 4, kIpDestPortUnreachable},
        {kIcmpParameterProblem, 0, kIcmp6ParameterProblem, 0, kIpParamProblem},
    };
    for (const Case& c : cases) {
      std::thread answer([&] {
        Responder::Request request;
        ASSERT_TRUE(responder.Next(&request));
        responder.Send(V6() ? Responder::ErrorAbout(request, c.type6, c.code6)
                            : Responder::ErrorAbout(request, c.type, c.code),
                       Loopback(), router);
      });
      EchoOptions options;
      options.destination = Loopback();
      options.data_size = 24;
      options.timeout_ms = 2000;
      EchoReply reply;
      EXPECT_EQ(handle->SendEcho(options, &reply), 1) << c.status;
      EXPECT_EQ(reply.status, c.status);
      EXPECT_EQ(reply.address, router) << c.status;
      EXPECT_GE(reply.rtt_us, 1u);
      answer.join();
    }
  });
  ZL_NEED_NETNS(made);
}

class LinuxEchoServiceKindTest : public ::testing::TestWithParam<IcmpSocketMode> {};

// The asynchronous side: echoes to both families posted together on one handle, to addresses
// that each answer for themselves, so an answer matched to the wrong echo shows. Each posted
// echo finishes once under its own token; SendEcho in between takes only its own answer; what
// nothing answers times out; a failure to send finishes at once.
TEST_P(LinuxEchoServiceKindTest, ManyEchoesInFlightFinishOnceEachUnderTheirTokens) {
  bool made = InFreshNetns(true, true, [] {
    for (int n = 1; n <= 4; ++n) {
      ASSERT_TRUE(AddLoopbackAddress6(("2001:db8::" + std::to_string(n)).c_str()));
    }
    auto handle = LinuxEchoService(GetParam(), {ZL_PROBE_HELPER}).Open();
    ASSERT_NE(handle, nullptr);
    std::map<uint64_t, IpAddress> asked;
    EchoOptions options;
    options.timeout_ms = 2000;
    for (uint64_t token = 1; token <= 40; ++token) {
      const int n = static_cast<int>(token % 4) + 1;
      options.destination =
          Ip(((token % 2 == 0 ? "2001:db8::" : "127.0.0.") + std::to_string(n)).c_str());
      asked[token] = options.destination;
      handle->PostEcho(token, options);
    }
    // One that cannot go out: no route for it in this namespace.
    options.destination = Ip("192.0.2.1");
    handle->PostEcho(99, options);
    EXPECT_EQ(handle->Outstanding(), 41u);
    // A blocking echo among them answers from its own destination alone.
    EchoOptions blocking;
    blocking.destination = Ip("127.0.0.9");
    EchoReply reply;
    EXPECT_EQ(handle->SendEcho(blocking, &reply), 1);
    EXPECT_EQ(reply.address, Ip("127.0.0.9"));
    std::map<uint64_t, FinishedEcho> finished;
    FinishedEcho done;
    while (handle->NextFinished(3000, -1, &done)) {
      EXPECT_TRUE(finished.emplace(done.token, done).second) << "twice: " << done.token;
    }
    EXPECT_EQ(handle->Outstanding(), 0u);
    ASSERT_EQ(finished.size(), 41u);
    for (const auto& [token, address] : asked) {
      const FinishedEcho& f = finished[token];
      EXPECT_EQ(f.answers, 1) << token;
      EXPECT_EQ(f.reply.status, kIpSuccess) << token;
      EXPECT_EQ(f.reply.address, address) << token;
      EXPECT_GE(f.reply.rtt_us, 1u) << token;
    }
    EXPECT_EQ(finished[99].answers, 0);
    EXPECT_EQ(finished[99].reply.status, kIpDestNetUnreachable);
    // Nothing left: no wait.
    EXPECT_FALSE(handle->NextFinished(0, -1, &done));

    // Nothing answers now: every echo times out, each once, none lost.
    ASSERT_TRUE(WriteProcFile("/proc/sys/net/ipv4/icmp_echo_ignore_all", "1"));
    ASSERT_TRUE(WriteProcFile("/proc/sys/net/ipv6/icmp/echo_ignore_all", "1"));
    options.timeout_ms = 200;
    for (uint64_t token = 1; token <= 6; ++token) {
      options.destination = Ip(token % 2 == 0 ? "::1" : "127.0.0.1");
      handle->PostEcho(token, options);
    }
    std::set<uint64_t> timed_out;
    while (handle->NextFinished(3000, -1, &done)) {
      EXPECT_EQ(done.answers, 0);
      EXPECT_EQ(done.reply.status, kIpReqTimedOut);
      EXPECT_TRUE(done.reply.address.is_unspecified());
      timed_out.insert(done.token);
    }
    EXPECT_EQ(timed_out, (std::set<uint64_t>{1, 2, 3, 4, 5, 6}));
  });
  ZL_NEED_NETNS(made);
}

TEST_P(LinuxEchoServiceKindTest, AWaitForFinishedEchoesEndsWhenTheCallerStops) {
  bool made = InFreshNetns(true, true, [] {
    ASSERT_TRUE(WriteProcFile("/proc/sys/net/ipv4/icmp_echo_ignore_all", "1"));
    auto handle = LinuxEchoService(GetParam(), {ZL_PROBE_HELPER}).Open();
    ASSERT_NE(handle, nullptr);
    EchoOptions options;
    options.destination = Ip("127.0.0.1");
    options.timeout_ms = 60000;
    handle->PostEcho(7, options);
    int stop[2];
    ASSERT_EQ(pipe2(stop, O_CLOEXEC), 0);
    ScopedSocket read_end(stop[0]), write_end(stop[1]);
    ASSERT_EQ(write(write_end.get(), "x", 1), 1);  // stopped before the wait begins
    FinishedEcho done;
    EXPECT_FALSE(handle->NextFinished(60000, read_end.get(), &done));
    EXPECT_EQ(handle->Outstanding(), 1u);  // still in flight, for a later wait
  });
  ZL_NEED_NETNS(made);
}

TEST_P(LinuxEchoServiceKindTest, OneHandleServesBothFamiliesInTurn) {
  // A trace or a poll keeps one handle for destinations of either family: each echo goes out
  // over its family's socket and is answered by its own destination.
  bool made = InFreshNetns(true, true, [] {
    ASSERT_TRUE(AddLoopbackAddress6("2001:db8::2"));
    auto handle = LinuxEchoService(GetParam(), {ZL_PROBE_HELPER}).Open();
    ASSERT_NE(handle, nullptr);
    const char* destinations[] = {"127.0.0.1", "::1",       "127.0.0.2", "2001:db8::2",
                                  "::1",       "127.0.0.1", "::1",       "127.0.0.3"};
    uint32_t size = 0;
    for (const char* destination : destinations) {
      EchoOptions options;
      options.destination = Ip(destination);
      options.data_size = size;
      options.ttl = static_cast<uint8_t>(1 + size % 64);
      size += 17;
      EchoReply reply;
      EXPECT_EQ(handle->SendEcho(options, &reply), 1) << destination;
      EXPECT_EQ(reply.status, kIpSuccess) << destination;
      EXPECT_EQ(reply.address, options.destination) << destination;
    }
  });
  ZL_NEED_NETNS(made);
}

TEST_P(LinuxEchoServiceKindTest, LinkLocalDestinationTakesItsInterface) {
  // A link-local address means something only with its interface; without one the socket has
  // nowhere to send it. Loopback's link-local address needs none of its neighbours.
  bool made = InFreshNetns(true, true, [] {
    ASSERT_TRUE(AddLoopbackAddress6("fe80::1"));
    auto handle = LinuxEchoService(GetParam(), {ZL_PROBE_HELPER}).Open();
    ASSERT_NE(handle, nullptr);
    IpAddress::Bytes bytes = Ip("fe80::1").bytes();
    const uint32_t lo = if_nametoindex("lo");
    EchoOptions options;
    options.destination = IpAddress::FromV6(bytes, lo);
    EchoReply reply;
    EXPECT_EQ(handle->SendEcho(options, &reply), 1);
    EXPECT_EQ(reply.status, kIpSuccess);
    EXPECT_EQ(reply.address, options.destination);
    EXPECT_EQ(reply.address.scope_id(), lo);
  });
  ZL_NEED_NETNS(made);
}

class LinuxEchoServiceRawTest : public ::testing::TestWithParam<bool> {};

TEST_P(LinuxEchoServiceRawTest, ReplyArrivesThroughAFloodOfOtherEchoesReplies) {
  // A raw ICMP socket is handed every ICMP packet of the host. Here a responder of the test's
  // own answers our echo only after a burst of replies to other echoes, far more than a socket's
  // receive buffer holds, all sent in one call while the prober shares its processor: our reply
  // must still be seen.
  const bool v6 = GetParam();
  const IpAddress loopback = Ip(v6 ? "::1" : "127.0.0.1");
  bool made = InFreshNetns(true, false, [&] {
    ASSERT_TRUE(WriteProcFile(
        v6 ? "/proc/sys/net/ipv6/icmp/echo_ignore_all" : "/proc/sys/net/ipv4/icmp_echo_ignore_all",
        "1"));
    cpu_set_t one{};
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof one, &one), 0);

    Responder responder(v6);
    ASSERT_TRUE(responder.valid());
    std::thread answer([&] {
      ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof one, &one), 0);
      Responder::Request request;
      ASSERT_TRUE(responder.Next(&request));
      std::vector<uint8_t> ours = responder.ReplyTo(request);
      std::vector<uint8_t> other = ours;
      other[4] ^= 0xFF;  // another identifier: someone else's echo
      constexpr int kOthers = 2000;
      std::vector<std::vector<uint8_t>> burst(kOthers, other);
      burst.push_back(ours);
      EXPECT_EQ(responder.SendBurst(burst, loopback), kOthers + 1);
    });

    auto handle = LinuxEchoService(IcmpSocketMode::kRaw).Open();
    ASSERT_NE(handle, nullptr);
    EchoOptions options;
    options.destination = loopback;
    options.data_size = 32;
    options.timeout_ms = 2000;
    EchoReply reply;
    EXPECT_EQ(handle->SendEcho(options, &reply), 1);
    EXPECT_EQ(reply.status, kIpSuccess);
    EXPECT_EQ(reply.address, options.destination);
    answer.join();
  });
  ZL_NEED_NETNS(made);
}

INSTANTIATE_TEST_SUITE_P(Families, LinuxEchoServiceRawTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Ipv6" : "Ipv4"; });

INSTANTIATE_TEST_SUITE_P(Modes, LinuxEchoServiceModeTest,
                         ::testing::Values(EchoCase{IcmpSocketMode::kDatagram, false},
                                           EchoCase{IcmpSocketMode::kRaw, false},
                                           EchoCase{IcmpSocketMode::kDatagram, true},
                                           EchoCase{IcmpSocketMode::kRaw, true},
                                           EchoCase{IcmpSocketMode::kHelper, false},
                                           EchoCase{IcmpSocketMode::kHelper, true}),
                         [](const auto& info) {
                           return ModeName(info.param.mode) + (info.param.v6 ? "6" : "4");
                         });

INSTANTIATE_TEST_SUITE_P(Modes, LinuxEchoServiceKindTest,
                         ::testing::Values(IcmpSocketMode::kDatagram, IcmpSocketMode::kRaw,
                                           IcmpSocketMode::kHelper),
                         [](const auto& info) { return ModeName(info.param); });

}  // namespace
}  // namespace zl
