// Where the client's group range lets nobody open an unprivileged ICMP socket, an ordinary user's
// Zephlink sends its echoes through the probe helper, which alone carries cap_net_raw: a copy of
// the program laid out as installed (bin/zephlink, lib/zephlink/zephlink-probe), run as uid 65534.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "lab/command_runner.h"
#include "lab/lab_test_fixture.h"

namespace zl::lab {
namespace {

namespace fs = std::filesystem;

constexpr char kGroupRange[] = "/proc/sys/net/ipv4/ping_group_range";

std::string ReadLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

bool WriteLine(const std::string& path, const std::string& line) {
  std::ofstream out(path);
  out << line << '\n';
  return static_cast<bool>(out.flush());
}

bool Found(const char* tool) {
  return RunCommand({"sh", "-c", std::string("command -v ") + tool}, nullptr) == 0;
}

class ProbeHelperLabTest : public LabTestFixture {
 protected:
  void SetUp() override {
    LabTestFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    for (const char* tool : {"setcap", "setpriv"}) {
      if (!Found(tool)) GTEST_SKIP() << "no " << tool;
    }
    char pattern[] = "/tmp/zl-helper.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    fs::create_directories(root_ + "/bin");
    fs::create_directories(root_ + "/lib/zephlink");
    fs::create_directories(root_ + "/home");
    fs::copy_file(std::string(ZL_BINARY_DIR) + "/zephlink", root_ + "/bin/zephlink");
    fs::copy_file(ZL_PROBE_HELPER, Helper());
    for (const std::string& dir : {root_, root_ + "/bin", root_ + "/lib", root_ + "/lib/zephlink"}) {
      chmod(dir.c_str(), 0755);
    }
    ASSERT_EQ(chown((root_ + "/home").c_str(), 65534, 65534), 0);
    // Nobody in this namespace may open an ICMP datagram socket, as on a system whose group
    // range covers no group.
    group_range_ = ReadLine(kGroupRange);
    ASSERT_TRUE(WriteLine(kGroupRange, "1 0"));
  }
  void TearDown() override {
    if (!group_range_.empty()) WriteLine(kGroupRange, group_range_);
    if (!root_.empty()) fs::remove_all(root_);
  }

  std::string Helper() const { return root_ + "/lib/zephlink/zephlink-probe"; }

  // The copy as uid 65534 with no groups, no display and a bare environment.
  int RunAsUser(std::vector<std::string> args, std::string* out) {
    std::vector<std::string> argv = {"setpriv", "--reuid", "65534", "--regid", "65534",
                                     "--clear-groups", "env", "-i", "HOME=" + root_ + "/home",
                                     "PATH=/usr/bin:/bin", root_ + "/bin/zephlink"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunCommand(argv, out, 120000);
  }

  std::string root_;
  std::string group_range_;
};

TEST_F(ProbeHelperLabTest, ReportWorksThroughTheHelperForAnOrdinaryUser) {
  ASSERT_EQ(RunCommand({"setcap", "cap_net_raw+ep", Helper()}), 0);
  ASSERT_TRUE(lab_->SetServerDelay(20));
  std::string out;
  EXPECT_EQ(RunAsUser({"--report", "server.lab.example"}, &out), 0) << out;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(out, m,
                                std::regex("Link to server\\.lab\\.example is excellent\\.\n"
                                           "  average (\\d+) ms, best (\\d+) ms, worst \\d+ ms\n"
                                           "  loss 0% \\((\\d+) replies of (\\d+) sent\\)\n")))
      << out;
  EXPECT_GE(std::stoi(m[2]), 20);  // the server's time, through the helper
  EXPECT_EQ(m[3], m[4]);
  EXPECT_GE(lab_->ServerEchoCount(kServer), 31);
  // Over IPv6 the same.
  ASSERT_TRUE(lab_->Reset());
  ASSERT_TRUE(WriteLine(kGroupRange, "1 0"));
  EXPECT_EQ(RunAsUser({"--report", "-6", "server.lab.example"}, &out), 0) << out;
  EXPECT_GE(lab_->ServerEchoCount(kServerV6), 31);
}

TEST_F(ProbeHelperLabTest, WithoutTheHelpersCapabilityTheReportCannotSendEchoes) {
  // The program itself holds no right to raw sockets: the helper's capability is what made
  // the echoes go out above. Without it the report ends with status 3, and sends nothing.
  std::string out;
  EXPECT_EQ(RunAsUser({"--report", "server.lab.example"}, &out), 3) << out;
  EXPECT_EQ(lab_->ServerEchoCount(kServer), 0);
}

}  // namespace
}  // namespace zl::lab
