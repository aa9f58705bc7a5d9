// What the settings dialog keeps in ZEPHLINK.INI beside the probe settings: the record's
// [Record] and the network's [Network]. Each job reads the file itself, from the path: a save
// works on the file as it is at that moment, and leaves every other section and key as it is.
#pragma once

#include <string>

#include "record/record_settings.h"
#include "settings/network_settings.h"

namespace zl {

struct DialogSettings {
  RecordSettings record;
  NetworkSettings network;
  bool operator==(const DialogSettings&) const = default;
};

// The file's [Record] and [Network]; a missing file, or one that cannot be read, gives the
// defaults.
DialogSettings ReadDialogSettings(const std::string& settings_file);

enum class DialogSettingsSaved {
  kWritten,     // the file holds `after` now, or nothing had changed and nothing was written
  kUnreadable,  // the file exists but cannot be read: it is left alone
  kNotWritten,  // read, but the new file could not be put in place: the old one stays
};

// Writes the sections whose settings differ between `before` (what the dialog opened with) and
// `after` into the file, read again for it; a section that did not change is not rewritten, so
// that a value of it the dialog would have brought into range stays as the user wrote it. The
// file is replaced at once, by the private files' rules (platform/private_files.h).
DialogSettingsSaved SaveDialogSettings(const std::string& settings_file,
                                       const DialogSettings& before, const DialogSettings& after);

}  // namespace zl
