// The words and numbers both forms of the support desk's report say alike: times in UTC and in
// local time, round trips, shares, the verdict sentence, the file's name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "evidence/evidence_report.h"

namespace zl {

// "2026-12-19 20:15:07 UTC" (seconds only where they are not 0 when minutes is false).
std::string ReportUtcText(int64_t ms);
// "2026-12-19 21:15:00 UTC": an event's time (a route change, a burst, a Link Test), always to
// the second, so that the times of a list line up.
std::string EventUtcText(int64_t ms);
// "2026-12-19 21:15 CET (+0100)": the local time there was then, with its zone.
std::string ReportLocalText(int64_t ms);
// "12.3" (milliseconds with a tenth), "-" for none.
std::string MsText(const std::optional<uint32_t>& us);
// "1.2" (percent with a tenth).
std::string PercentText(double percent);
// "30 min", "2 h 5 min", "3 d 4 h": the span's length.
std::string SpanLengthText(int64_t ms);

// "The link to HOST rated average over this span (median 62.0 ms, 1.2 % lost)." or what says
// that nothing answered, or that nothing was recorded; HOST is shown_host, the report's host as
// the form shows outside text.
std::string VerdictSentence(const EvidenceReport& report, const std::string& shown_host);
// "excellent 80.0 %, good 15.0 %, unresponsive 5.0 %": every rating with a share, best first.
std::string RatingShares(const EvidenceReport& report);

// zephlink-report-HOST-20261219T2015Z.html: HOST with every byte but letters, digits, '.' and '-'
// made '_', the time that of the span's end (UTC, to the minute).
std::string EvidenceFileName(const std::string& host, int64_t to_ms);

}  // namespace zl
