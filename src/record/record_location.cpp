/*
 * Turns the executable's folder into the record's folder and file path, and words a notice about
 * files left in a program folder that is no longer used. RecordDirectoryFor makes the choice and
 * the other functions build on it. The notice asks it as a reader, so wording one makes no folder.
 */
#include "record/record_location.h"

#include <sys/stat.h>

#include <cstdlib>

#include "core/string_table.h"
#include "platform/private_files.h"

namespace zl {

std::string RecordDirectoryFor(const std::string& executable_directory, DataDirectoryUse use) {
  // The settings' own rule decides; asked as a reader so that it makes nothing.
  if (DataDirectoryFor(executable_directory, DataDirectoryUse::kRead) == executable_directory)
    return executable_directory;
  std::string base;
  std::string made_base;  // a folder above the data directory that may be missing too
  // An empty variable counts as unset. XDG_DATA_HOME=/d gives /d/zephlink/; without it,
  // HOME=/home/u gives /home/u/.local/share/zephlink/.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    made_base = std::string(home) + "/.local";
    base = made_base + "/share";
  } else {
    // With neither variable there is no user folder to name, so the program's own serves after
    // all.
    return executable_directory;
  }
  const std::string own = base + "/zephlink";
  if (use == DataDirectoryUse::kWrite) {
    // Outermost first, so that each folder's parent is there before it.
    if (!made_base.empty()) MakePrivateFolder(made_base);
    MakePrivateFolder(base);
    MakePrivateFolder(own);
  }
  return own + "/";
}

std::optional<std::string> FormerDataFolderNoticeFor(const std::string& executable_directory) {
  const std::string& old_folder = executable_directory;
  if (!WasProgramDirectoryForData(old_folder) || IsProgramDirectoryForData(old_folder))
    return std::nullopt;
  const std::string settings_folder = DataDirectoryFor(old_folder, DataDirectoryUse::kRead);
  const std::string record_folder = RecordDirectoryFor(old_folder, DataDirectoryUse::kRead);
  if (settings_folder == old_folder) return std::nullopt;  // nowhere else to go
  struct Place {
    std::string name;
    // Refers to the folder strings above, which must outlive the array.
    const std::string& folder;
  };
  const Place places[] = {{LoadString(kStrSettingsFile), settings_folder},
                          {LoadString(kStrServerFile), settings_folder},
                          {kRecordFileName, record_folder}};
  std::string names;
  for (const Place& place : places) {
    // lstat looks at a link itself, so even a dangling link counts as a file, in the old place and
    // the new.
    struct stat st {};
    // Once the file is in its new place, the old one is history: said no more.
    if (lstat((old_folder + place.name).c_str(), &st) != 0 ||
        lstat((place.folder + place.name).c_str(), &st) == 0)
      continue;
    names += (names.empty() ? "" : ", ") + place.name;
  }
  if (names.empty()) return std::nullopt;
  return "Zephlink no longer keeps its files in its own folder, " + old_folder +
         ": other users may write that folder, and so read what is kept there or put files of "
         "their own in its place. What lies there (" +
         names + ") is left as it is and not used. Zephlink keeps its settings in " +
         settings_folder + " and its record in " + record_folder + " now.";
}

std::optional<std::string> FormerDataFolderNotice() {
  return FormerDataFolderNoticeFor(ExecutableDirectory());
}

// Under kWrite, merely asking for the path can make the data folders; pass kRead to look only.
std::string DefaultRecordFile(DataDirectoryUse use) {
  return RecordDirectoryFor(ExecutableDirectory(), use) + kRecordFileName;
}

}  // namespace zl
