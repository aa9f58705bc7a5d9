// The Linux echo service on loopback, inside a network namespace of the test's own making, so
// neither the host's sysctls nor its links are touched.
#include "platform/linux_echo_service.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/icmp_packet.h"
#include "platform/internet_checksum.h"
#include "platform/scoped_socket.h"
#include "platform/status_code.h"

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
    EchoReply reply;
    EchoOptions zero_ttl;
    zero_ttl.destination = Ip("127.0.0.1");
    zero_ttl.ttl = 0;
    EXPECT_EQ(handle->SendEcho(zero_ttl, &reply), 0);
    EXPECT_EQ(reply.status, kIpBadOption);
    EchoOptions too_big;
    too_big.destination = Ip("127.0.0.1");
    too_big.data_size = 65508;
    EXPECT_EQ(handle->SendEcho(too_big, &reply), 0);
    EXPECT_EQ(reply.status, kIpBadReq);
    EXPECT_TRUE(reply.address.is_unspecified());
  });
  if (!made) GTEST_SKIP() << "no network namespaces here";
}

TEST(LinuxEchoServiceTest, DatagramModeCannotOpenWhereGroupRangeIsClosed) {
  bool made = InFreshNetns(true, false, [] {
    // A new namespace starts with ping_group_range "1 0": nobody may open an ICMP datagram.
    EXPECT_EQ(LinuxEchoService(IcmpSocketMode::kDatagram).Open(), nullptr);
    EXPECT_NE(LinuxEchoService(IcmpSocketMode::kAuto).Open(), nullptr);  // root: raw
  });
  if (!made) GTEST_SKIP() << "no network namespaces here";
}

class LinuxEchoServiceModeTest : public ::testing::TestWithParam<IcmpSocketMode> {};

TEST_P(LinuxEchoServiceModeTest, LocalNoRouteIsNetworkUnreachable) {
  // Loopback down and no routes at all: the send fails in this host.
  bool made = InFreshNetns(false, true, [] {
    auto handle = LinuxEchoService(GetParam()).Open();
    ASSERT_NE(handle, nullptr);
    EchoOptions options;
    options.destination = Ip("192.0.2.1");
    EchoReply reply;
    EXPECT_EQ(handle->SendEcho(options, &reply), 0);
    EXPECT_EQ(reply.status, kIpDestNetUnreachable);
    EXPECT_TRUE(reply.address.is_unspecified());
    EXPECT_EQ(reply.rtt_ms, 0u);
  });
  if (!made) GTEST_SKIP() << "no network namespaces here";
}

TEST_P(LinuxEchoServiceModeTest, AnswersOnLoopbackWithDataSizes) {
  bool made = InFreshNetns(true, true, [] {
    auto handle = LinuxEchoService(GetParam()).Open();
    ASSERT_NE(handle, nullptr);
    for (uint32_t size : {0u, 1u, 32u, 1473u, 65507u}) {
      EchoOptions options;
      options.destination = Ip("127.0.0.1");
      options.data_size = size;
      options.ttl = 1;  // loopback is no hop
      EchoReply reply;
      EXPECT_EQ(handle->SendEcho(options, &reply), 1) << size;
      EXPECT_EQ(reply.status, 0u) << size;
      EXPECT_EQ(reply.address, Ip("127.0.0.1")) << size;
      EXPECT_GE(reply.rtt_ms, 1u) << "an answer under 1 ms still reads as an answer";
    }
  });
  if (!made) GTEST_SKIP() << "no network namespaces here";
}

