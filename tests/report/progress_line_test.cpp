// The progress line names the phase the Link Test is in, with the count that phase goes by.
#include "report/progress_line.h"

#include <gtest/gtest.h>

namespace zl {
namespace {

TEST(ProgressLineTest, NamesEachPhaseWithItsCount) {
  const struct {
    std::optional<LinkTestStep> step;
    const char* status;
    const char* line;
  } cases[] = {
      {std::nullopt, "", "Link Test"},
      {LinkTestStep{LinkTestPhase::kPingingServer, 0, 0}, "Pinging ...",
       "Link Test, pinging the server: Pinging ..."},
      {LinkTestStep{LinkTestPhase::kPollingServer, 12, 30}, "Pinging 203.0.113.10...",
       "Link Test, polling the server 12/30: Pinging 203.0.113.10..."},
      {LinkTestStep{LinkTestPhase::kTracing, 3, 0}, "Performing traceroute ...",
       "Link Test, tracing hop 3: Performing traceroute ..."},
      {LinkTestStep{LinkTestPhase::kPollingHops, 4, 15}, "", "Link Test, polling the hops 4/15"},
      // A status that names a host is outside text: it cannot steer the terminal.
      {LinkTestStep{LinkTestPhase::kPollingHops, 15, 15}, "Pinging r\x1b[2J\xc2\x9b.example...",
       "Link Test, polling the hops 15/15: Pinging r\\x1B[2J\\u009B.example..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ProgressLineText(c.step, c.status), c.line);
  }
}

}  // namespace
}  // namespace zl
