/*
 * Draws the report's two pictures as SVG text: the server's round trips with a row of loss
 * beneath, and one lane for each hop of the route. Both map time to x through TimeAxis and share
 * the side margins, so a moment stands at the same x in each when their spans agree. SVG paints in
 * document order, so the order of the appends decides what covers what. Colours come from classes
 * in the page's style sheet, except the route view's own, which are written into the element.
 */
#include "evidence/evidence_svg.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "evidence/markup_escape.h"
#include "evidence/route_marks.h"

namespace zl {
namespace {

// Units of the viewBox, not pixels, as the page scales the picture to its width. The left margin
// holds the axis figures; the plot is 720 - 48 - 20 = 652 wide.
constexpr double kWidth = 720, kLeft = 48, kRight = 20;
constexpr double kPlot = kWidth - kLeft - kRight;

std::string Num(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", v);
  return text;
}

// The switch has no default, so a compiler that checks enums can report a class left out; the
// return after it covers a value outside the enum.
const char* LossClassName(LossClass c) {
  switch (c) {
    case LossClass::kNone:
      return "loss0";
    case LossClass::kUnder2:
      return "loss1";
    case LossClass::kUnder5:
      return "loss2";
    case LossClass::kUnder10:
      return "loss3";
    case LossClass::kMore:
      return "loss4";
  }
  return "loss4";
}

struct TimeAxis {
  int64_t from_ms, to_ms;
  // Times outside the span land on the plot's edge instead of in the margins, and a divisor of at
  // least 1 keeps an empty span from dividing by zero. The middle of a span falls at 48 + 326 =
  // 374.
  double X(int64_t ms) const {
    const double span = static_cast<double>(std::max<int64_t>(1, to_ms - from_ms));
    return kLeft + kPlot * static_cast<double>(std::clamp(ms, from_ms, to_ms) - from_ms) / span;
  }
};

// Up to six ticks at round UTC times, labelled HH:MM (with the date where the span is over a day).
std::string TimeTicks(const TimeAxis& axis, double top, double bottom) {
  static constexpr int64_t kSteps[] = {60'000,     300'000,     600'000,    900'000,    1'800'000,
                                       3'600'000,  7'200'000,   10'800'000, 21'600'000, 43'200'000,
                                       86'400'000, 172'800'000, 604'800'000};
  const int64_t span = axis.to_ms - axis.from_ms;
  int64_t step = kSteps[std::size(kSteps) - 1];
  // Takes the finest step that fits at most six whole times into the span: six hours get one-hour
  // steps, seven hours get two-hour steps. A span too long for all of them keeps the widest, a
  // week.
  for (const int64_t s : kSteps)
    if (span / s <= 6) {
      step = s;
      break;
    }
  std::string out;
  // Rounds the start up to a multiple of the step since the epoch: with one-hour steps, a span
  // from 10:20 has its first tick at 11:00.
  for (int64_t t = (axis.from_ms + step - 1) / step * step; t <= axis.to_ms; t += step) {
    const double x = axis.X(t);
    const time_t seconds = static_cast<time_t>(t / 1000);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char label[24];
    std::strftime(label, sizeof label, span > 86'400'000 ? "%d %H:%M" : "%H:%M", &parts);
    out += "<line class=\"grid\" x1=\"" + Num(x) + "\" y1=\"" + Num(top) + "\" x2=\"" + Num(x) +
           "\" y2=\"" + Num(bottom) + "\"/>";
    out += "<text class=\"tick\" x=\"" + Num(x) + "\" y=\"" + Num(bottom + 14) +
           "\" text-anchor=\"middle\">" + label + "</text>";
  }
  return out;
}

// The least width of 0.5 keeps a very short gap visible, and SVG allows no negative height.
// FilledRect relies on the text ending in the two characters that close the tag.
std::string Rect(const char* cls, double x, double y, double w, double h) {
  return std::string("<rect class=\"") + cls + "\" x=\"" + Num(x) + "\" y=\"" + Num(y) +
         "\" width=\"" + Num(std::max(w, 0.5)) + "\" height=\"" + Num(std::max(h, 0.0)) + "\"/>";
}

// A mark in one of the route view's own colours (route_marks.h): the report's lanes show what
// the window's show, in the same colours.
std::string Rgb(uint32_t rgb) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06X", static_cast<unsigned>(rgb & 0xFFFFFF));
  return text;
}

std::string FilledRect(const char* cls, uint32_t rgb, double x, double y, double w, double h) {
  std::string out = Rect(cls, x, y, w, h);
  // A style rule for the class would override this attribute, so the class passed in must have no
  // fill in the style sheet.
  out.insert(out.size() - 2, " fill=\"" + Rgb(rgb) + "\"");
  return out;
}

}  // namespace

