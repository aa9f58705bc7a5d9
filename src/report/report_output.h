// What `zephlink --report` prints: the verdict and the support desk's report as terminal text,
// or the same facts as JSON, and the exit status that scripts read.
#pragma once

#include <string>

#include "linktest/link_test_outcome.h"

namespace zl {

inline constexpr int kExitGoodLink = 0;
inline constexpr int kExitPoorLink = 1;
inline constexpr int kExitNotPinged = 3;

// The rating of the server's row: 0 (excellent) .. 7 (no answer, or no row).
int ServerRating(const LinkTestOutcome& outcome);
// 0 for excellent to average, 1 for below average and worse.
int ExitStatusFor(int rating);

// The verdict without the question for the diagnostics, the server's figures under it (average,
// best and worst, loss, replies of probes sent), then the report's body with its line ends as
// the terminal's ("\n"), headed by the mailbox it is meant for. Control characters in any of
// them are shown escaped (PrintableText), so a host name cannot steer the terminal.
std::string ReportText(const LinkTestOutcome& outcome);
std::string ReportJson(const LinkTestOutcome& outcome);

}  // namespace zl
