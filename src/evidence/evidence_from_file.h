// The support desk's report of a span, read from the record file at a path beside the program's
// own writer (the Latency History window's way of reading the record): the report, or why there
// is none.
#pragma once

#include <optional>
#include <string>

#include "evidence/evidence_report.h"

namespace zl {

struct EvidenceAnswer {
  std::optional<EvidenceReport> report;
  bool missing = false;  // there is no record yet
  std::string error;     // why the record could not be read, in SQLite's words
};

EvidenceAnswer GatherEvidenceAt(const std::string& record_path, const EvidenceRequest& request);

}  // namespace zl
