/*
 * Moves the watch settings between a WatchSettings and the text of a profile file. Loading starts
 * from the defaults and lets each readable key replace one field; saving clamps a copy first, so
 * both directions hold the numbers to the same limits. The two functions that take a path wrap
 * these, and the write begins with a read because it puts the whole file's text back, not just its
 * own section.
 */
#include "settings/watch_settings.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>
#include <string>

namespace zl {
namespace {

// A whole decimal number, blanks trimmed by the file already; one too large for its type reads
// as the end it lies beyond, anything else that is not a number as nothing.
std::optional<long long> ReadNumber(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  long long value = 0;
  const char* end = text->data() + text->size();
  auto [ptr, ec] = std::from_chars(text->data(), end, value);
  // On overflow from_chars leaves value as it was, so the sign has to come from the text: a
  // 30-digit number reads as the largest long long, and ReadBounded then brings it to the key's
  // upper limit.
  if (ec == std::errc::result_out_of_range)
    return (*text)[0] == '-' ? std::numeric_limits<long long>::min()
                             : std::numeric_limits<long long>::max();
  // Parsing stops at the first character that is not part of the number, so "50x" leaves ptr short
  // of end and is refused whole rather than read as 50.
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

// Clamps as long long before narrowing to int, so a huge number cannot wrap into the range: an
// AlertLoss of 4294967298 gives 100, not 2. Without a number *out keeps the caller's value, here
// the default.
void ReadBounded(const ProfileFile& file, const char* key, int min, int max, int* out) {
  if (auto value = ReadNumber(file.Find(kWatchSection, key)))
    *out = static_cast<int>(std::clamp<long long>(*value, min, max));
}

void ReadFlag(const ProfileFile& file, const char* key, bool* out) {
  if (auto flag = file.Find(kWatchSection, key)) {
    if (*flag == "0")
      *out = false;
    else if (*flag == "1")
      *out = true;
  }
}

}  // namespace

WatchSettings ClampWatchSettings(WatchSettings settings) {
  settings.interval_ms = std::clamp(settings.interval_ms, kMinWatchIntervalMs, kMaxWatchIntervalMs);
  settings.alert_loss_percent =
      std::clamp(settings.alert_loss_percent, kMinAlertLossPercent, kMaxAlertLossPercent);
  settings.alert_rating = std::clamp(settings.alert_rating, kMinAlertRating, kMaxAlertRating);
  return settings;
}

WatchSettings LoadWatchSettings(const ProfileFile& file) {
  WatchSettings settings;
  ReadBounded(file, kWatchIntervalKey, kMinWatchIntervalMs, kMaxWatchIntervalMs,
              &settings.interval_ms);
  ReadBounded(file, kWatchAlertLossKey, kMinAlertLossPercent, kMaxAlertLossPercent,
              &settings.alert_loss_percent);
  ReadBounded(file, kWatchAlertRatingKey, kMinAlertRating, kMaxAlertRating, &settings.alert_rating);
  ReadFlag(file, kWatchNotifyKey, &settings.notifications);
  ReadFlag(file, kWatchStartAtLoginKey, &settings.start_at_login);
  ReadFlag(file, kWatchTrayToldKey, &settings.tray_told);
  return settings;
}

void SaveWatchSettings(ProfileFile& file, const WatchSettings& settings) {
  const WatchSettings s = ClampWatchSettings(settings);
  file.Set(kWatchSection, kWatchIntervalKey, std::to_string(s.interval_ms));
  file.Set(kWatchSection, kWatchAlertLossKey, std::to_string(s.alert_loss_percent));
  file.Set(kWatchSection, kWatchAlertRatingKey, std::to_string(s.alert_rating));
  file.Set(kWatchSection, kWatchNotifyKey, s.notifications ? "1" : "0");
  file.Set(kWatchSection, kWatchStartAtLoginKey, s.start_at_login ? "1" : "0");
  file.Set(kWatchSection, kWatchTrayToldKey, s.tray_told ? "1" : "0");
}

WatchSettings ReadWatchSettings(const std::string& settings_file) {
  ProfileFile file;
  if (!ReadProfileFile(settings_file, &file)) return {};
  return LoadWatchSettings(file);
}

bool WriteWatchSettings(const std::string& settings_file, const WatchSettings& settings) {
  ProfileFile file;
  if (!ReadProfileFile(settings_file, &file)) return false;
  SaveWatchSettings(file, settings);
  return ReplaceFileAtomically(settings_file, file.Text());
}

}  // namespace zl
