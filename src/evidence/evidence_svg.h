// The report's pictures as SVG, drawn from the same chart models as the Latency History window's
// charts (RecordChart for the server's timeline, RouteChart for the route's lanes), with no
// display: the server's median, its smoke (the spread of the round trips), loss marks coloured
// by the share lost and the gaps where nothing ran; a lane per hop. Colours come from the page's
// style sheet (classes), so the pictures follow its light and dark themes.
#pragma once

#include <string>

#include "record/record_chart.h"
#include "record/route_chart.h"

namespace zl {

// An <svg> element; empty when the chart holds no probe.
std::string TimelineSvg(const RecordChart& chart);
std::string RouteLanesSvg(const RouteChart& chart);

}  // namespace zl
