// Runs the lab tests: without arguments that only list them, the binary first builds a test
// network of its own and runs itself again inside the network's client namespace, so sockets,
// hosts file and name server are the client's for every thread. Window code runs in a
// QApplication on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lab/lab_network.h"
#include "lab/lab_session.h"

namespace {

bool OnlyListing(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--gtest_list_tests", 18) == 0) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv(zl::lab::LabNetwork::kNameVariable) == nullptr && !OnlyListing(argc, argv)) {
    std::string missing = zl::lab::LabPrerequisitesMissing();
    if (missing.empty()) return zl::lab::RunTestsInNewLab(argc, argv);
    setenv(zl::lab::LabNetwork::kUnavailableVariable, missing.c_str(), 1);
  }
  qputenv("QT_QPA_PLATFORM",
          qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
