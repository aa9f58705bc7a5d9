/*
 * Loads two groups of settings from one file and saves back those that changed, parsing the file
 * anew for each call.
 */
#include "settings/dialog_settings.h"

#include "platform/profile_file.h"

namespace zl {

DialogSettings ReadDialogSettings(const std::string& settings_file) {
  ProfileFile ini;
  // Starts over from an empty profile, so nothing half read reaches the loaders.
  if (!ReadProfileFile(settings_file, &ini)) ini = ProfileFile();
  return {LoadRecordSettings(ini), LoadNetworkSettings(ini)};
}

DialogSettingsSaved SaveDialogSettings(const std::string& settings_file,
                                       const DialogSettings& before, const DialogSettings& after) {
  if (after == before) return DialogSettingsSaved::kWritten;
  ProfileFile ini;
  // Going on with an empty profile would replace the user's file with the changed sections alone.
  if (!ReadProfileFile(settings_file, &ini)) return DialogSettingsSaved::kUnreadable;
  if (after.record != before.record) SaveRecordSettings(ini, after.record);
  if (after.network != before.network) SaveNetworkSettings(ini, after.network);
  return ReplaceFileAtomically(settings_file, ini.Text()) ? DialogSettingsSaved::kWritten
                                                          : DialogSettingsSaved::kNotWritten;
}

}  // namespace zl
