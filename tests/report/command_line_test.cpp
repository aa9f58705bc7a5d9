#include "report/command_line.h"

#include <gtest/gtest.h>

#include "report/report_command.h"
#include "report/report_output.h"

namespace zl {
namespace {

using Mode = CommandLine::Mode;

struct Case {
  std::vector<std::string> args;
  Mode mode;
  std::string host = "";
  bool extended = false;
  bool json = false;
};

TEST(CommandLineTest, ReadsEachFormOfTheArguments) {
  const Case cases[] = {
      {{}, Mode::kWindow},
      {{"--help"}, Mode::kHelp},
      {{"-h"}, Mode::kHelp},
      {{"--version"}, Mode::kVersion},
      {{"-V"}, Mode::kVersion},
      // Help wins over everything else, even a wrong use of --report's options.
      {{"--report", "a", "--help"}, Mode::kHelp},
      {{"--report"}, Mode::kReport},
      {{"--report", "game.example"}, Mode::kReport, "game.example"},
      {{"game.example", "--report", "--json"}, Mode::kReport, "game.example", false, true},
      {{"--report", "--extended", "10.0.0.1"}, Mode::kReport, "10.0.0.1", true},
      {{"--report", "--", "-odd-name"}, Mode::kReport, "-odd-name"},
      // The host keeps exactly what was typed, blanks and case included.
      {{"--report", "Game (Srv.Example) "}, Mode::kReport, "Game (Srv.Example) "},
      // The window system's own options pass through to the window.
      {{"-platform", "offscreen"}, Mode::kWindow},
      {{"--style=fusion", "-reverse"}, Mode::kWindow},
  };
  for (const Case& c : cases) {
    const CommandLine line = ParseCommandLine(c.args);
    std::string shown;
    for (const auto& a : c.args) shown += "[" + a + "]";
    EXPECT_EQ(line.mode, c.mode) << shown << " " << line.error;
    EXPECT_EQ(line.host, c.host) << shown;
    EXPECT_EQ(line.extended, c.extended) << shown;
    EXPECT_EQ(line.json, c.json) << shown;
  }
}

TEST(CommandLineTest, WindowSystemOptionsKeepTheirValues) {
  const CommandLine line = ParseCommandLine({"-platform", "offscreen", "-reverse", "--style=x"});
  EXPECT_EQ(line.window_system_args,
            (std::vector<std::string>{"-platform", "offscreen", "-reverse", "--style=x"}));
}

TEST(CommandLineTest, MistakesAreUsageErrorsThatSayWhatWasWrong) {
  const std::vector<std::vector<std::string>> cases = {
      {"--bogus"},
      {"-x"},
      {"--report", "--bogus"},
      {"--report", "a.example", "b.example"},
      {"--json"},      // only with --report
      {"--extended"},  // only with --report
      {"a.example"},   // a host without --report
      {"-platform"},   // its value missing
      {"--report", "-platform", "offscreen"},
      {"--report", std::string(260, 'a')},
      {"--report", "line\nbreak"},
      {"--report", "tab\there"},
  };
  for (const auto& args : cases) {
    const CommandLine line = ParseCommandLine(args);
    std::string shown;
    for (const auto& a : args) shown += "[" + a + "]";
    EXPECT_EQ(line.mode, Mode::kError) << shown;
    EXPECT_FALSE(line.error.empty()) << shown;
  }
  EXPECT_NE(ParseCommandLine({"--bogus"}).error.find("--bogus"), std::string::npos);
}

// The drop-down counts characters, not bytes: 259 accented letters are as long a host as 259
// plain ones, and one more is too long either way.
TEST(CommandLineTest, TheLongestHostTheDropDownHoldsIsAccepted) {
  std::string accented;
  for (int i = 0; i < 259; ++i) accented += "\xC3\xA9";
  for (const std::string& host : {std::string(259, 'h'), accented}) {
    EXPECT_EQ(ParseCommandLine({"--report", host}).host, host);
    EXPECT_EQ(ParseCommandLine({"--report", host + "h"}).mode, Mode::kError);
  }
}

TEST(CommandLineTest, HelpNamesTheProgramAndEveryOption) {
  const std::string help = HelpText("zl-name");
  for (const char* word : {"zl-name", "--report", "--extended", "--json", "--help", "--version"})
    EXPECT_NE(help.find(word), std::string::npos) << word;
}

// Scripts read the statuses from the help: each named with the number the program ends with.
TEST(CommandLineTest, HelpGivesEveryExitStatusOfTheReport) {
  const std::string help = HelpText("zephlink");
  const std::string statuses =
      "Exit status of --report: " + std::to_string(kExitGoodLink) +
      " excellent, good or average; " + std::to_string(kExitPoorLink) +
      " below average or\nworse; " + std::to_string(kExitUsage) + " usage error; " +
      std::to_string(kExitNotPinged) + " the host could not be pinged; " +
      std::to_string(kExitReportNotWritten) + " the report could not\nbe written; " +
      std::to_string(kExitInterrupted) + " interrupted.\n";
  EXPECT_NE(help.find(statuses), std::string::npos) << help;
}

// The help reads in an 80-column terminal without a wrapped line.
TEST(CommandLineTest, HelpFitsEightyColumns) {
  const std::string help = HelpText("zephlink");
  size_t start = 0;
  while (start < help.size()) {
    const size_t end = help.find('\n', start);
    const std::string line = help.substr(start, end - start);
    EXPECT_LT(line.size(), 80u) << line;
    if (end == std::string::npos) break;
    start = end + 1;
  }
}

}  // namespace
}  // namespace zl
