#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/status_code.h"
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
  std::optional<AddressFamily> family = std::nullopt;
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
      // -4 and -6 narrow --report's name lookup, in any place among its arguments.
      {{"--report", "-4", "game.example"},
       Mode::kReport,
       "game.example",
       false,
       false,
       AddressFamily::kOnlyV4},
      {{"game.example", "--json", "-6", "--report"},
       Mode::kReport,
       "game.example",
       false,
       true,
       AddressFamily::kOnlyV6},
      {{"-6", "--report", "-6"}, Mode::kReport, "", false, false, AddressFamily::kOnlyV6},
      {{"--report", "-4", "--", "-6"}, Mode::kReport, "-6", false, false, AddressFamily::kOnlyV4},
      {{"--report", "[fe80::1%eth0]"}, Mode::kReport, "[fe80::1%eth0]"},
      {{"-4", "--help"}, Mode::kHelp},
      // The log-in's start: the window, in the tray.
      {{"--tray"}, Mode::kWindow},
  };
  for (const Case& c : cases) {
    const CommandLine line = ParseCommandLine(c.args);
    std::string shown;
    for (const auto& a : c.args) shown += "[" + a + "]";
    EXPECT_EQ(line.mode, c.mode) << shown << " " << line.error;
    EXPECT_EQ(line.host, c.host) << shown;
    EXPECT_EQ(line.extended, c.extended) << shown;
    EXPECT_EQ(line.json, c.json) << shown;
    EXPECT_EQ(line.family, c.family) << shown;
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
      {"-4"},  // only with --report
      {"-6", "-platform", "offscreen"},
      {"--record", "a.example", "-4"},
      {"-46", "--report"},
      {"--report", "-4", "-6", "a.example"},
      {"--report", "-6", "a.example", "-4"},
      {"--tray", "--report"},  // the window's alone
      {"--watch", "a.example", "--tray"},
      {"--tray", "a.example"},
  };
  for (const auto& args : cases) {
    const CommandLine line = ParseCommandLine(args);
    std::string shown;
    for (const auto& a : args) shown += "[" + a + "]";
    EXPECT_EQ(line.mode, Mode::kError) << shown;
    EXPECT_FALSE(line.error.empty()) << shown;
  }
  EXPECT_NE(ParseCommandLine({"--bogus"}).error.find("--bogus"), std::string::npos);
  EXPECT_EQ(ParseCommandLine({"--report", "-4", "-6"}).error,
            "-4 asks for IPv4 only and -6 for IPv6 only: choose one");
  EXPECT_EQ(ParseCommandLine({"--record", "a.example", "-6"}).error, "-4 and -6 go with --report");
  EXPECT_TRUE(ParseCommandLine({"--tray", "-platform", "offscreen"}).tray);
  EXPECT_FALSE(ParseCommandLine({}).tray);
}

// Without -4 or -6 the report follows the window's "Prefer IPv6"; either of them wins over it.
TEST(CommandLineTest, TheReportsFamilyIsTheOptionsElseTheSettings) {
  const struct {
    std::vector<std::string> args;
    const char* ini;
    AddressFamily family;
  } cases[] = {
      {{"--report"}, "", AddressFamily::kPreferV4},
      {{"--report"}, "[Network]\r\nPreferIPv6=0\r\n", AddressFamily::kPreferV4},
      {{"--report"}, "[Network]\r\nPreferIPv6=1\r\n", AddressFamily::kPreferV6},
      {{"--report"}, "[Network]\r\nPreferIPv6=on\r\n", AddressFamily::kPreferV4},
      {{"--report", "-4"}, "[Network]\r\nPreferIPv6=1\r\n", AddressFamily::kOnlyV4},
      {{"--report", "-6"}, "", AddressFamily::kOnlyV6},
      {{"--report", "-6"}, "[Network]\r\nPreferIPv6=0\r\n", AddressFamily::kOnlyV6},
  };
  for (const auto& c : cases) {
    const CommandLine line = ParseCommandLine(c.args);
    ASSERT_EQ(line.mode, Mode::kReport) << line.error;
    EXPECT_EQ(ReportFamily(line, ProfileFile::Parse(c.ini)), c.family)
        << c.args.size() << " " << c.ini;
  }
}

// A name that fails to resolve under -4 or -6 is told why, beside the status; nothing else is.
TEST(CommandLineTest, AFailedLookupUnderFourOrSixSaysWhichAddressesCounted) {
  const struct {
    std::vector<std::string> args;
    uint32_t status;
    const char* note;
  } cases[] = {
      {{"--report", "-4"}, kStDnsLookupFailed, "with -4, only an IPv4 address of the name counts"},
      {{"--report", "-6"}, kStDnsLookupFailed, "with -6, only an IPv6 address of the name counts"},
      {{"--report"}, kStDnsLookupFailed, ""},
      {{"--report", "-6"}, kIpReqTimedOut, ""},
      {{"--report", "-4"}, 0, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FamilyFailureNote(ParseCommandLine(c.args), c.status), c.note) << c.status;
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
  for (const char* word : {"zl-name", "--report", "--extended", "--json", "--help", "--version",
                           "\n  -4 ", "\n  -6 ", "Prefer IPv6", "fe80::1%eth0"})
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
