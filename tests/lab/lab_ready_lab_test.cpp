// The lab script's promise to every test: `lab.sh up` returns with the network ready for a
// first probe. Checked on a fresh lab built here, since the one the tests share has long had
// traffic that resolves its neighbours anyway.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "lab/command_runner.h"
#include "lab/lab_network.h"

namespace zl::lab {
namespace {

// A lab of its own for the life of the test, torn down whatever happens (and by the script's
// watcher should this process die).
class FreshLab {
 public:
  FreshLab() : name_("zr" + std::to_string(getpid())) {
    up_ = RunCommand({"/bin/bash", LabNetwork::ScriptPath(), "up", name_, "--owner",
                      std::to_string(getpid())},
                     nullptr, 60000) == 0;
  }
  ~FreshLab() { RunCommand({"/bin/bash", LabNetwork::ScriptPath(), "down", name_}); }
  FreshLab(const FreshLab&) = delete;
  FreshLab& operator=(const FreshLab&) = delete;

  bool up() const { return up_; }
  // The neighbour table's line for address on device in the namespace of role (c, r1, r2, s).
  std::string Neighbour(const std::string& role, const std::string& device,
                        const std::string& address) const {
    std::string out;
    RunCommand({"ip", "-n", name_ + "-" + role, "neigh", "show", address, "dev", device}, &out);
    return out;
  }

 private:
  std::string name_;
  bool up_ = false;
};

// Before this was so, the first IPv6 echo of a test could wait a second for neighbour discovery
// (the kernel takes a new link up in its own time and loses the solicitation sent before),
// while the test waited half a second.
TEST(LabReadyTest, UpReturnsWithEveryNeighbourResolvedFromBothEndsOfItsLink) {
  if (LabNetwork::Current() == nullptr) GTEST_SKIP() << LabNetwork::UnavailableReason();
  FreshLab lab;
  ASSERT_TRUE(lab.up());
  const struct {
    const char* role;
    const char* device;
    const char* address;
  } neighbours[] = {
      {"c", "east", kRouter1},
      {"c", "east", kRouter1V6},
      {"r1", "west", kClient},
      {"r1", "west", kClientV6},
      {"r1", "east", kRouter2},
      {"r1", "east", kRouter2V6},
      {"r2", "west", "198.51.100.1"},  // r1's east side
      {"r2", "west", "2001:db8:0:20::1"},
      {"r2", "east", kServer},
      {"r2", "east", kSilentHost},
      {"r2", "east", kServicesHost},
      {"r2", "east", kNameServer},
      {"r2", "east", kServerV6},
      {"r2", "east", kV6OnlyHost},
      {"r2", "east", kSilentHostV6},
      {"r2", "east", kServicesHostV6},
      {"r2", "east", kNameServerV6},
      {"s", "west", "203.0.113.1"},  // r2's east side
      {"s", "west", "2001:db8:0:30::1"},
  };
  for (const auto& n : neighbours) {
    const std::string line = lab.Neighbour(n.role, n.device, n.address);
    EXPECT_NE(line.find(" lladdr "), std::string::npos)
        << n.role << " " << n.device << " " << n.address << ": '" << line << "'";
  }
}

}  // namespace
}  // namespace zl::lab
