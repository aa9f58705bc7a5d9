// What `zephlink --record HOST` prints of a range of the record: JSON, or text for people (and
// CSV, from record/record_csv.h). Times are UTC; round trips are milliseconds with their
// microseconds (12.345).
#pragma once

#include <cstdint>
#include <string>

#include "record/record_csv.h"
#include "record/record_reader.h"

namespace zl {

// An object: host, from, to, and the arrays samples, summaries, gaps, link_tests.
std::string RecordJson(const std::string& host, const RecordRange& range);
// The probes, the summaries, the gaps and the Link Tests as columns; outside text escaped so
// that it cannot steer the terminal.
std::string RecordText(const std::string& host, const RecordRange& range);

}  // namespace zl
