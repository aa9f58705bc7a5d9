// The lab's IPv6 half, with plain sockets and the system's tools: the responder answers ICMPv6
// echoes as it answers ICMP ones, the routers forward and refuse, the name server knows AAAA and
// ip6.arpa names.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <linux/errqueue.h>
#include <netdb.h>
#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "lab/command_runner.h"
#include "lab/lab_network.h"
#include "lab/lab_test_fixture.h"
#include "platform/scoped_socket.h"

namespace zl::lab {
namespace {

constexpr int kAnswerBoundMs = 5000;  // a bound on a hang, not a measure of anything

// A text that does not parse is recorded as a test failure, but the caller still goes on with the
// returned address.
sockaddr_in6 Address6(const char* text) {
  sockaddr_in6 a{};
  a.sin6_family = AF_INET6;
  EXPECT_EQ(inet_pton(AF_INET6, text, &a.sin6_addr), 1) << text;
  return a;
}

// Any family but AF_INET6 is read as IPv4, so pass only addresses of these two. The result is
// inet_ntop's shortened form, which the tests compare as a string with the lab's constants.
std::string Text(const sockaddr* a) {
  char text[INET6_ADDRSTRLEN] = {};
  if (a->sa_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr, text, sizeof text);
  } else {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a)->sin_addr, text, sizeof text);
  }
  return text;
}

// An unprivileged ICMPv6 echo socket, as the client's ping_group_range allows it.
ScopedSocket EchoSocket() {
  ScopedSocket fd(socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMPV6));
  int on = 1;
  // With this option the kernel queues ICMPv6 errors together with their sender, which the first
  // test reads through MSG_ERRQUEUE. A socket that failed to open is returned as it is, for the
  // caller to check with valid().
  if (fd.valid()) setsockopt(fd.get(), IPPROTO_IPV6, IPV6_RECVERR, &on, sizeof on);
  return fd;
}

// The kernel fills in identifier and checksum.
bool SendEcho(int fd, const char* to, uint16_t sequence, const std::string& data) {
  // Eight header bytes come before the data. Bytes 6 and 7 carry the sequence, high byte first, so
  // sequence 2 is sent as 0, 2; the code and the fields the kernel fills in start as zero.
  std::vector<uint8_t> message(8 + data.size());
  message[0] = ICMP6_ECHO_REQUEST;
  message[6] = static_cast<uint8_t>(sequence >> 8);
  message[7] = static_cast<uint8_t>(sequence & 0xFF);
  std::memcpy(message.data() + 8, data.data(), data.size());
  sockaddr_in6 a = Address6(to);
  return sendto(fd, message.data(), message.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a) ==
         static_cast<ssize_t>(message.size());
}

struct Answer {
  std::string from;
  uint8_t type = 0;
  uint16_t sequence = 0;
  std::string data;
};

// The next echo answer on the socket, or false when none came within the bound.
bool NextAnswer(int fd, Answer* answer) {
  pollfd p{fd, POLLIN, 0};
  // A queued ICMPv6 error wakes poll with POLLERR alone, so a refused echo counts as no answer
  // here.
  if (poll(&p, 1, kAnswerBoundMs) != 1 || (p.revents & POLLIN) == 0) return false;
  uint8_t buffer[2048];
  sockaddr_in6 from{};
  socklen_t from_size = sizeof from;
  ssize_t n = recvfrom(fd, buffer, sizeof buffer, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from),
                       &from_size);
  // Anything shorter than the echo header has no sequence to read, and the length subtraction
  // below would wrap around.
  if (n < 8) return false;
  answer->from = Text(reinterpret_cast<sockaddr*>(&from));
  answer->type = buffer[0];
  answer->sequence = static_cast<uint16_t>((buffer[6] << 8) | buffer[7]);
  answer->data.assign(reinterpret_cast<char*>(buffer) + 8, static_cast<size_t>(n) - 8);
  return true;
}

class Ipv6LabTest : public LabTestFixture {};

