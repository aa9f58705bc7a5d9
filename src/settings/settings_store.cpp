#include "settings/settings_store.h"

#include "core/string_table.h"
#include "platform/parse_decimal.h"
#include "platform/profile_file.h"
#include "serverlist/server_file.h"

namespace zl {
namespace {

std::string CutAtComma(const std::string& s) { return s.substr(0, s.find(',')); }

constexpr int kMaxSavedHosts = 10;

}  // namespace

LoadedSettings LoadSettings(const ProfileFile& file, const ProfileFile& server_file,
                            HostCombo& combo, ProbeSettings& settings,
                            std::atomic<uint16_t>& advanced) {
  LoadedSettings loaded;
  combo.Reset();
  AddGameServers(server_file, combo);
  const std::string hosts = LoadString(kStrSectionHosts);
  for (int n = 0; n < kMaxSavedHosts; ++n) {
    std::string value = file.Get(hosts, std::to_string(n));
    if (value.empty()) break;
    std::string text = CutAtComma(value);
    // A value that is all text after a comma names no host, and one that a save could not write
    // back (a stray CR in it, say) would be lost or moved by the next save; the hosts after
    // either still count.
    if (!IsStorableHostText(text)) continue;
    if (combo.FindExact(text) < 0) combo.Add(text, 0);
  }
  const std::string options = LoadString(kStrSectionOptions);
  uint16_t window_values[4] = {0, 0, 0, 0};
  for (int id = kStrFirstSettingKey; id <= kStrFirstSettingKey + 12; ++id) {
    std::string value = file.Get(options, LoadString(id));
    if (value.empty()) continue;
    uint16_t v = static_cast<uint16_t>(ParseDecimal(value) & 0xFFFF);
    int index = id - kStrFirstSettingKey;
    if (index < kSettingCount)
      settings.Set(static_cast<SettingIndex>(index), v);
    else if (index < kSettingCount + 4)
      window_values[index - kSettingCount] = v;
    else
      advanced = v;
  }
  loaded.window = {window_values[0], window_values[1], window_values[2], window_values[3]};
  std::string current = file.Get(options, LoadString(kStrCurrentSelection));
  if (!current.empty()) {
    int found = combo.FindExact(current);
    if (found >= 0) combo.SetCurrentSelection(found);
  }
  const std::string columns = LoadString(kStrSectionColumns);
  for (int c = 0; c < kResultColumns; ++c) {
    std::string value = file.Get(columns, "Col_" + std::to_string(c));
    if (!value.empty()) loaded.column_widths_du[c] = static_cast<uint16_t>(ParseDecimal(value));
  }
  return loaded;
}

LoadedSettings LoadSettings(const DataFiles& files, HostCombo& combo, ProbeSettings& settings,
                            std::atomic<uint16_t>& advanced) {
  // An unreadable file reads as an empty one: the defaults stay.
  ProfileFile settings_file, server_file;
  if (!ReadProfileFile(files.settings_file, &settings_file)) settings_file = ProfileFile();
  if (!ReadProfileFile(files.server_file, &server_file)) server_file = ProfileFile();
  return LoadSettings(settings_file, server_file, combo, settings, advanced);
}

bool IsStorableHostText(const std::string& text) {
  return !text.empty() && ProfileFile::CanWrite(LoadString(kStrSectionHosts), "0", text);
}

void SaveSettings(ProfileFile& file, HostCombo& combo, const ProbeSettings& settings,
                  const SaveValues& values) {
  const std::string hosts = LoadString(kStrSectionHosts);
  int written = 0;
  for (int i = 0; i < combo.Count() && written < kMaxSavedHosts; ++i) {
    HostEntry e = combo.Entry(i);
    if (e.data != 0 || !IsStorableHostText(e.text)) continue;
    if (!file.Set(hosts, std::to_string(written), e.text)) break;
    ++written;
  }
  const std::string options = LoadString(kStrSectionOptions);
  const uint16_t window_values[4] = {values.window.width, values.window.height, values.window.left,
                                     values.window.top};
  for (int index = 0; index <= 12; ++index) {
    uint32_t v;
    if (index < kSettingCount) {
      v = settings.Get(static_cast<SettingIndex>(index)) & 0xFFFF;
    } else if (index < kSettingCount + 4) {
      // The size is kept only in advanced mode, so it survives a run that ends in simple mode.
      if (values.advanced == 0 && index < kSettingCount + 2) continue;
      v = window_values[index - kSettingCount];
    } else {
      v = values.advanced;
    }
    file.Set(options, LoadString(kStrFirstSettingKey + index), std::to_string(v));
  }
  // A text that no line can hold is saved as no selection rather than left at an older one.
  const std::string selection = LoadString(kStrCurrentSelection);
  if (!file.Set(options, selection, values.current_text)) file.Set(options, selection, "");
  const std::string columns = LoadString(kStrSectionColumns);
  for (int c = 0; c < kResultColumns; ++c)
    file.Set(columns, "Col_" + std::to_string(c), std::to_string(values.column_widths_du[c]));
}

bool SaveSettings(const DataFiles& files, HostCombo& combo, const ProbeSettings& settings,
                  const SaveValues& values) {
  ProfileFile file;
  // A file that exists but cannot be read is left alone: writing ours over it would lose the
  // lines that are not the program's.
  if (!ReadProfileFile(files.settings_file, &file)) return false;
  SaveSettings(file, combo, settings, values);
  return ReplaceFileAtomically(files.settings_file, file.Text());
}

}  // namespace zl
