/*
 * Joins the data directory and each file name directly, adding no separator between.
 */
#include "core/data_files.h"

#include "core/string_table.h"

namespace zl {

DataFiles DefaultDataFiles(DataDirectoryUse use) {
  std::string dir = DataDirectory(use);
  return {dir + LoadString(kStrSettingsFile), dir + LoadString(kStrServerFile)};
}

}  // namespace zl
