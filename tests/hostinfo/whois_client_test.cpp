// The WHOIS client against a scripted server on loopback.
#include "hostinfo/whois_client.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostinfo/fake_whois_server.h"
#include "platform/socket_error.h"
#include "support/fakes.h"

namespace zl {
namespace {

using test::FakeWhoisServer;
using namespace std::chrono_literals;

constexpr char kServer[] = "whois.test.example";
// Each test with a server that stays silent waits this long, so it is kept short.
constexpr auto kShortWait = 500ms;

// Shared ground of the tests: a resolver that sends kServer to loopback, where the scripted server
// listens, and a buffer that outlives the call so its contents can be checked afterwards.
class WhoisClientTest : public ::testing::Test {
 protected:
  WhoisClientTest() {
    resolver_.AddHost(kServer, kServer, {"127.0.0.1"});
    // An error left by an earlier test could otherwise satisfy a check here.
    SetLastSocketError(0);
  }
  // The buffer is filled with x beforehand, so a terminator found later was written by the query.
  int Ask(const FakeWhoisServer& server, const std::string& host, size_t size = 32767) {
    buffer_.assign(size, 'x');
    return WhoisQuery(resolver_, kServer, host, buffer_.data(), size, Limits(server.port()));
  }
  static WhoisLimits Limits(uint16_t port) { return {.port = port, .reply_wait = kShortWait}; }
  // Reads up to the first NUL, so it relies on the query having terminated the text.
  std::string Text() const { return std::string(buffer_.data()); }

