// The route watch's settings in ZEPHLINK.INI, in a section of their own ([Watch]): how often a
// round goes out, when the watch tells the user that the link went bad, whether it may, and
// whether the watch starts when the user logs in. The keys of the other sections stay as they are.
#pragma once

#include <string>

#include "core/watch_interval.h"
#include "platform/profile_file.h"

namespace zl {

inline constexpr char kWatchSection[] = "Watch";
inline constexpr char kWatchIntervalKey[] = "Interval";          // milliseconds between rounds
inline constexpr char kWatchAlertLossKey[] = "AlertLoss";        // percent of the last minute
inline constexpr char kWatchAlertRatingKey[] = "AlertRating";    // a rating number, 1 to 6
inline constexpr char kWatchNotifyKey[] = "Notifications";       // "1" or "0"
inline constexpr char kWatchStartAtLoginKey[] = "StartAtLogin";  // "1" or "0"
// "1" once the user was told that closing the window leaves the watch running in the tray.
inline constexpr char kWatchTrayToldKey[] = "TrayToldOnce";

inline constexpr int kMinWatchIntervalMs = static_cast<int>(kWatchMinIntervalMs);
inline constexpr int kMaxWatchIntervalMs = static_cast<int>(kWatchMaxIntervalMs);
inline constexpr int kDefaultWatchIntervalMs = static_cast<int>(kWatchDefaultIntervalMs);
// A loss threshold of 0 would alert on a link that loses nothing.
inline constexpr int kMinAlertLossPercent = 1;
inline constexpr int kMaxAlertLossPercent = 100;
// The ratings of probe/rating_scale.h: 1 "good" (alert on anything worse than excellent) to
// 6 "extremely poor"; 3 is "below average".
inline constexpr int kMinAlertRating = 1;
inline constexpr int kMaxAlertRating = 6;

struct WatchSettings {
  int interval_ms = kDefaultWatchIntervalMs;  // "Watch a round every N seconds"
  int alert_loss_percent = 2;                 // the server's loss over the last minute
  int alert_rating = 3;                       // the server's median rated this or worse
  bool notifications = true;                  // desktop notifications on
  bool start_at_login = false;                // "Start watching when I log in"
  bool tray_told = false;                     // the first close to the tray was explained
  bool operator==(const WatchSettings&) const = default;
};

// Missing or unreadable values read as the defaults; a number outside its limits is brought to
// the nearer end.
WatchSettings LoadWatchSettings(const ProfileFile& file);
// Writes every key, each number within its limits.
void SaveWatchSettings(ProfileFile& file, const WatchSettings& settings);
// The settings with each number brought within its limits.
WatchSettings ClampWatchSettings(WatchSettings settings);

// The [Watch] section of the file at path; a missing or unreadable file gives the defaults.
WatchSettings ReadWatchSettings(const std::string& settings_file);
// Writes [Watch] into the file as it is now, every other section and key left as it is; false
// when the file cannot be read or written.
bool WriteWatchSettings(const std::string& settings_file, const WatchSettings& settings);

}  // namespace zl
