// Zephlink's numbered texts (column titles, settings keys, status texts, tooltips, ...).
#pragma once

#include <cstdint>
#include <string>

namespace zl {

inline constexpr int kStrSettingsFile = 150;
inline constexpr int kStrServerFile = 151;
inline constexpr int kStrSectionHosts = 152;
inline constexpr int kStrSectionOptions = 153;
inline constexpr int kStrSectionColumns = 154;
inline constexpr int kStrSectionGameServers = 155;
inline constexpr int kStrFirstSettingKey = 100;  // 100..112 numbers, 113 CurrentSelection
inline constexpr int kStrCurrentSelection = 113;
inline constexpr int kStrFirstRating = 2000;
inline constexpr int kStrLinkTestQuestion = 2050;  // the verdict box's offer of diagnostics
inline constexpr int kStrReportLetter = 2051;      // the report's letter, "%s" the rating name
inline constexpr int kStrReportRoute = 2052;       // "Traceroute from %s (%s)..."
inline constexpr int kStrFirstTooltip = 20000;
inline constexpr int kStrGameWebAddress = 30000;

// The text with this number, or "" when there is none.
std::string LoadString(int id);

// The message text of an echo status code (platform/status_code.h); "" for codes without one.
std::string StatusText(uint32_t code);

}  // namespace zl