TEST_P(LinuxEchoServiceModeTest, EachThreadGetsItsOwnAnswer) {
  // Every loopback address answers for itself, so a reply matched to the wrong echo shows as
  // the wrong address. On raw sockets every thread sees every reply.
  bool made = InFreshNetns(true, true, [] {
    LinuxEchoService service(GetParam());
    constexpr int kThreads = 8;
    constexpr int kRounds = 25;
    std::vector<int> wrong(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        std::string dotted = "127.0.0." + std::to_string(t + 1);
        for (int i = 0; i < kRounds; ++i) {
          auto handle = service.Open();
          EchoOptions options;
          options.destination = Ip(dotted.c_str());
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
  if (!made) GTEST_SKIP() << "no network namespaces here";
}

void IgnoreSignal(int) {}

TEST_P(LinuxEchoServiceModeTest, TimeOutHoldsThroughSignalsAndForeignIcmp) {
  // Nothing answers echoes here, while port-unreachable errors about someone else's datagrams
  // reach every raw ICMP socket and signals keep breaking into the wait. The probe must still
  // wait out its whole time-out, once, and then report it as such.
  bool made = InFreshNetns(true, true, [] {
    ASSERT_TRUE(WriteProcFile("/proc/sys/net/ipv4/icmp_echo_ignore_all", "1"));
    ASSERT_TRUE(WriteProcFile("/proc/sys/net/ipv4/icmp_ratelimit", "0"));
    struct sigaction interrupt {};
    struct sigaction saved {};
    interrupt.sa_handler = IgnoreSignal;  // no SA_RESTART: waits fail with EINTR
    sigemptyset(&interrupt.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &interrupt, &saved), 0);

    const pthread_t prober = pthread_self();
    std::atomic<bool> stop{false};
    std::atomic<int> datagrams{0};
    std::thread noise([&] {
      ScopedSocket fd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
      sockaddr_in to{};
      to.sin_family = AF_INET;
      to.sin_port = htons(9);  // nobody listens: each datagram draws an ICMP error
      to.sin_addr.s_addr = Ip("127.0.0.2").v4();
      for (int i = 0; i < 5000 && !stop.load(); ++i) {
        if (sendto(fd.get(), "x", 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) == 1) {
          ++datagrams;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    std::thread interrupter([&] {
      for (int i = 0; i < 5000 && !stop.load(); ++i) {
        pthread_kill(prober, SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });

    auto handle = LinuxEchoService(GetParam()).Open();
    EchoOptions options;
    options.destination = Ip("127.0.0.1");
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
  if (!made) GTEST_SKIP() << "no network namespaces here";
}

// The next echo request a raw ICMP socket sees (IP header and all); empty when none came in
// the socket's receive time-out.
std::vector<uint8_t> NextEchoRequest(int fd) {
  uint8_t packet[512];
  for (int i = 0; i < 1000; ++i) {
    ssize_t n = recv(fd, packet, sizeof packet, 0);
    if (n < 0) return {};
    size_t ihl = size_t{packet[0] & 0x0Fu} * 4;
    if (static_cast<size_t>(n) >= ihl + kIcmpHeaderSize && packet[ihl] == kIcmpEchoRequest) {
      return std::vector<uint8_t>(packet, packet + n);
    }
  }
  return {};
}

// Sends an ICMP message to loopback with its checksum filled in.
void SendIcmp(int fd, std::vector<uint8_t> icmp) {
  icmp[2] = icmp[3] = 0;
  uint16_t sum = InternetChecksum(icmp.data(), icmp.size());
  icmp[2] = static_cast<uint8_t>(sum >> 8);
  icmp[3] = static_cast<uint8_t>(sum & 0xFF);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = Ip("127.0.0.1").v4();
  ASSERT_EQ(sendto(fd, icmp.data(), icmp.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
            static_cast<ssize_t>(icmp.size()));
}

std::vector<uint8_t> ReplyTo(const std::vector<uint8_t>& request) {
  size_t ihl = size_t{request[0] & 0x0Fu} * 4;
  std::vector<uint8_t> reply(request.begin() + static_cast<long>(ihl), request.end());
  reply[0] = kIcmpEchoReply;
  return reply;
}

// "Host unreachable" about a request, quoting its IP header and first 8 bytes of ICMP, as a
// router would.
std::vector<uint8_t> UnreachableAbout(const std::vector<uint8_t>& request) {
  size_t ihl = size_t{request[0] & 0x0Fu} * 4;
  std::vector<uint8_t> error(kIcmpHeaderSize + ihl + kIcmpHeaderSize, 0);
  error[0] = kIcmpDestUnreach;
  error[1] = 1;  // host unreachable
  std::memcpy(error.data() + kIcmpHeaderSize, request.data(), ihl + kIcmpHeaderSize);
  return error;
}

TEST_P(LinuxEchoServiceModeTest, LateAnswersToAnEarlierEchoNeverCountForTheNext) {
  // One handle, three echoes to a host that answers only when the test says. The first goes
  // unanswered in its time-out; then a late "host unreachable" about it comes in before the
  // second echo leaves, and its late echo reply and another such error while the second waits.
  // The second, never answered itself, must time out; the third, answered, must read as a reply.
  bool made = InFreshNetns(true, true, [] {
    ASSERT_TRUE(WriteProcFile("/proc/sys/net/ipv4/icmp_echo_ignore_all", "1"));
    ScopedSocket responder(socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP));
    ASSERT_TRUE(responder.valid());
    timeval limit{3, 0};
    setsockopt(responder.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);

    auto handle = LinuxEchoService(GetParam()).Open();
    ASSERT_NE(handle, nullptr);
    EchoOptions options;
    options.destination = Ip("127.0.0.1");
    options.data_size = 16;
    options.timeout_ms = 200;
    EchoReply reply;
    EXPECT_EQ(handle->SendEcho(options, &reply), 0);
    EXPECT_EQ(reply.status, kIpReqTimedOut);
    const std::vector<uint8_t> first = NextEchoRequest(responder.get());
    ASSERT_FALSE(first.empty());
    SendIcmp(responder.get(), UnreachableAbout(first));

    std::thread late([&] {
      ASSERT_FALSE(NextEchoRequest(responder.get()).empty());
      SendIcmp(responder.get(), ReplyTo(first));
      SendIcmp(responder.get(), UnreachableAbout(first));
    });
    options.timeout_ms = 300;
    EXPECT_EQ(handle->SendEcho(options, &reply), 0);
    EXPECT_EQ(reply.status, kIpReqTimedOut);
    EXPECT_TRUE(reply.address.is_unspecified());
    late.join();

    std::thread answer([&] {
      std::vector<uint8_t> third = NextEchoRequest(responder.get());
      ASSERT_FALSE(third.empty());
      SendIcmp(responder.get(), ReplyTo(third));
    });
    options.timeout_ms = 2000;
    EXPECT_EQ(handle->SendEcho(options, &reply), 1);
    EXPECT_EQ(reply.status, kIpSuccess);
    EXPECT_EQ(reply.address, options.destination);
    answer.join();
  });
  if (!made) GTEST_SKIP() << "no network namespaces here";
}

TEST_P(LinuxEchoServiceModeTest, OneHandleFollowsEachEchosTtlAndTos) {
  // A kept handle sets the TTL and type of service only when they change: every echo must
  // still leave with its own.
  bool made = InFreshNetns(true, true, [] {
    ASSERT_TRUE(WriteProcFile("/proc/sys/net/ipv4/icmp_echo_ignore_all", "1"));
    ScopedSocket responder(socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP));
    ASSERT_TRUE(responder.valid());
    timeval limit{3, 0};
    setsockopt(responder.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    auto handle = LinuxEchoService(GetParam()).Open();
    ASSERT_NE(handle, nullptr);
    struct Case {
      uint8_t ttl, tos;
    };
    const Case cases[] = {{64, 0}, {64, 0}, {3, 0}, {3, 0x10}, {200, 0x10}, {64, 0}};
    for (const Case& c : cases) {
      std::thread answer([&] {
        std::vector<uint8_t> request = NextEchoRequest(responder.get());
        ASSERT_FALSE(request.empty());
        EXPECT_EQ(request[8], c.ttl);  // loopback: no hop on the way takes one off
        EXPECT_EQ(request[1], c.tos);
        SendIcmp(responder.get(), ReplyTo(request));
      });
      EchoOptions options;
      options.destination = Ip("127.0.0.1");
      options.ttl = c.ttl;
      options.tos = c.tos;
      EchoReply reply;
      EXPECT_EQ(handle->SendEcho(options, &reply), 1) << int{c.ttl} << "/" << int{c.tos};
      answer.join();
    }
  });
  if (!made) GTEST_SKIP() << "no network namespaces here";
}

TEST(LinuxEchoServiceRawTest, ReplyArrivesThroughAFloodOfOtherEchoesReplies) {
  // A raw ICMP socket is handed every ICMP packet of the host. Here a responder of the test's
  // own answers our echo only after a burst of replies to other echoes, far more than a socket's
  // receive buffer holds, all sent in one call while the prober shares its processor: our reply
  // must still be seen.
  bool made = InFreshNetns(true, false, [] {
    ASSERT_TRUE(WriteProcFile("/proc/sys/net/ipv4/icmp_echo_ignore_all", "1"));
    cpu_set_t one{};
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof one, &one), 0);

    ScopedSocket responder(socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP));
    ASSERT_TRUE(responder.valid());
    timeval limit{3, 0};
    setsockopt(responder.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::thread answer([&] {
      ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof one, &one), 0);
      uint8_t packet[256];
      ssize_t n;
      do {  // our echo request; the responder's own replies go past it
        n = recv(responder.get(), packet, sizeof packet, 0);
      } while (n >= 28 && packet[20] != kIcmpEchoRequest);
      ASSERT_GE(n, 28);
      std::vector<uint8_t> ours(packet + 20, packet + n);
      ours[0] = kIcmpEchoReply;
      ours[2] = ours[3] = 0;
      uint16_t sum = InternetChecksum(ours.data(), ours.size());
      ours[2] = static_cast<uint8_t>(sum >> 8);
      ours[3] = static_cast<uint8_t>(sum & 0xFF);
      std::vector<uint8_t> other = ours;
      other[4] ^= 0xFF;  // another identifier: someone else's echo
      other[2] = other[3] = 0;
      sum = InternetChecksum(other.data(), other.size());
      other[2] = static_cast<uint8_t>(sum >> 8);
      other[3] = static_cast<uint8_t>(sum & 0xFF);

      constexpr int kOthers = 2000;
      sockaddr_in to{};
      to.sin_family = AF_INET;
      to.sin_addr.s_addr = Ip("127.0.0.1").v4();
      std::vector<iovec> iov(kOthers + 1);
      std::vector<mmsghdr> msgs(kOthers + 1);
      for (int i = 0; i <= kOthers; ++i) {
        std::vector<uint8_t>& body = i < kOthers ? other : ours;
        iov[i] = {body.data(), body.size()};
        msgs[i].msg_hdr.msg_name = &to;
        msgs[i].msg_hdr.msg_namelen = sizeof to;
        msgs[i].msg_hdr.msg_iov = &iov[i];
        msgs[i].msg_hdr.msg_iovlen = 1;
      }
      int sent = 0;
      while (sent <= kOthers) {
        int k = sendmmsg(responder.get(), msgs.data() + sent, kOthers + 1 - sent, 0);
        if (k <= 0) break;
        sent += k;
      }
      EXPECT_EQ(sent, kOthers + 1);
    });

    auto handle = LinuxEchoService(IcmpSocketMode::kRaw).Open();
    ASSERT_NE(handle, nullptr);
    EchoOptions options;
    options.destination = Ip("127.0.0.1");
    options.data_size = 32;
    options.timeout_ms = 2000;
    EchoReply reply;
    EXPECT_EQ(handle->SendEcho(options, &reply), 1);
    EXPECT_EQ(reply.status, kIpSuccess);
    EXPECT_EQ(reply.address, options.destination);
    answer.join();
  });
  if (!made) GTEST_SKIP() << "no network namespaces here";
}

INSTANTIATE_TEST_SUITE_P(Modes, LinuxEchoServiceModeTest,
                         ::testing::Values(IcmpSocketMode::kDatagram, IcmpSocketMode::kRaw),
                         [](const auto& info) {
                           return info.param == IcmpSocketMode::kDatagram ? "Datagram" : "Raw";
                         });

}  // namespace
}  // namespace zl
