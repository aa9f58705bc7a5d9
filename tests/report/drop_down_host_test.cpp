/*
 * Runs DropDownHost over a table of settings and server files and checks the host it returns for a
 * given time-zone bias. Each case removes both files from a scratch directory, writes those it
 * needs, calls the function with a fresh combo, then compares the files and the directory's entry
 * count with what was written. The fixture makes the directory before the test and deletes it
 * afterwards.
 */
#include "report/drop_down_host.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "core/memory_host_combo.h"

namespace zl {
namespace {

namespace fs = std::filesystem;

// The number after the comma is matched against the zone: at a bias of 240, UTC-4, the -5 is one
// hour away and the 1 is five, so Iron Coast is picked.
constexpr char kServers[] =
    "[GameServers]\r\n0=Iron Coast (ironcoast.example),-5\r\n"
    "1=Amber Isle (amber.example),1\r\n2=Far Reach (far.example),9\r\n";

class DropDownHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's directory.
    dir = fs::temp_directory_path() / ("zl-dropdown-" + std::to_string(getpid()));
    fs::create_directories(dir);
    files = {(dir / "ZEPHLINK.INI").string(), (dir / "SERVER.CFG").string()};
  }
  void TearDown() override { fs::remove_all(dir); }
  static void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  // A file that can't be opened reads as nullopt, which equals the case's nullopt for a file that
  // was not written.
  static std::optional<std::string> Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path dir;
  DataFiles files;
};

// The host the window would show, and the files exactly as they were: the report only reads.
TEST_F(DropDownHostTest, PicksTheWindowsHostAndLeavesBothFilesAsTheyWere) {
  const struct {
    const char* name;
    std::optional<std::string> settings;
    std::optional<std::string> servers;
    long bias_minutes;
    std::string host;
  } cases[] = {
      {"nearest server to UTC+1", std::nullopt, kServers, -60, "Amber Isle (amber.example)"},
      {"nearest server to UTC-4", std::nullopt, kServers, 240, "Iron Coast (ironcoast.example)"},
      {"saved selection wins",
       "[Hosts]\r\n0=mine.example\r\n[Options]\r\nCurrentSelection="
       "mine.example\r\n",
       kServers, -60, "mine.example"},
      {"saved selection that is gone", "[Options]\r\nCurrentSelection=gone.example\r\n", kServers,
       240, "Iron Coast (ironcoast.example)"},
      {"no files at all", std::nullopt, std::nullopt, 0, ""},
      {"own hosts but no servers", "[Hosts]\r\n0=mine.example\r\n", std::nullopt, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(files.settings_file);
    fs::remove(files.server_file);
    if (c.settings) Write(files.settings_file, *c.settings);
    if (c.servers) Write(files.server_file, *c.servers);
    MemoryHostCombo combo;
    EXPECT_EQ(DropDownHost(files, combo, c.bias_minutes), c.host);
    EXPECT_EQ(Read(files.settings_file), c.settings);
    EXPECT_EQ(Read(files.server_file), c.servers);
    // Counting entries also catches a file made under another name, which the two reads above
    // would miss.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()),
              (c.settings ? 1 : 0) + (c.servers ? 1 : 0))
        << "a file was made";
  }
}

}  // namespace
}  // namespace zl
