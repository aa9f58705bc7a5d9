// The paths of Zephlink's two files, ZEPHLINK.INI and SERVER.CFG, in the data directory.
#pragma once

#include <string>

namespace zl {

struct DataFiles {
  std::string settings_file;  // ZEPHLINK.INI
  std::string server_file;    // SERVER.CFG
};

DataFiles DefaultDataFiles();

}  // namespace zl
