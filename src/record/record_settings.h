// The record's settings in ZEPHLINK.INI, in a section of their own ([Record]), beside the keys
// the rest of the file holds, which they leave untouched.
#pragma once

#include "platform/profile_file.h"

namespace zl {

inline constexpr char kRecordSection[] = "Record";
inline constexpr char kRecordEnabledKey[] = "Enabled";  // "1" or "0"
inline constexpr char kRecordKeepDaysKey[] = "KeepDays";  // 1 to 365

struct RecordSettings {
  bool enabled = true;  // "Keep a record of polling"
  int keep_days = 30;   // "Keep it for N days"
  bool operator==(const RecordSettings&) const = default;
};

// Missing or unreadable values read as the defaults; a number of days outside 1 to 365 is
// brought to the nearer end.
RecordSettings LoadRecordSettings(const ProfileFile& file);
void SaveRecordSettings(ProfileFile& file, const RecordSettings& settings);

}  // namespace zl
