// Where Zephlink keeps its two files: beside the executable, or in the user's configuration
// directory when the executable's directory cannot be written.
#pragma once

#include <string>

namespace zl {

// Directory of the running executable, ending in '/'.
std::string ExecutableDirectory();

// What the caller will do in the data directory: a reader (the terminal's report, which
// promises to write nothing) leaves the disk as it is; a writer has a missing directory made.
enum class DataDirectoryUse { kRead, kWrite };

// The directory for ZEPHLINK.INI and SERVER.CFG, ending in '/': the executable's directory when
// it is writable and not an installed program's, else $XDG_CONFIG_HOME/zephlink/ (or
// ~/.config/zephlink/), made when missing if `use` is kWrite.
std::string DataDirectory(DataDirectoryUse use = DataDirectoryUse::kWrite);
// The same for a program whose executable lies in executable_directory (ending in '/').
std::string DataDirectoryFor(const std::string& executable_directory, DataDirectoryUse use);

// An installed program's directory (a "bin" folder such as /usr/bin, ending in '/') is shared
// by every user and program, so settings never go there, even when root could write it.
bool IsInstalledProgramDirectory(const std::string& directory);

}  // namespace zl
