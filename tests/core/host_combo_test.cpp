#include "core/host_combo.h"

#include <gtest/gtest.h>

#include <string>

namespace zl {
namespace {

// The drop-down's text counts 259 characters; a host name in it keeps its last character whole.
TEST(HostComboTest, HostNameKeepsWholeCharactersOfTheFirst259) {
  const std::string e = "\xc3\xa9";  // é, 2 bytes
  const std::string label = "Label (" + std::string(251, 'a');
  EXPECT_EQ(HostNameFromText(label + e + "b)"), std::string(251, 'a') + e);
  EXPECT_EQ(HostNameFromText(label + "b" + e + ")"), std::string(251, 'a') + "b");
}

}  // namespace
}  // namespace zl
