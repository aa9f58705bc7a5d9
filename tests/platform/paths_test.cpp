#include "platform/paths.h"

#include <gtest/gtest.h>

namespace zl {
namespace {

TEST(PathsTest, OnlyABinFolderCountsAsAnInstalledProgramsDirectory) {
  const struct {
    const char* directory;
    bool installed;
  } cases[] = {
      {"/usr/bin/", true},
      {"/usr/local/bin/", true},
      {"/opt/zephlink/bin/", true},
      {"/bin/", true},
      {"/work/zephlink/build/", false},
      {"/home/ann/zephlink/", false},
      {"/home/ann/cabin/", false},  // ends in "bin", but is no bin folder
      {"./", false},
      {"", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsInstalledProgramDirectory(c.directory), c.installed) << c.directory;
}

}  // namespace
}  // namespace zl
