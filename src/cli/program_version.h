// The program's version number ("1.0"), as the reports name the program that made them.
#pragma once

#include <string>

namespace zl {

std::string ProgramVersion();

}  // namespace zl
