// Where the record lives: record.sqlite beside ZEPHLINK.INI when the settings are kept in the
// program's own folder (a program unpacked into a folder of its own keeps everything there),
// else in the user's data directory, $XDG_DATA_HOME/zephlink/ (~/.local/share/zephlink/): a
// record is data, not configuration.
#pragma once

#include <optional>
#include <string>

#include "platform/paths.h"

namespace zl {

inline constexpr char kRecordFileName[] = "record.sqlite";

// The record's folder, ending in '/', for a program whose executable lies in
// executable_directory (ending in '/'); made when missing if `use` is kWrite, and left as it is
// for a reader.
std::string RecordDirectoryFor(const std::string& executable_directory, DataDirectoryUse use);
// Where the program's own folder held our files but may no longer keep them (another user may
// write it: IsProgramDirectoryForData), a sentence that names the files left there and the
// folders that keep settings and record now; nullopt when there is nothing to say, also once each
// such file has a counterpart in its new folder.
std::optional<std::string> FormerDataFolderNoticeFor(const std::string& executable_directory);
std::optional<std::string> FormerDataFolderNotice();
// The record's file for the running program.
std::string DefaultRecordFile(DataDirectoryUse use = DataDirectoryUse::kWrite);

}  // namespace zl
