// The words the Route view gives a hop of a recorded route: its addresses and names, its label's
// lines at the lane's left, its jitter, loss bursts and verdicts, as the table, the lanes and the
// hover texts all show them.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "history/ui/route_marks.h"
#include "record/route_chart.h"

namespace zl {

// A cell's mean jitter and its loss bursts ("-" where the record did not keep them).
QString JitterText(const RouteCell& cell);
QString BurstsText(const RouteCell& cell);
// Every address the hop answered from ("no answer" for none), and its names that are not an
// address, each once.
QString AddressesText(const RouteLane& lane);
QString NamesText(const RouteLane& lane);
// The label at a lane's left, a line each: the hop and its first address, its other addresses
// below it, then its names (those that are not an address).
QStringList LabelLines(const RouteLane& lane);
// A round trip in milliseconds, "-" for none.
QString OptionalMs(const std::optional<uint32_t>& us);
// A hop's verdicts as the hover text and the table name them; empty for none.
QString VerdictText(HopVerdict loss, HopVerdict delay);

}  // namespace zl
