// Echo replies that someone else forged: a spoofer on the server's link answers every echo at
// once with the request's own identifier and sequence, from the server's address. Only the host
// the echo went to answers it; a router's error about the echo still counts. Both families, both
// kinds of ICMP socket, and the probe helper.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>

#include "lab/lab_network.h"
#include "lab/lab_test_fixture.h"
#include "platform/echo_service.h"
#include "platform/ip_address.h"
#include "platform/linux_echo_service.h"
#include "platform/status_code.h"

namespace zl::lab {
namespace {

IpAddress Ip(const char* text) { return ParseIpAddress(text).address; }

// The addresses one family's cases use.
struct Family {
  const char* name;
  const char* forged_from;  // the spoofer's answers name this host
  const char* silent;       // asked, never answered but by the spoofer
  const char* answering;    // asked, answered by the responder after the spoofer
  const char* unreachable;  // r2 answers with an error
  const char* router2;
};
void PrintTo(const Family& family, std::ostream* out) { *out << family.name; }

constexpr Family kV4{"V4", kServer, kSilentHost, kServicesHost, kUnreachableHost, kRouter2};
constexpr Family kV6{"V6",      kServerV6, kSilentHostV6, kServicesHostV6, kUnreachableHostV6,
                     kRouter2V6};

class SpoofedReplyLabTest
    : public LabTestFixture,
      public ::testing::WithParamInterface<std::tuple<IcmpSocketMode, Family>> {
 protected:
  void SetUp() override {
    LabTestFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    dir_ = "/run/zephlink-lab/" + lab_->Name() + "/spoofer";
    std::filesystem::remove_all(dir_);
    ASSERT_TRUE(std::filesystem::create_directory(dir_));
    ASSERT_GT(lab_->SpawnOnServer({ZL_ECHO_SPOOFER, dir_, kServer, kServerV6}), 0);
    // Bounded: the spoofer opens two sockets and says so.
    for (int i = 0; i < 200 && !std::filesystem::exists(dir_ + "/ready"); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ASSERT_TRUE(std::filesystem::exists(dir_ + "/ready")) << "the spoofer did not start";
    handle_ = service_.Open();
    ASSERT_NE(handle_, nullptr);
  }
  void TearDown() override {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);  // the spoofer ends with its folder
  }

  const Family& family() const { return std::get<1>(GetParam()); }

  EchoReply Echo(const char* destination, uint32_t timeout_ms, uint8_t ttl = 64) {
    EchoOptions options;
    options.destination = Ip(destination);
    options.ttl = ttl;
    options.timeout_ms = timeout_ms;
    EchoReply reply;
    answers_ = handle_->SendEcho(options, &reply);
    return reply;
  }

  // Whether the spoofer forged an answer to an echo to `destination`: it notes each before it
  // sends it, so this waits (bounded) for the note rather than racing the spoofer's process.
  bool Forged(const char* destination) {
    for (int i = 0; i < 400; ++i) {
      std::ifstream in(dir_ + "/forged.log");
      std::string address;
      unsigned sequence = 0;
      while (in >> address >> sequence) {
        if (Ip(address.c_str()) == Ip(destination)) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
  }

  std::string dir_;
  LinuxEchoService service_{std::get<0>(GetParam()), {ZL_PROBE_HELPER}};
  std::unique_ptr<EchoHandle> handle_;
  int answers_ = -1;
};

TEST_P(SpoofedReplyLabTest, AForgedReplyFromAnotherHostIsNoAnswer) {
  // Long enough that the forged reply, sent the moment the request reaches the server's link,
  // is in well before the wait ends, however busy the machine.
  const EchoReply reply = Echo(family().silent, 1500);
  EXPECT_EQ(answers_, 0);
  EXPECT_EQ(reply.status, kIpReqTimedOut);
  EXPECT_TRUE(reply.address.is_unspecified()) << FormatIpAddress(reply.address);
  EXPECT_TRUE(Forged(family().silent)) << "the spoofer never answered: the test shows nothing";
}

TEST_P(SpoofedReplyLabTest, TheRealAnswerAfterAForgedOneIsTaken) {
  // The forged reply comes at once, the host's own a fifth of a second later.
  constexpr uint32_t kDelayMs = 200;
  ASSERT_TRUE(lab_->SetServerDelay(kDelayMs));
  const EchoReply reply = Echo(family().answering, 1500);
  EXPECT_EQ(answers_, 1);
  EXPECT_EQ(reply.status, kIpSuccess);
  EXPECT_EQ(reply.address, Ip(family().answering)) << FormatIpAddress(reply.address);
  EXPECT_GE(reply.rtt_us, kDelayMs * 1000);
  EXPECT_TRUE(Forged(family().answering));
}

TEST_P(SpoofedReplyLabTest, RoutersErrorsStillAnswer) {
  // Errors come from the nodes on the way, not the destination, and are matched by the echo
  // they quote.
  EchoReply reply = Echo(family().unreachable, 1500);
  EXPECT_EQ(answers_, 1);
  EXPECT_EQ(reply.status, kIpDestHostUnreachable);
  EXPECT_EQ(reply.address, Ip(family().router2));
  reply = Echo(family().silent, 1500, 2);
  EXPECT_EQ(answers_, 1);
  EXPECT_EQ(reply.status, kIpTtlExpiredTransit);
  EXPECT_EQ(reply.address, Ip(family().router2));
}

INSTANTIATE_TEST_SUITE_P(Sockets, SpoofedReplyLabTest,
                         ::testing::Combine(::testing::Values(IcmpSocketMode::kDatagram,
                                                              IcmpSocketMode::kRaw,
                                                              IcmpSocketMode::kHelper),
                                            ::testing::Values(kV4, kV6)),
                         [](const auto& info) {
                           const IcmpSocketMode mode = std::get<0>(info.param);
                           return std::string(mode == IcmpSocketMode::kDatagram ? "Datagram"
                                              : mode == IcmpSocketMode::kRaw    ? "Raw"
                                                                                : "Helper") +
                                  std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace zl::lab