TEST_F(Ipv6LabTest, ResponderAnswersEchoesAfterTheDelayAndRouterTwoRefusesTheUnreachable) {
  constexpr int kDelayMs = 40;
  constexpr int kTrafficClass = 0x28;
  constexpr int kHopLimit = 64;
  ASSERT_TRUE(lab_->SetServerDelay(kDelayMs));
  ScopedSocket fd = EchoSocket();
  ASSERT_TRUE(fd.valid()) << "no ICMPv6 datagram socket: " << std::strerror(errno);
  ASSERT_EQ(setsockopt(fd.get(), IPPROTO_IPV6, IPV6_TCLASS, &kTrafficClass, sizeof kTrafficClass),
            0);
  ASSERT_EQ(setsockopt(fd.get(), IPPROTO_IPV6, IPV6_UNICAST_HOPS, &kHopLimit, sizeof kHopLimit), 0);

  // The silent address first: its answer, were there one, would be due before the server's and
  // come back first on the same path. The kernel's own answer would come before the delay.
  const std::string data = "zephlink over ipv6";
  // Taken before both sends, so the measured time includes the server's whole delay and the lower
  // bound below holds even if this process is slow.
  const auto sent = std::chrono::steady_clock::now();
  ASSERT_TRUE(SendEcho(fd.get(), kSilentHostV6, 1, data));
  ASSERT_TRUE(SendEcho(fd.get(), kServerV6, 2, data));
  Answer answer;
  // Only one answer is taken: were the silent address to reply, sequence 1 would arrive here and
  // the checks for sequence 2 would fail.
  ASSERT_TRUE(NextAnswer(fd.get(), &answer));
  const auto elapsed = std::chrono::steady_clock::now() - sent;
  EXPECT_EQ(answer.from, kServerV6);
  EXPECT_EQ(answer.type, ICMP6_ECHO_REPLY);
  EXPECT_EQ(answer.sequence, 2);
  EXPECT_EQ(answer.data, data);
  EXPECT_GE(elapsed, std::chrono::milliseconds(kDelayMs));
  uint8_t more[64];
  EXPECT_LT(recv(fd.get(), more, sizeof more, MSG_DONTWAIT), 0) << "a second answer";

  std::vector<SeenEcho> seen = lab_->ServerEchoes();
  ASSERT_EQ(seen.size(), 2u);
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].destination, i == 0 ? kSilentHostV6 : kServerV6);
    EXPECT_EQ(seen[i].source, kClientV6);
    // Each router that forwards the echo takes one off the hop limit: with the two on this route,
    // 64 arrives as 62.
    EXPECT_EQ(seen[i].ttl, kHopLimit - kRoutersToServer);
    EXPECT_EQ(seen[i].data_size, data.size());
    // The echoes are listed in the order they were sent, so index 0 holds sequence 1 and index 1
    // holds sequence 2.
    EXPECT_EQ(seen[i].sequence, i + 1);
    EXPECT_EQ(seen[i].tos, kTrafficClass);
  }

  // Beyond r2: "address unreachable" from r2, read from the error queue.
  ScopedSocket refused = EchoSocket();
  ASSERT_TRUE(SendEcho(refused.get(), kUnreachableHostV6, 3, data));
  pollfd p{refused.get(), 0, 0};  // errors wake poll whatever was asked
  ASSERT_EQ(poll(&p, 1, kAnswerBoundMs), 1);
  uint8_t quoted[2048];
  // The control buffer is read through cmsghdr pointers, so it needs that type's alignment, which
  // a plain char array does not promise.
  alignas(cmsghdr) char control[512];
  iovec iov{quoted, sizeof quoted};
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  // The data buffer gets the packet that caused the error; the reason and the router's address
  // come in the control messages.
  ASSERT_GE(recvmsg(refused.get(), &msg, MSG_ERRQUEUE | MSG_DONTWAIT), 0);
  const sock_extended_err* error = nullptr;
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level == IPPROTO_IPV6 && c->cmsg_type == IPV6_RECVERR) {
      // This points into the control buffer, so it is valid only as long as that buffer is neither
      // reused nor gone.
      error = reinterpret_cast<const sock_extended_err*>(CMSG_DATA(c));
    }
  }
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->ee_origin, SO_EE_ORIGIN_ICMP6);
  EXPECT_EQ(error->ee_type, ICMP6_DST_UNREACH);
  EXPECT_EQ(error->ee_code, ICMP6_DST_UNREACH_ADDR);
  // The refusing router's address lies right behind the error record in the same control message.
  EXPECT_EQ(Text(SO_EE_OFFENDER(error)), kRouter2V6);
  // The echo was counted on entering r2, which shows that r1 forwarded it and the refusal came
  // from the second router.
  EXPECT_EQ(lab_->EchoesEnteringRouter(2)[kUnreachableHostV6], 1);
  EXPECT_EQ(lab_->EchoesEnteringRouter(1)[kServerV6], 1);
}

