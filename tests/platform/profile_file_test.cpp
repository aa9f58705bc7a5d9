#include "platform/profile_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace zl {
namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class ProfileFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path = (std::filesystem::temp_directory_path() /
            ("zl-profile-" + std::to_string(getpid()) + ".ini")).string();
    std::filesystem::remove(path);
  }
  void TearDown() override { std::filesystem::remove(path); }
  std::string path;
};

TEST_F(ProfileFileTest, ReadingRules) {
  std::ofstream(path, std::ios::binary)
      << "; comment\r\n[Options]\r\n  MaxTimeout  =  900  \r\nName=\"quoted value\"\r\n"
         "Half=\"open\r\nDup=1\r\ndup=2\r\n[options]\r\nLate=yes\r\n[Other]\nLf=unix\n";
  const struct {
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {
      {"options", "maxtimeout", "900"},  // names ignore case, blanks trimmed
      {"Options", "Name", "quoted value"},
      {"Options", "Half", "\"open"},      // unmatched quote stays
      {"Options", "DUP", "1"},            // the first key wins
      {"Options", "Late", "fallback"},    // the first section of a name wins
      {"Other", "Lf", "unix"},            // LF-only files read too
      {"Missing", "x", "fallback"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GetProfileString(path, c.section, c.key, "fallback"), c.value)
        << c.section << "/" << c.key;
  EXPECT_EQ(GetProfileString(path + ".none", "a", "b", "dflt"), "dflt");
  EXPECT_EQ(GetProfileString(path, "Options", "Name", "", 6), "quoted");
}

TEST_F(ProfileFileTest, WritesInPlaceAddsSectionsAndCreatesFiles) {
  ASSERT_TRUE(WriteProfileString(path, "Hosts", "0", "a.example"));  // creates the file
  EXPECT_EQ(Slurp(path), "[Hosts]\r\n0=a.example\r\n");
  std::ofstream(path, std::ios::binary)
      << "; keep me\r\n[hosts]\r\n0 = old\r\n\r\n[Options]\r\nTTL=64\r\n";
  ASSERT_TRUE(WriteProfileString(path, "Hosts", "0", "new"));
  ASSERT_TRUE(WriteProfileString(path, "HOSTS", "1", "second"));
  ASSERT_TRUE(WriteProfileString(path, "Columns", "Col_0", "84"));
  EXPECT_EQ(Slurp(path),
            "; keep me\r\n[hosts]\r\n0=new\r\n1=second\r\n\r\n[Options]\r\nTTL=64\r\n"
            "[Columns]\r\nCol_0=84\r\n");
  EXPECT_FALSE(WriteProfileString("/nonexistent-dir/x.ini", "a", "b", "c"));
}

}  // namespace
}  // namespace zl
