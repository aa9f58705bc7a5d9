// What `zephlink --report` prints: the verdict and the support desk's report as terminal text,
// or the same facts as JSON, and the exit status that scripts read.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/memory_result_list.h"

namespace zl {

inline constexpr int kExitGoodLink = 0;
inline constexpr int kExitPoorLink = 1;
inline constexpr int kExitNotPinged = 3;

// What a finished Link Test showed.
struct ReportFacts {
  std::string verdict_box;            // the verdict box's text, question included
  bool asked = false;                 // the box asked whether to run the diagnostics
  std::vector<ListRow> server;        // the list when the server's polling stopped
  std::vector<ListRow> hops;          // the list when the hops' polling stopped
  std::optional<std::string> report;  // the report, when the diagnostics ran
};

// The rating of the server's row: its image, 0 (excellent) .. 7 (no answer).
int ServerRating(const ReportFacts& facts);
// 0 for excellent to average, 1 for below average and worse.
int ExitStatusFor(int rating);

// The verdict without the question for the diagnostics, the server's figures under it (average,
// best and worst, loss, replies of probes sent), then the report's body with its line ends as
// the terminal's ("\n"), headed by the mailbox it is meant for. Control characters in any of
// them are shown escaped (PrintableText), so a host name cannot steer the terminal.
std::string ReportText(const ReportFacts& facts);
std::string ReportJson(const ReportFacts& facts);

}  // namespace zl
