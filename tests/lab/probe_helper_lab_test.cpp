// Where the client's group range lets nobody open an unprivileged ICMP socket, an ordinary user's
// Zephlink sends its echoes through the probe helper, which alone carries cap_net_raw: a copy of
// the program laid out as installed (bin/zephlink, lib/zephlink/zephlink-probe), run as uid 65534;
// and the window, in this process turned uid 65534 for the test.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTreeWidget>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "app/ui/main_window.h"
#include "core/command_ids.h"
#include "gui/in_process_history_factory.h"
#include "lab/command_runner.h"
#include "lab/lab_test_fixture.h"
#include "platform/linux_echo_service.h"
#include "platform/linux_resolver.h"
#include "platform/net_services.h"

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
    for (const std::string& dir :
         {root_, root_ + "/bin", root_ + "/lib", root_ + "/lib/zephlink"}) {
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
    std::vector<std::string> argv = {"setpriv",
                                     "--reuid",
                                     "65534",
                                     "--regid",
                                     "65534",
                                     "--clear-groups",
                                     "env",
                                     "-i",
                                     "HOME=" + root_ + "/home",
                                     "PATH=/usr/bin:/bin",
                                     root_ + "/bin/zephlink"};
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

// The main window of this process with the system's resolver and an echo service that finds the
// copy's helper, while the whole process (every thread: glibc sets the ids of all) runs as uid
// and gid 65534 without groups. Root stays the saved id, to come back to after the test.
class ProbeHelperWindowLabTest : public ProbeHelperLabTest {
 protected:
  void SetUp() override {
    ProbeHelperLabTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_EQ(RunCommand({"setcap", "cap_net_raw+ep", Helper()}), 0);
    // The lab's switches are root's: turned before the process gives root up.
    ASSERT_TRUE(lab_->SetServerDelay(kDelayMs));
    groups_.resize(static_cast<size_t>(std::max(getgroups(0, nullptr), 0)));
    ASSERT_EQ(getgroups(static_cast<int>(groups_.size()), groups_.data()),
              static_cast<int>(groups_.size()));
    ASSERT_EQ(setgroups(0, nullptr), 0);
    ASSERT_EQ(setresgid(65534, 65534, 0), 0);
    ASSERT_EQ(setresuid(65534, 65534, 0), 0);
    user_ = true;
    MainWindow::Options o;
    o.files = {root_ + "/home/ZEPHLINK.INI", root_ + "/home/SERVER.CFG"};
    echo_ = std::make_unique<LinuxEchoService>(IcmpSocketMode::kAuto,
                                               std::vector<std::string>{Helper()});
    o.net = NetServices{&resolver_, echo_.get()};
    o.ask_download = [](QWidget*) { return false; };
    o.history_factory = test::InProcessHistoryFactory();
    window_ = std::make_unique<MainWindow>(o);
    window_->Start();
    window_->Command(CommandId::kAdvanced);
    window_->show();
  }
  void TearDown() override {
    window_.reset();
    if (user_) {
      EXPECT_EQ(setresuid(0, 0, 0), 0);
      EXPECT_EQ(setresgid(0, 0, 0), 0);
      EXPECT_EQ(setgroups(groups_.size(), groups_.data()), 0);
    }
    ProbeHelperLabTest::TearDown();
  }
  QString Cell(int row, int column) {
    QTreeWidgetItem* item = window_->ResultTree()->topLevelItem(row);
    return item ? item->text(column) : QString();
  }

  static constexpr int kDelayMs = 60;
  std::vector<gid_t> groups_;
  bool user_ = false;
  LinuxResolver resolver_;
  std::unique_ptr<LinuxEchoService> echo_;
  std::unique_ptr<MainWindow> window_;
};

TEST_F(ProbeHelperWindowLabTest, PingWorksThroughTheHelperForAnOrdinaryUser) {
  // Neither socket of its own opens for this user, which is what sends the window to the helper.
  EXPECT_EQ(LinuxEchoService(IcmpSocketMode::kDatagram).Open(), nullptr);
  EXPECT_EQ(LinuxEchoService(IcmpSocketMode::kRaw).Open(), nullptr);
  for (const char* host : {"www.lab.example", "2001:db8:0:30::10"}) {
    window_->HostDropDown()->setEditText(host);
    window_->Command(CommandId::kPing);
    EXPECT_EQ(window_->StatusText(), "Ping Success") << host;
    EXPECT_EQ(Cell(0, 0), "server.lab.example ") << host;
    EXPECT_NEAR(Cell(0, 3).chopped(2).toInt(), kDelayMs, 2) << host;
  }
  EXPECT_EQ(lab_->ServerEchoCount(kServer), 1);
  EXPECT_EQ(lab_->ServerEchoCount(kServerV6), 1);
}

}  // namespace
}  // namespace zl::lab
