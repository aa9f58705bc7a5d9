// One run of the lab tests: builds a test network of its own, runs this test binary again
// inside the network's client namespace, and tears the network down whatever happens.
#pragma once

#include <string>

namespace zl::lab {

// Why no lab can be built here ("" when one can): not root, a tool missing.
std::string LabPrerequisitesMissing();

// Builds the lab, runs argv again under `ip netns exec <client>`, tears down. Returns the exit
// code for main.
int RunTestsInNewLab(int argc, char** argv);

}  // namespace zl::lab
