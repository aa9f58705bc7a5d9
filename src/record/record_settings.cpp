/*
 * Reads the two recording settings over the struct's defaults and writes them back, bounding the
 * days both ways.
 */
#include "record/record_settings.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "record/record_tiers.h"

namespace zl {

RecordSettings LoadRecordSettings(const ProfileFile& file) {
  RecordSettings settings;
  if (auto enabled = file.Find(kRecordSection, kRecordEnabledKey)) {
    if (*enabled == "0")
      settings.enabled = false;
    else if (*enabled == "1")
      settings.enabled = true;
  }
  if (auto days = file.Find(kRecordSection, kRecordKeepDaysKey)) {
    long long value = 0;
    const char* end = days->data() + days->size();
    auto [ptr, ec] = std::from_chars(days->data(), end, value);
    // On overflow from_chars leaves value at 0, so the sign picks the end: a 30-digit number
    // becomes 365, the same with a minus 1.
    if (ec == std::errc::result_out_of_range && !days->empty())
      value = (*days)[0] == '-' ? kMinKeepDays : kMaxKeepDays;
    // Text after the number stops ptr short of end, so "7 days" is not taken and the default of 30
    // stays.
    if ((ec == std::errc() && ptr == end) || ec == std::errc::result_out_of_range)
      settings.keep_days =
          static_cast<int>(std::clamp<long long>(value, kMinKeepDays, kMaxKeepDays));
  }
  return settings;
}

void SaveRecordSettings(ProfileFile& file, const RecordSettings& settings) {
  file.Set(kRecordSection, kRecordEnabledKey, settings.enabled ? "1" : "0");
  file.Set(kRecordSection, kRecordKeepDaysKey,
           std::to_string(std::clamp(settings.keep_days, kMinKeepDays, kMaxKeepDays)));
}

}  // namespace zl