// Resolves a name for both families. The set makes the comparison independent of the resolver's
// order and folds duplicates; a failed lookup gives an empty set, which cannot equal an expected
// address.
std::set<std::string> Addresses(const char* name) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* list = nullptr;
  std::set<std::string> out;
  if (getaddrinfo(name, nullptr, &hints, &list) != 0) return out;
  for (addrinfo* a = list; a != nullptr; a = a->ai_next) out.insert(Text(a->ai_addr));
  freeaddrinfo(list);
  return out;
}

// NI_NAMEREQD turns a missing name into an error instead of the address as text. The error's own
// text is returned, so a test can expect a failure by comparing with gai_strerror, as for the
// silent host.
std::string NameOf(const char* address) {
  sockaddr_in6 a = Address6(address);
  char name[NI_MAXHOST] = {};
  int rc = getnameinfo(reinterpret_cast<sockaddr*>(&a), sizeof a, name, sizeof name, nullptr, 0,
                       NI_NAMEREQD);
  return rc == 0 ? name : gai_strerror(rc);
}

TEST_F(Ipv6LabTest, NamesOfBothFamiliesAndTheRouteThroughBothRouters) {
  EXPECT_EQ(Addresses(kV6OnlyName), std::set<std::string>{kV6OnlyHost});
  EXPECT_EQ(Addresses(kServerName), (std::set<std::string>{kServer, kServerV6}));
  EXPECT_EQ(NameOf(kServerV6), kServerName);
  EXPECT_EQ(NameOf(kV6OnlyHost), kV6OnlyName);
  EXPECT_EQ(NameOf(kRouter1V6), kRouter1Name);
  EXPECT_EQ(NameOf(kRouter2V6), kRouter2Name);
  EXPECT_EQ(NameOf(kSilentHostV6), gai_strerror(EAI_NONAME));  // no PTR, as for IPv4

  // The name checks come first, so they still run on a machine without traceroute.
  if (RunCommand({"/bin/sh", "-c", "command -v traceroute"}, nullptr, 5000) != 0) {
    GTEST_SKIP() << "no traceroute to follow the route with";
  }
  std::string out;
  // Numeric output and a single probe per hop leave one address on each line, which the pattern
  // below relies on.
  ASSERT_EQ(
      RunCommand({"traceroute", "-6", "-I", "-n", "-q", "1", "-w", "1", "-m", "10", kServerV6},
                 &out, 60000),
      0)
      << out;
  std::vector<std::string> hops;
  // Takes the first word after the hop number. The heading line starts with a word, not a number,
  // and is passed over; a hop that stays silent gives "*", which makes the comparison fail.
  std::regex hop_re(R"(^\s*\d+\s+(\S+))");
  std::smatch m;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    // The match refers to the text of line, so the address is copied into hops before the next
    // getline overwrites it.
    if (std::regex_search(line, m, hop_re)) hops.push_back(m[1]);
  }
  // The whole list is compared, so an extra, missing or swapped hop fails, and the raw output is
  // printed to show why.
  EXPECT_EQ(hops, (std::vector<std::string>{kRouter1V6, kRouter2V6, kServerV6})) << out;
}

}  // namespace
}  // namespace zl::lab
