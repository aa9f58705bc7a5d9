// Where Zephlink keeps its two files: beside the executable, or in the user's configuration
// directory when the executable's directory cannot be written.
#pragma once

#include <string>

namespace zl {

// Directory of the running executable, ending in '/'.
std::string ExecutableDirectory();

// The directory for ZEPHLINK.INI and SERVER.CFG, ending in '/': the executable's directory when
// it is writable and not an installed program's, else $XDG_CONFIG_HOME/zephlink/ (or
// ~/.config/zephlink/), made when missing.
std::string DataDirectory();

// An installed program's directory (a "bin" folder such as /usr/bin, ending in '/') is shared
// by every user and program, so settings never go there, even when root could write it.
bool IsInstalledProgramDirectory(const std::string& directory);

}  // namespace zl
