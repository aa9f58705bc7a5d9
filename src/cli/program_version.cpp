/*
 * Returns ZL_VERSION as the build defines it, else "0".
 */
#include "cli/program_version.h"

#ifndef ZL_VERSION
#define ZL_VERSION "0"
#endif

namespace zl {

std::string ProgramVersion() { return ZL_VERSION; }

}  // namespace zl