std::string TimelineSvg(const RecordChart& chart) {
  if (chart.empty()) return "";
  // Room above the plot for the axis's unit, clear of its top figure.
  constexpr double kTop = 24, kHeight = 200, kLossRow = 10;
  constexpr double kBottom = kTop + kHeight;
  const TimeAxis axis{chart.from_ms, chart.to_ms};
  // Scaled to the highest p90 and not to the worst reply, so one outlier does not flatten the
  // rest.
  uint32_t top_us = 1000;
  for (const IntervalSummary& s : chart.intervals)
    if (s.p90_us) top_us = std::max(top_us, *s.p90_us);
  // A round top: 1, 2, 5 times a power of ten milliseconds.
  double top_ms = 1;
  double scale = 1;
  // Climbs until the top clears the highest p90 by a tenth: 43 ms needs 47.3 and stops at 50,
  // while 48 ms needs 52.8 and goes on to 100.
  for (int decade = 0; decade < 12 && top_ms * 1000 < top_us * 1.1; ++decade) {
    for (const double m : {1.0, 2.0, 5.0, 10.0})
      if (top_ms * 1000 < top_us * 1.1) top_ms = m * scale;
    scale *= 10;
  }
  // SVG's y grows downwards, so values are taken off kBottom: 25 ms under a top of 50 stands at
  // 224 - 100 = 124.
  const auto y = [&](uint32_t us) {
    return kBottom - kHeight * std::min(1.0, us / 1000.0 / top_ms);
  };
  const double cell = kPlot * static_cast<double>(chart.interval_ms) /
                      static_cast<double>(std::max<int64_t>(1, chart.to_ms - chart.from_ms));
  std::string out =
      "<svg class=\"chart\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + Num(kWidth) +
      " " + Num(kBottom + kLossRow + 24) +
      "\" role=\"img\" aria-label=\"The server's round trips and loss over the span\">";
  out += Rect("plot", kLeft, kTop, kPlot, kHeight);
  for (int i = 0; i <= 4; ++i) {
    const double v = top_ms * i / 4;
    const double yy = kBottom - kHeight * i / 4;
    out += "<line class=\"grid\" x1=\"" + Num(kLeft) + "\" y1=\"" + Num(yy) + "\" x2=\"" +
           Num(kLeft + kPlot) + "\" y2=\"" + Num(yy) + "\"/>";
    out += "<text class=\"tick\" x=\"" + Num(kLeft - 4) + "\" y=\"" + Num(yy + 4) +
           "\" text-anchor=\"end\">" + Num(v) + "</text>";
  }
  out += "<text class=\"tick\" x=\"" + Num(kLeft - 4) + "\" y=\"" + Num(kTop - 10) +
         "\" text-anchor=\"end\">ms</text>";
  for (const TimeSpan& gap : chart.stops)
    out += Rect("gap", axis.X(gap.from_ms), kTop, axis.X(gap.to_ms) - axis.X(gap.from_ms), kHeight);
  for (const IntervalSummary& s : chart.intervals) {
    const double x = axis.X(s.start_ms);
    // The wide band is painted first and the p25 to p75 band over it; a missing percentile drops
    // only its own band.
    if (s.p10_us && s.p90_us)
      out += Rect("smoke", x, y(*s.p90_us), cell, y(*s.p10_us) - y(*s.p90_us));
    if (s.p25_us && s.p75_us)
      out += Rect("smoke2", x, y(*s.p75_us), cell, y(*s.p25_us) - y(*s.p75_us));
    // Drawn for an interval without loss as well, which tells it from a stretch with no interval
    // at all.
    out += Rect(LossClassName(LossClassOf(s.lost, s.count)), x, kBottom + 2, cell, kLossRow - 2);
  }
  // The median's line, broken where an interval of the run has no reply to take it from.
  const auto end_line = [&](std::string* points) {
    // Emptying the buffer makes the next point open a new line, so the hole is not bridged.
    if (!points->empty()) out += "<polyline class=\"median\" points=\"" + *points + "\"/>";
    points->clear();
  };
  for (const RecordChart::Run& run : chart.runs) {
    std::string points;
    // run.last is inclusive, hence the second check against the number of intervals.
    for (size_t i = run.first; i <= run.last && i < chart.intervals.size(); ++i) {
      const IntervalSummary& s = chart.intervals[i];
      if (!s.p50_us) {
        end_line(&points);
        continue;
      }
      points += Num(axis.X(s.start_ms) + cell / 2) + "," + Num(y(*s.p50_us)) + " ";
    }
    end_line(&points);
  }
  for (const LinkTestEntry& t : chart.link_tests) {
    const double x = axis.X(t.time_ms);
    out += "<line class=\"test\" x1=\"" + Num(x) + "\" y1=\"" + Num(kTop) + "\" x2=\"" + Num(x) +
           "\" y2=\"" + Num(kBottom) + "\"/>";
  }
  out += TimeTicks(axis, kTop, kBottom + kLossRow);
  out += "</svg>";
  return out;
}

