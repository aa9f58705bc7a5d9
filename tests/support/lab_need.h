// For the tests in the unit program that need root: raw ICMP sockets, or network namespaces of
// their own. CTest gives them the lab label and sets ZL_LAB (tests/CMakeLists.txt), and there
// what they need and cannot get fails them; run by hand without ZL_LAB, they are skipped.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

namespace zl::test {

inline bool LabRun() { return std::getenv("ZL_LAB") != nullptr; }

}  // namespace zl::test

// Ends the test unless `available` holds: a failure under ZL_LAB, else a skip saying `what` is
// missing.
#define ZL_LAB_NEED(available, what)              \
  if (available) {                                \
  } else if (::zl::test::LabRun())                \
    FAIL() << (what) << "; the lab run needs it"; \
  else                                            \
    GTEST_SKIP() << (what)
