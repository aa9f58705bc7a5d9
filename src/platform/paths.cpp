/*
 * Chooses the folder for the program's data. DataDirectory finds the running executable's folder
 * and passes it to DataDirectoryFor, which keeps it if the ownership and write checks pass and
 * otherwise builds a path from the environment. Nothing is cached, so each call repeats the
 * checks.
 */
#include "platform/paths.h"

#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/private_files.h"

namespace zl {

std::string ExecutableDirectory() {
  std::vector<char> buf(4096);
  ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return "./";
  // readlink adds no terminating NUL, so the length comes from its result.
  std::string path(buf.data(), static_cast<size_t>(n));
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

std::string DataDirectory(DataDirectoryUse use) {
  return DataDirectoryFor(ExecutableDirectory(), use);
}

std::string DataDirectoryFor(const std::string& executable_directory, DataDirectoryUse use) {
  const std::string& dir = executable_directory;
  if (IsProgramDirectoryForData(dir)) return dir;
  std::string base;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::string(home) + "/.config";
  } else {
    return dir;
  }
  std::string own = base + "/zephlink";
  if (use == DataDirectoryUse::kWrite) {
    // mkdir makes one level at a time, so the parent has to come first.
    MakePrivateFolder(base);
    MakePrivateFolder(own);
  }
  return own + "/";
}

bool IsProgramDirectoryForData(const std::string& directory) {
  return WasProgramDirectoryForData(directory) && IsOwnPrivateFolder(directory);
}

bool WasProgramDirectoryForData(const std::string& directory) {
  return !IsInstalledProgramDirectory(directory) && access(directory.c_str(), W_OK) == 0;
}

bool IsInstalledProgramDirectory(const std::string& directory) {
  // With both slashes, "/usr/bin/" matches but "/usr/sbin/" does not. The size test keeps the
  // subtraction from wrapping on shorter paths.
  constexpr std::string_view kBin = "/bin/";
  return directory.size() >= kBin.size() &&
         directory.compare(directory.size() - kBin.size(), kBin.size(), kBin) == 0;
}

}  // namespace zl
