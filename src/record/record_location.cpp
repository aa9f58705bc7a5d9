#include "record/record_location.h"

#include <sys/stat.h>

#include <cstdlib>

namespace zl {

std::string RecordDirectoryFor(const std::string& executable_directory, DataDirectoryUse use) {
  // The settings' own rule decides; asked as a reader so that it makes nothing.
  if (DataDirectoryFor(executable_directory, DataDirectoryUse::kRead) == executable_directory)
    return executable_directory;
  std::string base;
  std::string made_base;  // a folder above the data directory that may be missing too
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    made_base = std::string(home) + "/.local";
    base = made_base + "/share";
  } else {
    return executable_directory;
  }
  const std::string own = base + "/zephlink";
  if (use == DataDirectoryUse::kWrite) {
    if (!made_base.empty()) mkdir(made_base.c_str(), 0755);
    mkdir(base.c_str(), 0755);
    mkdir(own.c_str(), 0755);
  }
  return own + "/";
}

std::string DefaultRecordFile(DataDirectoryUse use) {
  return RecordDirectoryFor(ExecutableDirectory(), use) + kRecordFileName;
}

}  // namespace zl
