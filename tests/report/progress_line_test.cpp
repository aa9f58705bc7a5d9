// The progress line names the phase the Link Test is in, with the count that phase goes by.
#include "report/progress_line.h"

#include <gtest/gtest.h>

#include "platform/utf8_text.h"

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

TEST(ProgressLineTest, FitsTheTerminalWithoutSplittingACharacter) {
  const std::string line = "Link Test, polling the server 3/30: Pinging s\xc3\xa9rvr.example";
  const struct {
    size_t columns;
    std::string fitted;
  } cases[] = {
      {0, line},  // width not known: whole
      {200, line},
      {Utf8Characters(line) + 1, line},  // exactly fits, the cursor's column to spare
      {Utf8Characters(line), line.substr(0, line.size() - 1)},
      {47, "Link Test, polling the server 3/30: Pinging s\xc3\xa9"},
      {46, "Link Test, polling the server 3/30: Pinging s"},
      {1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.columns);
    EXPECT_EQ(FitToColumns(line, c.columns), c.fitted);
  }
}

}  // namespace
}  // namespace zl
