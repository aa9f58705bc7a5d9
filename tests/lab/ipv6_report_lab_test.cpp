// `zephlink --report` over IPv6 in the lab: an IPv6-only name is tested and diagnosed over the
// routers' IPv6 addresses, a name with both families stays on IPv4 unless -6 asks for IPv6, and
// an address typed in brackets is the host.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lab/command_runner.h"
#include "lab/lab_network.h"
#include "lab/lab_test_fixture.h"

namespace zl::lab {
namespace {

const std::string kProgram = std::string(ZL_BINARY_DIR) + "/zephlink";

int Report(std::vector<std::string> args, std::string* out) {
  std::vector<std::string> argv = {
      "env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM", kProgram};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunCommand(argv, out, 120000);
}

using Ipv6ReportLabTest = LabTestFixture;

TEST_F(Ipv6ReportLabTest, AnIpv6OnlyNameIsTestedAndDiagnosedOverIpv6) {
  ASSERT_TRUE(lab_->SetServerDelay(500));  // "poor": the diagnostics run
  std::string out;
  EXPECT_EQ(Report({"--report", "--extended", kV6OnlyName}, &out), 1);
  EXPECT_EQ(out.rfind("Link to v6only.lab.example is poor.\n  average 5", 0), 0u) << out;
  // The player's computer by its IPv6 source address toward the server, and its reverse name.
  EXPECT_NE(out.find("Traceroute from client.lab.example (2001:db8:0:10::10)\n"
                     "to v6only.lab.example (2001:db8:0:30::11):\nHost Name "),
            std::string::npos)
      << out;
  const size_t r2 = out.find("\nr2.lab.example ");
  ASSERT_NE(r2, std::string::npos) << out;
  EXPECT_NE(out.find(" 2001:db8:0:20::2 ", r2), std::string::npos) << out;
  EXPECT_NE(out.find("\nv6only.lab.example ", r2), std::string::npos) << out;
  EXPECT_GE(lab_->ServerEchoCount(kV6OnlyHost), 30);
  EXPECT_EQ(lab_->ServerEchoCount(kServer), 0);
}

// Which address each choice of family tests, read from the JSON.
TEST_F(Ipv6ReportLabTest, ANameWithBothFamiliesStaysOnIpv4UnlessIpv6IsAsked) {
  ASSERT_TRUE(lab_->SetServerDelay(10));
  const struct {
    std::vector<std::string> args;
    int status;
    const char* address;  // in the JSON; nullptr: no output
  } cases[] = {
      {{"--report", "--json", kServerName}, 0, "\"address\": \"203.0.113.10\""},
      {{"--report", "--json", "-4", kServerName}, 0, "\"address\": \"203.0.113.10\""},
      {{"--report", "--json", "-6", kServerName}, 0, "\"address\": \"2001:db8:0:30::10\""},
      {{"--report", "--json", "[2001:DB8:0:30::10]"}, 0, "\"address\": \"2001:db8:0:30::10\""},
      {{"--report", "-4", kV6OnlyName}, 3, nullptr},  // no IPv4 address: an unknown host
      {{"--report", "-4", "-6", kServerName}, 2, nullptr},
  };
  for (const auto& c : cases) {
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    std::string out;
    EXPECT_EQ(Report(c.args, &out), c.status);
    if (c.address != nullptr) {
      EXPECT_NE(out.find(c.address), std::string::npos) << out;
    } else {
      EXPECT_EQ(out, "");
    }
  }
}

}  // namespace
}  // namespace zl::lab
