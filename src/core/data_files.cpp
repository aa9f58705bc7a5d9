#include "core/data_files.h"

#include "core/string_table.h"
#include "platform/paths.h"

namespace zl {

DataFiles DefaultDataFiles() {
  std::string dir = DataDirectory();
  return {dir + LoadString(kStrSettingsFile), dir + LoadString(kStrServerFile)};
}

}  // namespace zl
