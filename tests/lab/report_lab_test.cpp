// `zephlink --report` as a user runs it in the lab's client, with no display variable at all:
// its verdicts, its report of every hop, its JSON read back by another program, and its exit
// statuses, Ctrl-C included.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "lab/command_runner.h"
#include "lab/lab_test_fixture.h"
#include "support/wait.h"

namespace zl::lab {
namespace {

const std::string kProgram = std::string(ZL_BINARY_DIR) + "/zephlink";

// The program with every variable that names a display taken away.
std::vector<std::string> Headless(std::vector<std::string> args) {
  std::vector<std::string> argv = {
      "env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM", kProgram};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

int Report(std::vector<std::string> args, std::string* out) {
  return RunCommand(Headless(std::move(args)), out, 120000);
}

using ReportLabTest = LabTestFixture;

// The verdict and, under it, the figures of the thirty polls (a few more may go out before the
// test sees the thirtieth).
TEST_F(ReportLabTest, QuickServerIsExcellentWithItsFiguresAndExitsZero) {
  ASSERT_TRUE(lab_->SetServerDelay(20));
  std::string out;
  EXPECT_EQ(Report({"--report", "server.lab.example"}, &out), 0);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(out, m,
                               std::regex("Link to server\\.lab\\.example is excellent\\.\n"
                                          "  average (\\d+) ms, best (\\d+) ms, worst (\\d+) ms\n"
                                          "  loss 0% \\((\\d+) replies of (\\d+) sent\\)\n")))
      << out;
  const int average = std::stoi(m[1]), best = std::stoi(m[2]), worst = std::stoi(m[3]);
  EXPECT_GE(best, 20);
  EXPECT_LE(best, average);
  EXPECT_LE(average, worst);
  EXPECT_GE(std::stoi(m[5]), 30);
  EXPECT_EQ(m[4], m[5]);
  EXPECT_GE(lab_->ServerEchoCount(kServer), 31);
}

TEST_F(ReportLabTest, SlowServerWithExtendedReportsEveryHopAndExitsOne) {
  ASSERT_TRUE(lab_->SetServerDelay(500));  // "poor"
  std::string out;
  EXPECT_EQ(Report({"--report", "--extended", "server.lab.example"}, &out), 1);
  EXPECT_EQ(out.rfind("Link to server.lab.example is poor.\n  average 5", 0), 0u) << out;
  EXPECT_NE(out.find(" sent)\n\nReport for the support desk (support@lab.example):\n\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find('\r'), std::string::npos);
  EXPECT_NE(out.find("Traceroute from client.lab.example (192.0.2.10)\n"
                     "to server.lab.example (203.0.113.10):\nHost Name "),
            std::string::npos)
      << out;
  // The route from the second hop: r2 (good, gone from the window's list) and the server.
  const size_t r2 = out.find("\nr2.lab.example ");
  ASSERT_NE(r2, std::string::npos) << out;
  EXPECT_NE(out.find("198.51.100.2      2", r2), std::string::npos) << out;
  const size_t server = out.find("\nserver.lab.example ", r2);
  ASSERT_NE(server, std::string::npos) << out;
  EXPECT_NE(out.find("203.0.113.10      3    5", server), std::string::npos) << out;
}

TEST_F(ReportLabTest, JsonIsReadBackByAnotherProgram) {
  ASSERT_TRUE(lab_->SetServerDelay(500));
  std::string json;
  ASSERT_EQ(Report({"--report", "server.lab.example", "--json", "--extended"}, &json), 1);
  const auto file =
      std::filesystem::temp_directory_path() / ("zl-report-" + std::to_string(getpid()) + ".json");
  std::ofstream(file) << json;
  std::string facts;
  const int read = RunCommand(
      {"python3", "-c",
       "import json, sys\n"
       "d = json.load(open(sys.argv[1]))\n"
       "print(d['host'], d['address'], d['rating'], d['rating_name'], d['report']['mailbox'],\n"
       "      d['report']['route_hosts'], d['server']['sent'] >= 30)\n"
       "for h in d['hops']:\n"
       "    print(h['hop'], h['host_name'], h['address'], h['sent'] >= 15, h['rating_name'])\n",
       file.string()},
      &facts);
  std::filesystem::remove(file);
  ASSERT_EQ(read, 0) << json;
  EXPECT_EQ(facts,
            "server.lab.example 203.0.113.10 4 poor support@lab.example 4 True\n"
            "2 r2.lab.example 198.51.100.2 True excellent\n"
            "3 server.lab.example 203.0.113.10 True poor\n")
      << json;
}

TEST_F(ReportLabTest, FailuresHaveTheirOwnExitStatus) {
  const struct {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"--report", "nowhere.lab.example"}, 3},  // no such name
      {{"--report", kSilentHost}, 3},            // never answers
      {{"--report", "--bogus"}, 2},
      {{"--report", "a.lab.example", "b.lab.example"}, 2},
      {{"--version"}, 0},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(Report(c.args, &out), c.status) << c.args.back();
    if (c.status != 0) {
      EXPECT_EQ(out, "") << c.args.back();
    }
  }
}

// Ctrl-C in the middle of the diagnostics: the test stops, nothing is printed, status 130.
TEST_F(ReportLabTest, InterruptStopsCleanlyWithoutAHalfReport) {
  ASSERT_TRUE(lab_->SetServerDelay(500));
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  std::vector<std::string> argv = Headless({"--report", "--extended", "server.lab.example"});
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(fds[1]);
  // Let it ping and start polling the slow server, then interrupt: a Ctrl-C before that shows
  // nothing of a stop while polling, so the test fails (after its cleanup) if it never came.
  const bool polling =
      test::Until([&] { return lab_->ServerEchoCount(kServer) >= 3; }, std::chrono::seconds(10));
  kill(pid, SIGINT);
  EXPECT_TRUE(polling) << "the server saw " << lab_->ServerEchoCount(kServer)
                       << " echoes before the Ctrl-C, not 3";
  const auto start = std::chrono::steady_clock::now();
  int status = 0;
  pid_t done = 0;
  while ((done = waitpid(pid, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (done == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    close(fds[0]);
    FAIL() << "still running 10 s after Ctrl-C";
  }
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal";
  EXPECT_EQ(WEXITSTATUS(status), 130);
  EXPECT_EQ(out, "");
}

}  // namespace
}  // namespace zl::lab
