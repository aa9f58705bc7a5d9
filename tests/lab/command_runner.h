// Runs a helper program of the lab (the lab script, ping, traceroute) and collects its output,
// with a time limit so a hung helper cannot hang the tests.
#pragma once

#include <string>
#include <vector>

namespace zl::lab {

// Runs argv[0] (looked up in PATH) with its arguments, stdin from /dev/null. Returns its exit
// code, or -1 when it could not run, was killed by a signal, or ran past timeout_ms (then it is
// killed). output, if given, receives its standard output; standard error passes through.
int RunCommand(const std::vector<std::string>& argv, std::string* output = nullptr,
               int timeout_ms = 30000);

}  // namespace zl::lab
