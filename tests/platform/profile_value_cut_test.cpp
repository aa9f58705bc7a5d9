// The host list lives in ZEPHLINK.INI: a value read back is cut to whole characters.
#include <gtest/gtest.h>

#include <string>

#include "platform/profile_file.h"

namespace zl {
namespace {

TEST(ProfileValueCutTest, AValueIsCutToWholeCharacters) {
  const std::string e = "\xc3\xa9";  // é, 2 bytes
  const std::string host = std::string(258, 'h') + e + "x";
  const ProfileFile file = ProfileFile::Parse("[Hosts]\r\n0=" + host + "\r\n");
  EXPECT_EQ(file.Get("Hosts", "0"), std::string(258, 'h') + e);
  EXPECT_EQ(file.Get("Hosts", "0", "", 3), "hhh");
  EXPECT_EQ(file.Get("Hosts", "0", "", 259 + 1), host);
}

}  // namespace
}  // namespace zl
