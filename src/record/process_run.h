// The run of this process in the record (series.run): the same number wherever in the process
// it is asked (the chart module holds a copy of the record's code of its own, so it is made
// from what names the process, not drawn at random), and a different one for every other
// process: the boot, the process id and the time the process started.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace zl {

// Never 0 (the run of the series a version 1 record holds) and never negative.
int64_t ProcessRun();

// The run of a process from what names it: the boot's id, its id and when it started.
int64_t RunOf(std::string_view boot_id, int64_t pid, uint64_t start_ticks);

// The start time (field 22, clock ticks after boot) of a /proc/<pid>/stat text; nullopt when
// the text is not one.
std::optional<uint64_t> StartTicksFromStat(std::string_view stat);

}  // namespace zl
