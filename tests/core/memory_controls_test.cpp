// The in-memory list and drop-down keep the window's rules (the window test runs the same
// tables on the window's own).
#include <gtest/gtest.h>

#include <string>

#include "core/memory_host_combo.h"
#include "core/memory_result_list.h"
#include "support/control_rules.h"

namespace zl {
namespace {

TEST(MemoryControlsTest, ListKeepsTheWindowsRules) {
  MemoryResultList list;
  test::ExpectResultListRules(list);
}

TEST(MemoryControlsTest, DropDownKeepsTheWindowsRules) {
  MemoryHostCombo combo;
  test::ExpectDropDownRules(combo, [&](const std::string& text) { combo.SetEditText(text); });
}

}  // namespace
}  // namespace zl
