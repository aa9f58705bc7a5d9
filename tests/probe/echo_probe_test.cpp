// EchoProbe over a handle the caller keeps: the echo service is opened once for many probes,
// and a failed open is tried again rather than remembered.
#include "probe/echo_probe.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/probe_settings.h"
#include "platform/status_code.h"
#include "support/fakes.h"

namespace zl {
namespace {

// Counts the opens of a scripted echo service and lets the test refuse them.
class CountingEchoService : public EchoService {
 public:
  std::unique_ptr<EchoHandle> Open() override {
    ++opens;
    return refuse ? nullptr : inner.Open();
  }
  test::FakeEchoService inner{[](const EchoOptions& o) { return EchoReply{o.destination, 0, 7}; }};
  int opens = 0;
  bool refuse = false;
};

TEST(EchoProbeTest, AKeptHandleIsOpenedOnceAndAFailedOpenIsTriedAgain) {
  test::FakeResolver resolver;
  CountingEchoService echo;
  NetServices net{&resolver, &echo};
  std::unique_ptr<EchoHandle> kept;
  EchoResult result;

  echo.refuse = true;
  EXPECT_FALSE(EchoProbe(net, kept, "192.0.2.5", 0, 64, 0, 1000, kNoReverseLookup, &result));
  EXPECT_EQ(result.status, 0u);  // no echo service: nothing sent, no status
  EXPECT_EQ(kept, nullptr);

  echo.refuse = false;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(EchoProbe(net, kept, "192.0.2.5 ", 0, 64, 0, 1000, kNoReverseLookup, &result));
    EXPECT_EQ(result.rtt_ms, 7u);
  }
  EXPECT_NE(kept, nullptr);
  EXPECT_EQ(echo.opens, 2);  // the refused one and the one kept
  EXPECT_EQ(echo.inner.Sent().size(), 3u);

  // A probe without a kept handle opens and closes its own each time.
  ASSERT_TRUE(EchoProbe(net, "192.0.2.5", 0, 64, 0, 1000, kNoReverseLookup, &result));
  ASSERT_TRUE(EchoProbe(net, "192.0.2.5", 0, 64, 0, 1000, kNoReverseLookup, &result));
  EXPECT_EQ(echo.opens, 4);
}

}  // namespace
}  // namespace zl
