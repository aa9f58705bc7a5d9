// `zephlink --watch` over a scripted route: a line per round and the table when the output is
// no terminal, a line a minute with --quiet, and its exit statuses.
#include "report/watch_command.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "support/fakes.h"
#include "support/scripted_route.h"
#include "watch/watch_lock.h"

namespace zl::test {
namespace {

class WatchCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string name = (std::filesystem::temp_directory_path() / "zl-watchcmd-XXXXXX").string();
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    folder = name + "/";
    resolver.AddHost("game.morvane.example", "game.morvane.example", {"203.0.113.10"});
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

  // Runs the command into a file; the exit status, and what it wrote in *text.
  int Run(const std::vector<std::string>& args, ScriptedRoute::Script script, std::string* text,
          const char* out_path = nullptr, size_t terminal_rows = 0) {
    const CommandLine line = ParseCommandLine(args);
    EXPECT_EQ(line.mode, CommandLine::Mode::kWatch) << line.error;
    ProbeSettings settings;
    settings.Set(kMaxHops, 8);
    WatchOptions options = WatchOptionsFor(line, settings);
    options.reverse_lookups = false;
    VirtualClock clock;
    ScriptedRoute route(clock, std::move(script));
    const std::string path = out_path != nullptr ? out_path : folder + "out.txt";
    std::FILE* out = std::fopen(path.c_str(), "w");
    EXPECT_NE(out, nullptr);
    WatchCommandParts parts;
    parts.echo = &route;
    parts.resolver = &resolver;
    parts.clock = &clock;
    parts.lock_folder = folder;
    parts.out = out;
    if (terminal_rows != 0) {
      parts.terminal = true;
      parts.width = [] { return size_t{60}; };
      parts.height = [terminal_rows] { return terminal_rows; };
    }
    const int status = RunWatch(line, options, parts);
    std::fclose(out);
    if (out_path == nullptr) {
      std::FILE* in = std::fopen(path.c_str(), "r");
      char buffer[4096];
      size_t got;
      text->clear();
      while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) text->append(buffer, got);
      std::fclose(in);
    }
    return status;
  }

  static size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  std::string folder;
  FakeResolver resolver;
};

TEST_F(WatchCommandTest, OutputThatIsNoTerminalGetsALinePerRoundThenTheTable) {
  std::string text;
  const int status = Run(
      {"--watch", "game.morvane.example", "--for", "5s"},
      [](int ttl, int64_t) { return PlainRoute(ttl, 3); }, &text);
  EXPECT_EQ(status, kExitWatchEnded);
  EXPECT_EQ(Count(text, " round "), 5u) << text;
  EXPECT_NE(text.find("round 5:  1 198.51.100.1 1.0  2 198.51.100.2 2.0  3 203.0.113.10 3.0\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Hop  Address"), std::string::npos);
  EXPECT_EQ(text.find('\x1b'), std::string::npos);  // no cursor moves into a file
}

// On a terminal: the table drawn over itself, within the terminal's width and height (lines
// that scrolled off could not be drawn over), then the whole of it as the summary.
TEST_F(WatchCommandTest, TerminalGetsTheTableRedrawnInPlaceWithinItsSize) {
  std::string text;
  const int status = Run(
      {"--watch", "game.morvane.example", "--for", "4s"},
      [](int ttl, int64_t) { return PlainRoute(ttl, 6); }, &text, nullptr,
      /*terminal_rows=*/5);
  EXPECT_EQ(status, kExitWatchEnded);
  EXPECT_EQ(Count(text, " round "), 0u);
  // Every redraw (how many, the terminal's thread decides: it draws the latest) goes up over
  // the four lines drawn before it (rows less one), then clears; no other escape.
  EXPECT_EQ(Count(text, "\x1b["), 2 * Count(text, "\x1b[4F\x1b[J")) << text;
  size_t start = 0;
  std::vector<std::string> lines;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  for (std::string line : lines) {
    if (const size_t clear = line.rfind("\x1b[J"); clear != std::string::npos)
      line = line.substr(clear + 3);
    EXPECT_LE(line.size(), 60u) << line;
  }
  // The summary is whole: all six hops and the state under them.
  ASSERT_GE(lines.size(), 9u);
  EXPECT_EQ(lines.back(), "The watch has stopped");
  EXPECT_EQ(lines[lines.size() - 2].rfind("  6  203.0.113.10", 0), 0u) << lines[lines.size() - 2];
}

TEST_F(WatchCommandTest, QuietGivesALineAMinute) {
  std::string text;
  const int status = Run(
      {"--watch", "game.morvane.example", "--for", "3m", "--quiet"},
      [](int ttl, int64_t) { return PlainRoute(ttl, 3); }, &text);
  EXPECT_EQ(status, kExitWatchEnded);
  EXPECT_EQ(Count(text, " round "), 0u);
  EXPECT_EQ(Count(text, "game.morvane.example: 3 hops, server loss 0.0% of 60, median 3.0 ms"), 2u)
      << text;
  EXPECT_NE(text.find("Hop  Address"), std::string::npos);
}

TEST_F(WatchCommandTest, ExitStatusSaysWhyTheWatchEnded) {
  std::string text;
  auto plain = [](int ttl, int64_t) { return PlainRoute(ttl, 3); };
  EXPECT_EQ(Run({"--watch", "nowhere.morvane.example", "--for", "3s"}, plain, &text),
            kExitWatchUnreached);
  EXPECT_EQ(Run(
                {"--watch", "game.morvane.example", "--for", "3s"},
                [](int, int64_t) { return ScriptedAnswer{}; }, &text),
            kExitWatchUnreached);
  EXPECT_EQ(Run({"--watch", "game.morvane.example", "--for", "3s"}, plain, &text, "/dev/full"),
            kExitWatchNotWritten);
  {
    WatchLock::Holder holder;
    auto held = WatchLock::Take(folder, false, &holder);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(Run({"--watch", "game.morvane.example", "--for", "3s"}, plain, &text),
              kExitWatchElsewhere);
    EXPECT_TRUE(text.empty());
  }
  EXPECT_EQ(Run({"--watch", "game.morvane.example", "--for", "3s"}, plain, &text), kExitWatchEnded);
}

}  // namespace
}  // namespace zl::test