  test::FakeResolver resolver_;
  std::vector<char> buffer_;
};

TEST_F(WhoisClientTest, GathersAnAnswerThatArrivesInManyPieces) {
  FakeWhoisServer::Script script;
  std::string whole;
  for (int i = 0; i < 40; ++i) {
    // The pieces total 6310 bytes, ten of 157 and thirty of 158, well within the default buffer.
    script.pieces.push_back("Line " + std::to_string(i) + std::string(150, '.') + "\n");
    whole += script.pieces.back();
  }
  script.gap = 2ms;
  FakeWhoisServer server(script);
  EXPECT_EQ(Ask(server, "www.example.com"), static_cast<int>(whole.size()));
  EXPECT_EQ(Text(), whole);
  // The query names only the last two labels of the host.
  EXPECT_EQ(server.Received(), "WHOIS example.com\r\n");
}

TEST_F(WhoisClientTest, StopsWhenTheBufferIsFullAndTerminatesTheText) {
  // The server offers 1000 bytes to a buffer of 301: 300 are kept and the last place goes to the
  // terminator.
  FakeWhoisServer server({.pieces = {std::string(300, 'a') + std::string(700, 'b')}});
  EXPECT_EQ(Ask(server, "example.com", 301), 300);
  EXPECT_EQ(Text(), std::string(300, 'a'));
  EXPECT_EQ(buffer_[300], '\0');
}

// An orderly close without data counts as success with length 0, unlike a time-out or a reset,
// which give -1.
TEST_F(WhoisClientTest, ServerThatClosesAtOnceGivesAnEmptyAnswer) {
  FakeWhoisServer server({});
  EXPECT_EQ(Ask(server, "example.com"), 0);
  EXPECT_EQ(buffer_[0], '\0');
  EXPECT_EQ(server.Received(), "WHOIS example.com\r\n");
}

TEST_F(WhoisClientTest, SilentServerFailsWithTimedOut) {
  FakeWhoisServer server({.pieces = {}, .ending = FakeWhoisServer::Ending::kStaySilent});
  EXPECT_EQ(Ask(server, "example.com"), -1);
  EXPECT_EQ(LastSocketError(), kWsaTimedOut);
  EXPECT_EQ(buffer_[0], '\0');
}

TEST_F(WhoisClientTest, ServerThatStallsAfterTheFirstBytesGivesWhatArrived) {
  FakeWhoisServer server(
      {.pieces = {"Domain: example.com\r\n"}, .ending = FakeWhoisServer::Ending::kStaySilent});
  // The 19 characters and the CR LF make 21. Once something has arrived, a stall ends the answer
  // instead of failing it.
  EXPECT_EQ(Ask(server, "example.com"), 21);
  EXPECT_EQ(Text(), "Domain: example.com\r\n");
}

// A server that sends a byte now and then, each within the reply wait, or none at all, holds
// the query no longer than its whole limit; what arrived by then is the answer.
TEST_F(WhoisClientTest, TheWholeQueryEndsAtItsLimitHoweverOftenTheServerSends) {
  const std::string header = "Domain: example.com\r\n";
  FakeWhoisServer::Script trickle{.pieces = {header}, .gap = 50ms};
  trickle.pieces.resize(201, ".");  // 10 s of single bytes after the header
  // All that the server would send if left to finish; an answer shorter than this shows the query
  // was cut off.
  std::string whole;
  for (const std::string& piece : trickle.pieces) whole += piece;
  const struct {
    const char* name;
    FakeWhoisServer::Script script;
    WhoisLimits limits;
    bool answers;  // else fails as timed out
  } cases[] = {
      {"a byte every 50 ms", trickle, {.reply_wait = 500ms, .total_limit = 1s}, true},
      {"silent",
       {.pieces = {}, .ending = FakeWhoisServer::Ending::kStaySilent},
       {.total_limit = 300ms},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeWhoisServer server(c.script);
    // The port is known only once the server has been constructed, so it is filled into a copy of
    // the case's limits.
    WhoisLimits limits = c.limits;
    limits.port = server.port();
    buffer_.assign(32767, 'x');
    // Both cases expect a time-out, so the first one's error must not be left to satisfy the
    // second.
    SetLastSocketError(0);
    const int n =
        WhoisQuery(resolver_, kServer, "example.com", buffer_.data(), buffer_.size(), limits);
    // The time-out is reported even when a partial answer is returned with its length.
    EXPECT_EQ(LastSocketError(), kWsaTimedOut);
    if (c.answers) {
      ASSERT_GE(n, static_cast<int>(header.size()));
      EXPECT_LT(n, static_cast<int>(whole.size()));
      EXPECT_EQ(Text(), whole.substr(0, static_cast<size_t>(n)));
    } else {
      EXPECT_EQ(n, -1);
      EXPECT_EQ(buffer_[0], '\0');
    }
  }
}

TEST_F(WhoisClientTest, ConnectionResetBeforeAnyAnswerIsAFailureNotAnEmptyAnswer) {
  FakeWhoisServer server({.pieces = {}, .ending = FakeWhoisServer::Ending::kReset});
  EXPECT_EQ(Ask(server, "example.com"), -1);
  // The Winsock number for a connection reset by the peer.
  EXPECT_EQ(LastSocketError(), 10054);
}

TEST_F(WhoisClientTest, RefusedConnectionKeepsConnectErrorAcrossTheClose) {
  char buffer[64];
  EXPECT_EQ(WhoisQuery(resolver_, "127.0.0.1", "example.com", buffer, sizeof buffer,
                       Limits(test::ClosedLoopbackPort())),
            -1);
  EXPECT_EQ(LastSocketError(), kWsaConnRefused);
  EXPECT_EQ(buffer[0], '\0');
}

// A server that never completes the connection (its SYNs are dropped, as a blackholed one's
// are) fails as timed out once the connect limit has passed, not after the system's own
// connect time-out of about two minutes.
TEST_F(WhoisClientTest, ConnectToABlackholedServerTimesOut) {
  test::BlackholedLoopbackListener blackhole;
  // Filling the accept queue can fail, and then the connect below would not hang.
  ASSERT_TRUE(blackhole.ready());
  char buffer[64];
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WhoisQuery(resolver_, "127.0.0.1", "example.com", buffer, sizeof buffer,
                       {.port = blackhole.port(), .connect_limit = 300ms, .reply_wait = 300ms}),
            -1);
  EXPECT_EQ(LastSocketError(), kWsaTimedOut);
  // A loose bound that leaves room for a slow machine, yet stays well below the system's own
  // connect time-out.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 60s);
}

TEST_F(WhoisClientTest, UnknownServerNameFailsWithTheLookupError) {
  char buffer[64];
  EXPECT_EQ(WhoisQuery(resolver_, "nowhere.test.example", "example.com", buffer, sizeof buffer),
            -1);
  EXPECT_EQ(LastSocketError(), kWsaHostNotFound);
}

TEST_F(WhoisClientTest, BufferWithoutRoomForTheTerminatorIsRefused) {
  char buffer[1] = {'x'};
  // The size passed is 0 although the array has one byte, so the x still there proves nothing was
  // written. The lookup count shows the refusal comes before the server's name is resolved.
  EXPECT_EQ(WhoisQuery(resolver_, kServer, "example.com", buffer, 0), -1);
  EXPECT_EQ(LastSocketError(), kWsaFault);
  EXPECT_EQ(buffer[0], 'x');
  EXPECT_EQ(resolver_.forward_lookups, 0);
}

// Which domain is asked about, and when no traffic happens at all.
struct DomainCase {
  const char* host;
  const char* reverse_name;  // for a dotted address; nullptr: it has none
  const char* query;         // nullptr: fails without contacting the server
  int error;                 // last socket error after a failure
};

// WhoisClientTest is already a gtest Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class WhoisDomainTest : public WhoisClientTest, public ::testing::WithParamInterface<DomainCase> {};

TEST_P(WhoisDomainTest, SendsTheQueryLineForTheDomain) {
  const DomainCase& c = GetParam();
  const bool is_address = ParseIpAddress(c.host).ok();
  if (c.reverse_name != nullptr) resolver_.AddReverse(c.host, c.reverse_name);
  FakeWhoisServer server({.pieces = {"answer"}});
  // Cases with error 0 expect the failure to leave the last error untouched, which shows only if
  // it starts at 0.
  SetLastSocketError(0);
  const int result = Ask(server, c.host);
  if (c.query != nullptr) {
    // The length of "answer".
    EXPECT_EQ(result, 6);
    EXPECT_EQ(server.Received(), c.query);
  } else {
    EXPECT_EQ(result, -1);
    EXPECT_EQ(LastSocketError(), c.error);
    EXPECT_EQ(server.connections(), 0);
    EXPECT_EQ(resolver_.forward_lookups, 0) << "the server was looked up";
  }
  // A dotted address costs exactly one reverse lookup, whether or not it has a name; a host name
  // costs none.
  EXPECT_EQ(resolver_.reverse_lookups, is_address ? 1 : 0);
}

// The cases keep only the c_str() pointers of these strings, so they must be objects that live as
// long as the tests. With "WHOIS " and CR LF the longest query line is 259 bytes.
const std::string kLongest = std::string(247, 'd') + ".com";  // 251: fits the query line
const std::string kTooLong = "www." + std::string(248, 'd') + ".com";
const std::string kLongestQuery = "WHOIS " + kLongest + "\r\n";

// A name without a dot, given directly or found by reverse lookup ("localhost", "router"), has no
// domain to ask about and fails with no error set. An address without a name fails with the lookup
// error instead. Control characters are refused in a reverse name just as in a typed host.
INSTANTIATE_TEST_SUITE_P(
    Hosts, WhoisDomainTest,
    ::testing::Values(DomainCase{"a.b.example.com", nullptr, "WHOIS example.com\r\n", 0},
                      DomainCase{"www.example.com", nullptr, "WHOIS example.com\r\n", 0},
                      DomainCase{"example.com", nullptr, "WHOIS example.com\r\n", 0},
                      DomainCase{"localhost", nullptr, nullptr, 0},
                      DomainCase{"192.0.2.7", "gw.sub.example.net", "WHOIS example.net\r\n", 0},
                      DomainCase{"192.0.2.8", nullptr, nullptr, kWsaHostNotFound},
                      DomainCase{"192.0.2.9", "router", nullptr, 0},
                      DomainCase{kLongest.c_str(), nullptr, kLongestQuery.c_str(), 0},
                      DomainCase{kTooLong.c_str(), nullptr, nullptr, kWsaNameTooLong},
                      // A control character would end the query line early or add another.
                      DomainCase{"www.exam\r\nple.com", nullptr, nullptr, kWsaInvalidArgument},
                      DomainCase{"a.b\tc.com", nullptr, nullptr, kWsaInvalidArgument},
                      DomainCase{"192.0.2.10", "gw.evil\nname.net", nullptr, kWsaInvalidArgument},
                      DomainCase{"x.\x7f.net", nullptr, nullptr, kWsaInvalidArgument}));

TEST_F(WhoisClientTest, ADomainWithANulIsRefusedBeforeAnyTraffic) {
  FakeWhoisServer server({.pieces = {"answer"}});
  EXPECT_EQ(Ask(server, std::string("www.exa\0mple.com", 16)), -1);
  EXPECT_EQ(LastSocketError(), kWsaInvalidArgument);
  EXPECT_EQ(server.connections(), 0);
}

}  // namespace
}  // namespace zl
