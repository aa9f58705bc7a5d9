#include "platform/profile_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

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
            ("zl-profile-" + std::to_string(getpid()) + ".ini"))
               .string();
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
      {"Options", "Half", "\"open"},    // unmatched quote stays
      {"Options", "DUP", "1"},          // the first key wins
      {"Options", "Late", "fallback"},  // the first section of a name wins
      {"Other", "Lf", "unix"},          // LF-only files read too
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

// Whatever a write accepts, a read gives back exactly, however the reader trims and unquotes.
TEST_F(ProfileFileTest, WhatIsWrittenReadsBackTheSame) {
  const char* const values[] = {"plain", "a ,",      " leading",        "trailing ",   "\ttab\t",
                                "''x''", "'x'",      "\"q\"",           "\"",          "\"\"",
                                "'a\"",  "=",        "; not a comment", "[x]",         "",
                                " ",     "\xff\x01", "a=b=c",           "  \"both\"  "};
  for (const char* value : values) {
    SCOPED_TRACE(std::string("[") + value + "]");
    ProfileFile file = ProfileFile::Parse("[Hosts]\r\n0=old\r\n");
    ASSERT_TRUE(file.Set("Hosts", "0", value));
    ASSERT_TRUE(file.Set("Hosts", "1", value));  // a new key as well as a replaced one
    for (const char* key : {"0", "1"}) {
      EXPECT_EQ(file.Find("hosts", key), value);
      EXPECT_EQ(ProfileFile::Parse(file.Text()).Find("HOSTS", key), value);
    }
    ASSERT_TRUE(WriteProfileString(path, "Hosts", "0", value));
    EXPECT_EQ(GetProfileString(path, "Hosts", "0", "missing", 1000), value);
  }
}

// A line break, or a name that would read as something else, is refused and changes nothing:
// written, it would split the line and forge keys and sections of its own.
TEST_F(ProfileFileTest, RefusesWhatNoLineCanCarry) {
  const std::string original = "[Hosts]\r\n0=a.example\r\n[Options]\r\nTTL=64\r\n";
  const struct {
    std::string section, key, value;
  } cases[] = {
      {"Hosts", "0", "x\r\n[Options]\r\nTTL=1"},
      {"Hosts", "0", "line\nbreak"},
      {"Hosts", "0", "carriage\rreturn"},
      {"Hosts", "0", std::string("nul\0byte", 8)},
      {"Hosts", "0\n1", "v"},
      {"Hosts", std::string("0\0", 2), "v"},
      {"Hosts\r\n[Options", "0", "v"},
      {"Hos]ts", "0", "v"},
      {"Hosts", "a=b", "v"},
      {"Hosts", "[Options]", "v"},
      {"Hosts", " ;comment", "v"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.section + "/" + c.key + "/" + c.value);
    ProfileFile file = ProfileFile::Parse(original);
    EXPECT_FALSE(ProfileFile::CanWrite(c.section, c.key, c.value));
    EXPECT_FALSE(file.Set(c.section, c.key, c.value));
    EXPECT_EQ(file.Text(), original);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << original;
    EXPECT_FALSE(WriteProfileString(path, c.section, c.key, c.value));
    EXPECT_EQ(Slurp(path), original);
  }
}

TEST_F(ProfileFileTest, KeepsEveryLineItDoesNotOwn) {
  // Odd lines, comments, a stray CR inside a line, LF-only ends and a missing last line end.
  const std::string text =
      "; top\n[Hosts]\r\nnot a key\r\n[unclosed\r\n0=a\rb\r\n\r\n[Options]\nTTL=64\n"
      "=empty key\n  ; indented comment\n[Hosts]\nlate=1";
  ProfileFile file = ProfileFile::Parse(text);
  EXPECT_EQ(file.Find("Hosts", "0"), "a\rb");
  EXPECT_EQ(file.Find("Options", ""), "empty key");
  EXPECT_EQ(file.Find("Hosts", "late"), std::nullopt);  // the second [Hosts] is not read
  ASSERT_TRUE(file.Set("Hosts", "1", "b"));
  ASSERT_TRUE(file.Set("hosts", "LATE", "2"));
  ASSERT_TRUE(file.Set("Columns", "Col_0", "84"));
  EXPECT_EQ(file.Text(),
            "; top\r\n[Hosts]\r\nnot a key\r\n[unclosed\r\n0=a\rb\r\n1=b\r\nLATE=2\r\n\r\n"
            "[Options]\r\nTTL=64\r\n=empty key\r\n  ; indented comment\r\n[Hosts]\r\nlate=1\r\n"
            "[Columns]\r\nCol_0=84\r\n");
  EXPECT_EQ(ProfileFile::Parse(file.Text()).Find("HOSTS", "late"), "2");
}

// A file whose last change lies `age` back.
void MakeFile(const std::filesystem::path& path, std::chrono::seconds age) {
  std::ofstream(path) << "[Options]\r\n";
  const timespec times[2] = {{time(nullptr) - age.count(), 0}, {time(nullptr) - age.count(), 0}};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// What a save killed half-way leaves beside the file goes; everything else stays: other names,
// a file of the same pattern that a live save may be writing now, whatever is no plain file.
TEST(StaleTemporaryFilesTest, OnlyOurOwnOldLeftoversGo) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("zl-leftovers-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "ZEPHLINK.INI").string();
  const auto old = kStaleTemporaryAge + std::chrono::minutes(1);
  const auto recent = kStaleTemporaryAge - std::chrono::minutes(1);
  MakeFile(path, old);
  // Named as the atomic write names them.
  std::set<std::string> leftovers;
  for (int i = 0; i < 3; ++i) {
    std::string name = path + ".tmp-XXXXXX";
    const int fd = mkstemp(name.data());
    ASSERT_GE(fd, 0);
    close(fd);
    MakeFile(name, old);
    leftovers.insert(std::filesystem::path(name).filename().string());
  }
  const char* kept_names[] = {
      "ZEPHLINK.INI.tmp-Ab12C",    // one character short
      "ZEPHLINK.INI.tmp-Ab12Cd7",  // one too many
      "ZEPHLINK.INI.tmp-Ab_2Cd",   // not mkstemp's characters
      "ZEPHLINK.INI.tmp-",
      "zephlink.ini.tmp-Ab12Cd",  // another file's
      "SERVER.CFG.tmp-Ab12Cd",    // another file's
      "ZEPHLINK.INI.bak-Ab12Cd",  "xZEPHLINK.INI.tmp-Ab12Cd",
  };
  for (const char* name : kept_names) MakeFile(dir / name, old);
  MakeFile(dir / "ZEPHLINK.INI.tmp-Live42", recent);  // a save under way
  std::filesystem::create_directory(dir / "ZEPHLINK.INI.tmp-Folder");
  MakeFile(dir / "elsewhere", old);
  std::filesystem::create_symlink(dir / "elsewhere", dir / "ZEPHLINK.INI.tmp-Link42");

  EXPECT_EQ(RemoveStaleTemporaryFiles(path), 3);

  std::set<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    left.insert(entry.path().filename().string());
  std::set<std::string> expected(std::begin(kept_names), std::end(kept_names));
  expected.insert({"ZEPHLINK.INI", "ZEPHLINK.INI.tmp-Live42", "ZEPHLINK.INI.tmp-Folder",
                   "elsewhere", "ZEPHLINK.INI.tmp-Link42"});
  EXPECT_EQ(left, expected);
  for (const std::string& name : leftovers) EXPECT_EQ(left.count(name), 0u) << name;
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zl
