// Where Zephlink keeps its two files: beside the executable, or in the user's configuration
// directory when the executable's directory is not this user's own to write.
#pragma once

#include <string>

namespace zl {

// Directory of the running executable, ending in '/'.
std::string ExecutableDirectory();

// What the caller will do in the data directory: a reader (the terminal's report, which
// promises to write nothing) leaves the disk as it is; a writer has a missing directory made.
enum class DataDirectoryUse { kRead, kWrite };

// The directory for ZEPHLINK.INI and SERVER.CFG, ending in '/': the executable's directory when
// IsProgramDirectoryForData, else $XDG_CONFIG_HOME/zephlink/ (or ~/.config/zephlink/), made
// (0700) when missing if `use` is kWrite.
std::string DataDirectory(DataDirectoryUse use = DataDirectoryUse::kWrite);
// The same for a program whose executable lies in executable_directory (ending in '/').
std::string DataDirectoryFor(const std::string& executable_directory, DataDirectoryUse use);

// Whether a program's own folder keeps its data: not an installed program's, writable, and this
// user's alone (IsOwnPrivateFolder). In a folder that others may write, another user could read
// what is kept there or plant files for the program to take as its own.
bool IsProgramDirectoryForData(const std::string& directory);
// The rule before the folder had to be private: not an installed program's, and writable. Where
// it holds and IsProgramDirectoryForData does not, files found there were ours before.
bool WasProgramDirectoryForData(const std::string& directory);

// An installed program's directory (a "bin" folder such as /usr/bin, ending in '/') is shared
// by every user and program, so settings never go there, even when root could write it.
bool IsInstalledProgramDirectory(const std::string& directory);

}  // namespace zl
