// Which of the record's series a name asked for finds, under which name the Host list offers a
// series, and which series were recorded side by side by different processes. Plain functions
// of the series' keys, so the reader and its tests share them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "record/record_types.h"

namespace zl {

// Names compared as people type them: ASCII letters in either case are the same; every other
// byte only itself.
bool SameRecordName(std::string_view a, std::string_view b);

// The label of a game server's entry ("Iron Coast" of "Iron Coast (ironcoast.morvane.example)"):
// the text before its first "(", without the blanks before it; empty when there is none.
std::string_view EntryLabel(std::string_view entry);

// Whether each series is the row of the host its list was probed for: a ping's row, or a
// trace's hop at an address where a ping's row of the same entry and host answered.
std::vector<bool> DestinationSeries(const std::vector<SeriesKey>& series);

// The series that name finds, in their order: those whose list name or address it is, and the
// destination rows (above) of the entry chosen (its text or its label) or of the host typed.
std::vector<size_t> MatchingSeries(const std::vector<SeriesKey>& series, std::string_view name);

// The name the Host list shows for each series: the entry chosen for a destination row, else
// its list name (its address when it has none).
std::vector<std::string> HostListNames(const std::vector<SeriesKey>& series);

// One process's part of a host's record: its run and when its probes of the host began and
// ended.
struct RunExtent {
  int64_t run = 0;
  int64_t first_ms = 0;
  int64_t last_ms = 0;
};

// The lane of each run: runs that recorded one after another share lane 0; a run that recorded
// while the runs of the lanes below it were still recording takes the next lane. The same run
// always gets the same lane; lanes are numbered in the order their first probes came.
std::vector<int> AssignLanes(const std::vector<RunExtent>& runs);

// How the views name a lane: "recorder 1" for lane 0, "recorder 2" for lane 1, and so on.
std::string RecorderName(int lane);

}  // namespace zl
