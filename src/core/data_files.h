// The paths of Zephlink's two files, ZEPHLINK.INI and SERVER.CFG: in the data directory, or
// wherever a caller (a test, say) puts them.
#pragma once

#include <string>

#include "platform/paths.h"

namespace zl {

struct DataFiles {
  std::string settings_file;  // ZEPHLINK.INI
  std::string server_file;    // SERVER.CFG
};

// In the data directory (DataDirectory), which a reader's call leaves as it finds it.
DataFiles DefaultDataFiles(DataDirectoryUse use = DataDirectoryUse::kWrite);

}  // namespace zl
