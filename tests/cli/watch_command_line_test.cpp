// --watch on the command line: its forms, its interval and duration, and its usage errors.
#include <gtest/gtest.h>

#include "cli/command_line.h"
#include "report/watch_command.h"

namespace zl {
namespace {

using Mode = CommandLine::Mode;

// Host and options may come in any order, and a value may be the next argument or follow an equals
// sign. Intervals are seconds with up to three decimals, turned into milliseconds: 1.125 gives
// 1125. Durations carry a unit: 30m is 30 * 60 * 1000 = 1800000.
TEST(WatchCommandLineTest, ReadsEachFormOfTheWatch) {
  struct Case {
    std::vector<std::string> args;
    std::string host;
    // Empty when no --interval was typed, which keeps that apart from any typed value; for_ms is 0
    // when there is no --for.
    std::optional<uint32_t> interval_ms;
    int64_t for_ms;
    bool quiet;
  };
  const Case cases[] = {
      {{"--watch", "game.example"}, "game.example", std::nullopt, 0, false},
      {{"game.example", "--watch", "--quiet"}, "game.example", std::nullopt, 0, true},
      {{"--watch", "a.example", "--interval", "0.5"}, "a.example", 500, 0, false},
      {{"--watch", "a.example", "--interval=2"}, "a.example", 2000, 0, false},
      {{"--watch", "a.example", "--interval", "0.2"}, "a.example", 200, 0, false},
      {{"--watch", "a.example", "--interval", "60"}, "a.example", 60000, 0, false},
      {{"--watch", "a.example", "--interval", "1.125"}, "a.example", 1125, 0, false},
      {{"--watch", "a.example", "--for", "30m"}, "a.example", std::nullopt, 1800000, false},
      {{"--for=90s", "--watch", "a.example"}, "a.example", std::nullopt, 90000, false},
      {{"--watch", "--", "-odd"}, "-odd", std::nullopt, 0, false},
      // The host as typed, blanks and case kept.
      {{"--watch", "Game.Example "}, "Game.Example ", std::nullopt, 0, false},
  };
  for (const Case& c : cases) {
    const CommandLine line = ParseCommandLine(c.args);
    // Brackets round each argument make a trailing blank visible in a failure message:
    // [--watch][Game.Example ].
    std::string shown;
    for (const auto& a : c.args) shown += "[" + a + "]";
    // A wrong mode ends the whole test here, with the parser's own message, since the fields
    // checked below belong to a watch.
    ASSERT_EQ(line.mode, Mode::kWatch) << shown << " " << line.error;
    EXPECT_EQ(line.host, c.host) << shown;
    EXPECT_EQ(line.interval_ms, c.interval_ms) << shown;
    EXPECT_EQ(line.for_ms, c.for_ms) << shown;
    EXPECT_EQ(line.quiet, c.quiet) << shown;
  }
  EXPECT_EQ(ParseCommandLine({"--watch", "a", "--help"}).mode, Mode::kHelp);
}

TEST(WatchCommandLineTest, MistakesAreUsageErrors) {
  // The rows cover a missing or second host, a second command, intervals out of range or badly
  // written, a bad duration, options of other commands, a host with a line break or one character
  // over the 259 allowed, and watch options without --watch. 0.2501 s lies inside the range but is
  // 250.1 ms, not a whole number of them.
  const std::vector<std::vector<std::string>> cases = {
      {"--watch"},
      {"--watch", "a.example", "b.example"},
      {"--watch", "a.example", "--report"},
      {"--record", "a.example", "--watch"},
      {"--watch", "a.example", "--interval"},
      {"--watch", "a.example", "--interval", "0.1"},  // below 0.2 s
      {"--watch", "a.example", "--interval", "61"},   // above 60 s
      {"--watch", "a.example", "--interval", "0"},
      {"--watch", "a.example", "--interval", "1s"},
      {"--watch", "a.example", "--interval", ".5"},
      {"--watch", "a.example", "--interval", "1."},
      {"--watch", "a.example", "--interval", "0.2501"},  // finer than a millisecond
      {"--watch", "a.example", "--interval", "-1"},
      {"--watch", "a.example", "--interval", "1e3"},
      {"--watch", "a.example", "--interval", "1", "--interval", "2"},
      {"--watch", "a.example", "--for", "soon"},
      {"--watch", "a.example", "--for"},
      {"--watch", "a.example", "--json"},
      {"--watch", "a.example", "--since", "1h"},
      {"--watch", "a.example", "-4"},
      {"--watch", "a.example", "-platform", "offscreen"},
      {"--watch", "line\nbreak"},
      {"--watch", std::string(260, 'a')},
      {"--quiet"},
      {"--interval", "1"},
      {"--report", "--for", "1m"},
  };
  for (const auto& args : cases) {
    const CommandLine line = ParseCommandLine(args);
    std::string shown;
    for (const auto& a : args) shown += "[" + a + "]";
    EXPECT_EQ(line.mode, Mode::kError) << shown;
    EXPECT_FALSE(line.error.empty()) << shown;
  }
}

TEST(WatchCommandLineTest, HelpGivesEveryExitStatusOfTheWatch) {
  const std::string help = HelpText("zephlink");
  // The expected text holds the help's own line break between "usage" and "error", so rewrapping
  // that paragraph fails the test even when the numbers are right.
  const std::string statuses =
      "Exit status of --watch: " + std::to_string(kExitWatchEnded) +
      " the watch ran and ended (Ctrl-C or --for); " + std::to_string(kExitUsage) +
      " usage\nerror; " + std::to_string(kExitWatchUnreached) + " the host could not be reached";
  EXPECT_NE(help.find(statuses), std::string::npos) << help;
  // The leading "; " ties the number to the start of its clause, so the last digits of a longer
  // number cannot match.
  EXPECT_NE(help.find("; " + std::to_string(kExitWatchNotWritten) + " the output could not"),
            std::string::npos);
  EXPECT_NE(help.find(std::to_string(kExitWatchElsewhere) + " another watch of this user runs"),
            std::string::npos);
  EXPECT_NE(help.find("zephlink-watch@HOST"), std::string::npos);
}

}  // namespace
}  // namespace zl