std::string RouteLanesSvg(const RouteChart& chart) {
  if (chart.empty()) return "";
  constexpr double kLane = 26, kTop = 4;
  const double bottom = kTop + kLane * static_cast<double>(chart.lanes.size());
  const TimeAxis axis{chart.from_ms, chart.to_ms};
  const double cell = kPlot * static_cast<double>(chart.interval_ms) /
                      static_cast<double>(std::max<int64_t>(1, chart.to_ms - chart.from_ms));
  const RouteChartMarks marks = MarkRouteChart(chart);
  std::string out = "<svg class=\"chart\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " +
                    Num(kWidth) + " " + Num(bottom + 20) +
                    "\" role=\"img\" aria-label=\"Each hop's round trips and loss over the span\">";
  for (size_t l = 0; l < chart.lanes.size(); ++l) {
    const RouteLane& lane = chart.lanes[l];
    const double top = kTop + kLane * static_cast<double>(l);
    out += Rect(l % 2 ? "lane2" : "lane", kLeft, top, kPlot, kLane);
    out += "<text class=\"tick\" x=\"" + Num(kLeft - 4) + "\" y=\"" + Num(top + kLane / 2 + 4) +
           "\" text-anchor=\"end\">" + std::to_string(lane.hop) + "</text>";
    // Each lane has its own scale, at least 1 ms, so bar heights compare within a lane but not
    // between lanes.
    uint32_t top_us = 1000;
    const std::vector<RouteMarks>& marked = marks.intervals;
    for (const RouteCell& c : lane.cells)
      if (c.summary.p90_us) top_us = std::max(top_us, *c.summary.p90_us);
    for (size_t i = 0; i < lane.cells.size(); ++i) {
      const IntervalSummary& s = lane.cells[i].summary;
      if (s.count == 0) continue;
      const double x = axis.X(chart.IntervalStart(static_cast<int>(i)));
      const double h = kLane - 8;
      // An interval beyond the marks gets no slow greying and no frame.
      const RouteMarks* at = i < marked.size() ? &marked[i] : nullptr;
      // A hop's own delay or loss, which goes no further than itself, greyed as the window greys
      // it; where loss begins, its mark framed.
      const bool slow = at && at->delay[l] == HopVerdict::kSlowAnswers;
      const bool alone = LossGreyed(marks, i, l);
      if (s.p50_us) {
        // With h at 18, a median of 10 ms under a top of 40 is 4.5 high. Bars stand on top + 20,
        // just clear of the loss strip from top + 21 to top + 25.
        const double bar = h * std::min(1.0, static_cast<double>(*s.p50_us) / top_us);
        out += slow ? FilledRect("own", kRouteGreyedRgb, x, top + 2 + h - bar, cell, bar)
                    : Rect("bar", x, top + 2 + h - bar, cell, bar);
      }
      if (s.lost)
        out += alone
                   ? FilledRect("own", kRouteGreyedRgb, x, top + kLane - 5, cell, 4)
                   : Rect(LossClassName(LossClassOf(s.lost, s.count)), x, top + kLane - 5, cell, 4);
      // The frame runs from top + 20 to top + 26, one unit above and below the strip it surrounds.
      if (at && at->loss_begins_hop == lane.hop)
        out += "<rect class=\"begins\" x=\"" + Num(x) + "\" y=\"" + Num(top + kLane - 6) +
               "\" width=\"" + Num(std::max(cell, 0.5)) +
               "\" height=\"6\" fill=\"none\" stroke=\"" + Rgb(kRouteBeginsRgb) + "\"/>";
    }
    if (!lane.addresses.empty())
      out += "<text class=\"label\" x=\"" + Num(kLeft + 4) + "\" y=\"" + Num(top + 11) + "\">" +
             EscapeMarkup(lane.addresses[0]) + "</text>";
  }
  // Gaps come after the lanes, whose filled backgrounds would otherwise hide them.
  for (const TimeSpan& gap : chart.gaps)
    out += Rect("gap", axis.X(gap.from_ms), kTop, axis.X(gap.to_ms) - axis.X(gap.from_ms),
                bottom - kTop);
  for (const RouteChangeMark& c : chart.changes) {
    const double x = axis.X(c.time_ms);
    // The lane is found from the hop number, which needs the lanes to run from hop 1 without a
    // break: hop 3 starts at 4 + 26 * 2 = 56.
    const double top = kTop + kLane * (c.hop - 1);
    out += "<line class=\"change\" x1=\"" + Num(x) + "\" y1=\"" + Num(top) + "\" x2=\"" + Num(x) +
           "\" y2=\"" + Num(top + kLane) + "\"/>";
  }
  out += TimeTicks(axis, kTop, bottom);
  out += "</svg>";
  return out;
}

}  // namespace zl
