/*
 * Turns the report's raw values into the strings its forms share. Times come in as milliseconds
 * since the Unix epoch, are cut to whole seconds and formatted by strftime; round trips come in as
 * microseconds and are shown as milliseconds. VerdictSentence and RatingShares build on these
 * helpers, so a figure reads the same in a sentence as in a table.
 */
#include "evidence/evidence_words.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "probe/rating_scale.h"

namespace zl {
namespace {

std::tm UtcParts(int64_t ms) {
  const time_t seconds = static_cast<time_t>(ms / 1000);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  return parts;
}

}  // namespace

std::string ReportUtcText(int64_t ms) {
  const std::tm parts = UtcParts(ms);
  char text[40];
  // Seconds appear only when they are not 0: 20:15:00 reads "20:15", 20:15:07 is shown in full.
  std::strftime(text, sizeof text, parts.tm_sec ? "%Y-%m-%d %H:%M:%S UTC" : "%Y-%m-%d %H:%M UTC",
                &parts);
  return text;
}

std::string EventUtcText(int64_t ms) {
  const std::tm parts = UtcParts(ms);
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts);
  return text;
}

std::string ReportLocalText(int64_t ms) {
  const time_t seconds = static_cast<time_t>(ms / 1000);
  std::tm parts{};
  localtime_r(&seconds, &parts);
  char text[64];
  std::strftime(text, sizeof text,
                parts.tm_sec ? "%Y-%m-%d %H:%M:%S %Z (%z)" : "%Y-%m-%d %H:%M %Z (%z)", &parts);
  return text;
}

std::string MsText(const std::optional<uint32_t>& us) {
  if (!us) return "-";
  char text[24];
  std::snprintf(text, sizeof text, "%.1f", *us / 1000.0);
  return text;
}

std::string PercentText(double percent) {
  char text[24];
  std::snprintf(text, sizeof text, "%.1f", percent);
  return text;
}

std::string SpanLengthText(int64_t ms) {
  // Rounds to the nearest minute: 7,500,000 ms becomes 125 minutes, "2 h 5 min", while 29 seconds
  // become 0.
  const int64_t minutes = (ms + 30'000) / 60'000;
  const int64_t days = minutes / 1440, hours = minutes / 60 % 24, mins = minutes % 60;
  std::string text;
  const auto add = [&](int64_t n, const char* unit) {
    if (!text.empty()) text += ' ';
    text += std::to_string(n) + ' ' + unit;
  };
  if (days) add(days, "d");
  if (hours) add(hours, "h");
  // Zero parts are left out, but a span that rounds to nothing still reads "0 min".
  if (mins || text.empty()) add(mins, "min");
  return text;
}

std::string VerdictSentence(const EvidenceReport& report, const std::string& shown_host) {
  if (report.empty()) return "Nothing of " + shown_host + " was recorded in this span.";
  // Must follow the empty check, since 0 lost of 0 sent would match here too. With no answer there
  // is no median to quote.
  if (report.server.lost == report.server.sent)
    return "The link to " + shown_host + " was " + RatingName(kRatingNoAnswer) +
           " over this span: none of its " + std::to_string(report.server.sent) +
           " probes was answered.";
  return "The link to " + shown_host + " rated " + RatingName(report.verdict_rating) +
         " over this span (median " + MsText(report.server.median_us) + " ms, " +
         PercentText(report.server.LossPercent()) + " % lost).";
}

std::string RatingShares(const EvidenceReport& report) {
  std::string text;
  for (int r = 0; r < kEvidenceRatings; ++r) {
    // Shares are fractions of 1, so 0.8 reads "80.0 %"; ratings without a share are skipped, and
    // the comma depends on what was written, not on r.
    if (report.rating_share[r] <= 0) continue;
    if (!text.empty()) text += ", ";
    text += RatingName(r) + ' ' + PercentText(100.0 * report.rating_share[r]) + " %";
  }
  return text;
}

std::string EvidenceFileName(const std::string& host, int64_t to_ms) {
  std::string name = "zephlink-report-";
  // Works byte by byte: '/' cannot add a folder to the name, "::1" becomes "__1", and a two-byte
  // UTF-8 letter becomes two underscores.
  for (const char c : host) {
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '.' || c == '-';
    name += kept ? c : '_';
  }
  const std::tm parts = UtcParts(to_ms);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "-%Y%m%dT%H%MZ.html", &parts);
  return name + stamp;
}

}  // namespace zl
