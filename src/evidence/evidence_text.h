// The support desk's report as plain text for a ticket form or a mail body: aligned columns in
// lines of at most 80 characters (a name longer than its column on a line of its own), times in
// UTC, outside text shown so that it cannot steer a terminal.
#pragma once

#include <cstdint>
#include <string>

#include "evidence/evidence_report.h"

namespace zl {

inline constexpr size_t kEvidenceTextColumns = 80;

// made_ms: when the report was made (its "Made" line, the one line two reports of the same span
// differ in).
std::string WriteEvidenceText(const EvidenceReport& report, int64_t made_ms);

}  // namespace zl
