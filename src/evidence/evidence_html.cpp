/*
 * Builds the page as one growing string, from the head to the closing tag, out of a finished
 * EvidenceReport. Small helpers turn figures into table cells, and the pictures come ready as SVG
 * text whose classes get their colours from the style sheet here. The helpers take markup, so
 * outside text has to pass through E exactly once on its way in. A report with no probes ends
 * after the summary; otherwise the pictures, the hops where there are some, and the events follow.
 */
#include "evidence/evidence_html.h"

#include "evidence/evidence_svg.h"
#include "evidence/evidence_words.h"
#include "evidence/markup_escape.h"
#include "probe/rating_scale.h"

namespace zl {
namespace {

// The svg classes are the ones evidence_svg.cpp writes, so a class renamed there must be renamed
// here. Colours go through variables, which lets the dark theme swap them in one block. The wide
// class scrolls a table or picture sideways on a narrow screen, and the print rules lift that,
// since paper cannot scroll.
constexpr char kStyle[] = R"css(
:root{color-scheme:light dark;--fg:#1b1f24;--bg:#fff;--dim:#5b6570;--line:#d5dbe1;--plot:#f6f8fa;
--lane2:#eef1f4;--median:#0b5cad;--smoke:#9cc3ea;--smoke2:#5d9bd8;--bar:#5d9bd8;--gap:#c9ced4;
--l0:#3a9a4b;--l1:#c9b400;--l2:#e08a00;--l3:#d8521c;--l4:#b3122a;--mark:#b3122a}
@media (prefers-color-scheme:dark){:root{--fg:#e6e9ec;--bg:#16191d;--dim:#a3acb5;--line:#39414a;
--plot:#1f2429;--lane2:#242a30;--median:#7fb8f0;--smoke:#2c4b6b;--smoke2:#3f6f9f;--bar:#4f86bd;
--gap:#3a4047;--l0:#5cc46e;--l1:#e3cf3a;--l2:#f2a33a;--l3:#f0764a;--l4:#ff5c70;--mark:#ff5c70}}
html{background:var(--bg);color:var(--fg)}
body{font:15px/1.45 system-ui,sans-serif;margin:0 auto;max-width:60rem;padding:1rem}
h1{font-size:1.4rem;margin:.2rem 0 .6rem;overflow-wrap:anywhere}
h2{font-size:1.1rem;margin:1.2rem 0 .4rem;border-bottom:1px solid var(--line)}
dl{display:grid;grid-template-columns:max-content 1fr;gap:.1rem 1rem;margin:0}
dt{color:var(--dim)}dd{margin:0;overflow-wrap:anywhere}
.verdict{font-size:1.1rem;font-weight:600}.made,.note{color:var(--dim);font-size:.9rem}
.wide{overflow-x:auto}
table{border-collapse:collapse;font-variant-numeric:tabular-nums;width:100%}
th,td{padding:.15rem .4rem;border-bottom:1px solid var(--line);text-align:right;white-space:nowrap}
th{vertical-align:bottom;white-space:normal}
th:first-child,td:first-child,th.name,td.name{text-align:left}
td.name{white-space:normal;overflow-wrap:anywhere;min-width:7.5rem}.nm{display:inline-block}
tr.begins td{color:var(--mark);font-weight:600}
svg.chart{width:100%;min-width:34rem;height:auto;display:block;margin:.4rem 0}
svg .plot{fill:var(--plot)}svg .lane{fill:var(--plot)}svg .lane2{fill:var(--lane2)}
svg .grid{stroke:var(--line);stroke-width:.5}svg .tick,svg .label{fill:var(--dim);font-size:10px}
svg .smoke{fill:var(--smoke)}svg .smoke2{fill:var(--smoke2)}svg .bar{fill:var(--bar)}
svg .median{fill:none;stroke:var(--median);stroke-width:1.5}
svg .gap{fill:var(--gap);opacity:.6}svg .test,svg .change{stroke:var(--mark);stroke-width:1.5}
svg .loss0{fill:var(--l0)}svg .loss1{fill:var(--l1)}svg .loss2{fill:var(--l2)}
svg .loss3{fill:var(--l3)}svg .loss4{fill:var(--l4)}
@media (max-width:30rem){body{font-size:14px;padding:.5rem}table{font-size:12px}
th{white-space:normal}th,td{padding:.15rem .2rem}}
@media print{:root{color-scheme:light}body{max-width:none;padding:0;font-size:11pt}
section+section{break-before:page}th{white-space:normal}.wide{overflow:visible}tr,svg{break-inside:avoid}}
)css";

std::string E(const std::string& text) { return EscapeMarkup(text); }

// Takes markup, not plain text: the caller escapes first, which is what lets a hop's cell hold
// line breaks and spans.
std::string Cell(const std::string& text, const char* cls = nullptr) {
  return cls ? std::string("<td class=\"") + cls + "\">" + text + "</td>" : "<td>" + text + "</td>";
}

// The seven cells stand in the order of kFigureHeads, so a column is added or moved in both. A
// longest burst of 0 prints as 0, while an unknown one prints as a dash.
std::string FigureCells(const EvidenceFigures& f) {
  return Cell(std::to_string(f.sent)) + Cell(PercentText(f.LossPercent())) +
         Cell(MsText(f.median_us)) + Cell(MsText(f.best_us)) + Cell(MsText(f.worst_us)) +
         Cell(MsText(f.jitter_us)) + Cell(f.longest_burst ? std::to_string(*f.longest_burst) : "-");
}
constexpr char kFigureHeads[] =
    "<th>Sent</th><th>Loss&#160;%</th><th>Median ms</th><th>Best ms</th><th>Worst ms</th>"
    "<th>Jitter ms</th><th>Longest burst</th>";

}  // namespace

std::string WriteEvidenceHtml(const EvidenceReport& r, int64_t made_ms) {
  const std::string host = E(r.host);
  // The policy's default of 'none' would block the style element too, so style-src has to allow
  // inline styles. A script, font or picture linked from elsewhere would not load.
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
      "style-src 'unsafe-inline'; img-src data:; base-uri 'none'; form-action 'none'\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<meta name=\"color-scheme\" content=\"light dark\">\n"
      "<title>Zephlink report: " +
      host + "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n";

  out += "<section id=\"summary\">\n<h1>Zephlink report: " + host + "</h1>\n<dl>\n";
  // Appends to out straight away, so the order of the calls is the order on the page. The value
  // goes in as it stands and must already be escaped.
  const auto field = [&](const char* name, const std::string& value) {
    out += std::string("<dt>") + name + "</dt><dd>" + value + "</dd>\n";
  };
  field("Target", host + (r.target_address.empty() ? "" : " (" + E(r.target_address) + ")"));
  // An empty machine name gets words of its own, while an empty address drops its brackets as
  // well.
  field("Machine", (r.machine.empty() ? std::string("not recorded") : E(r.machine)) +
                       (r.local_address.empty() ? "" : " (" + E(r.local_address) + ")"));
  field("From", ReportUtcText(r.from_ms));
  // to_ms is exclusive, so the plain difference is the length: 10:00 to 12:00 is two hours, with
  // nothing to add.
  field("To", ReportUtcText(r.to_ms) + " (" + SpanLengthText(r.to_ms - r.from_ms) + ")");
  field("Local time", E(ReportLocalText(r.from_ms)) + " to " + E(ReportLocalText(r.to_ms)));
  field("Program", "Zephlink " + E(r.version));
  out += "</dl>\n<p class=\"made\">Made " + ReportUtcText(made_ms) + "</p>\n";
  // The raw r.host goes in because the finished sentence is escaped as a whole; the escaped copy
  // would be escaped twice.
  out += "<p class=\"verdict\">" + E(VerdictSentence(r, r.host)) + "</p>\n";
  // This return writes its own closing tags, since the ones at the end are not reached. An element
  // newly opened around the sections has to be closed in both places.
  if (r.empty()) {
    out +=
        "<p class=\"note\">There are no probes in this span, so there is nothing to draw.</p>\n"
        "</section>\n</body>\n</html>\n";
    return out;
  }
  out += "<p>Time in each rating: " + E(RatingShares(r)) + ".</p>\n";
  out += "<h2>Server</h2>\n<div class=\"wide\"><table><thead><tr><th>Host</th>" +
         std::string(kFigureHeads) + "</tr></thead><tbody><tr>" + Cell(host, "name") +
         FigureCells(r.server) + "</tr></tbody></table></div>\n";
  if (r.server.estimated)
    out += "<p class=\"note\">The median is estimated from the record's summaries.</p>\n";
  out += "</section>\n";

  out +=
      "<section id=\"pictures\">\n<h2>Round trips to the server (UTC)</h2>\n<div class=\"wide\">" +
      TimelineSvg(r.timeline) + "</div>\n";
  if (!r.route.empty())
    out += "<h2>The route, hop by hop (UTC)</h2>\n<div class=\"wide\">" + RouteLanesSvg(r.route) +
           "</div>\n";
  out += "</section>\n";

  // Without hops the section is left out whole, so a printout gets no page with only a heading.
  if (!r.hops.empty()) {
    out +=
        "<section id=\"route\">\n<h2>Every hop</h2>\n<div class=\"wide\"><table><thead><tr>"
        "<th>Hop</th><th class=\"name\">Address</th>" +
        std::string(kFigureHeads) + "<th class=\"name\">Note</th></tr></thead><tbody>\n";
    for (const EvidenceHop& hop : r.hops) {
      std::string addresses;
      for (size_t i = 0; i < hop.addresses.size(); ++i) {
        if (i) addresses += "<br>";
        addresses += E(hop.addresses[i]);
        // names runs parallel to addresses and repeats the address where there is no name, so an
        // equal pair prints once. The size check covers a shorter list of names.
        if (i < hop.names.size() && hop.names[i] != hop.addresses[i])
          addresses += " <span class=\"nm\">(" + E(hop.names[i]) + ")</span>";
      }
      // Where loss begins outranks the rate-limit note if a hop carries both flags.
      const char* note = hop.loss_begins    ? "loss begins here"
                         : hop.rate_limited ? "rate-limited, harmless"
                                            : "";
      out += std::string(hop.loss_begins ? "<tr class=\"begins\">" : "<tr>") +
             Cell(std::to_string(hop.hop)) + Cell(addresses.empty() ? "???" : addresses, "name") +
             FigureCells(hop.figures) + Cell(note, "name") + "</tr>\n";
    }
    out += "</tbody></table></div>\n";
    // Hop numbers start at 1, so 0 stands for nowhere and skips the paragraph.
    if (r.loss_begins_hop)
      out += "<p>Loss begins at hop " + std::to_string(r.loss_begins_hop) +
             (r.loss_begins_address.empty() ? "" : " (" + E(r.loss_begins_address) + ")") +
             ": every hop after it loses as well.</p>\n";
    // One explanation serves every such row, so the loop stops at the first rate-limited hop.
    for (const EvidenceHop& hop : r.hops)
      if (hop.rate_limited) {
        out +=
            "<p class=\"note\">A rate-limited router answers probes sparingly while it "
            "forwards the game's traffic in full; its loss is harmless.</p>\n";
        break;
      }
    out += "</section>\n";
  }

  out += "<section id=\"events\">\n";
  if (!r.route_changes.empty()) {
    out +=
        "<h2>Route changes</h2>\n<div class=\"wide\"><table><thead><tr><th>Time (UTC)</th>"
        "<th>Hop</th><th class=\"name\">From</th><th class=\"name\">To</th></tr></thead><tbody>\n";
    for (const RouteChangeMark& c : r.route_changes)
      out += "<tr>" + Cell(EventUtcText(c.time_ms)) + Cell(std::to_string(c.hop)) +
             Cell(c.old_address.empty() ? "none" : E(c.old_address), "name") +
             Cell(c.new_address.empty() ? "none" : E(c.new_address), "name") + "</tr>\n";
    out += "</tbody></table></div>\n";
  }
  out += "<h2>Longest loss bursts</h2>\n";
  // BuildEvidence has already dropped runs shorter than LossBursts::kBurstLength, so an empty list
  // does not mean that no probe was lost.
  if (r.bursts.empty()) {
    out += "<p>No two probes in a row were lost.</p>\n";
  } else {
    out +=
        "<div class=\"wide\"><table><thead><tr><th>From (UTC)</th><th>To (UTC)</th>"
        "<th>Lost in a row</th></tr></thead><tbody>\n";
    for (const EvidenceBurst& b : r.bursts)
      out += "<tr>" + Cell(EventUtcText(b.from_ms)) + Cell(EventUtcText(b.to_ms)) +
             Cell(std::to_string(b.lost)) + "</tr>\n";
    out += "</tbody></table></div>\n";
  }
  out +=
      "<h2>Hours</h2>\n<div class=\"wide\"><table><thead><tr><th>Hour (UTC)</th><th>Sent</th>"
      "<th>Loss&#160;%</th><th>Median ms</th><th>Worst ms</th></tr></thead><tbody>\n";
  // Rows begin at local hours but print in UTC, so they can fall off the full hour: at an offset
  // of +5:30, the local hour from 14:00 starts at 08:30.
  for (const EvidenceHour& h : r.hours) {
    // An hour with nothing sent counts as 0 percent instead of dividing by zero; 3 lost of 200
    // gives 1.5.
    const double loss = h.sent ? 100.0 * static_cast<double>(h.lost) / h.sent : 0.0;
    out += "<tr>" + Cell(ReportUtcText(h.start_ms)) + Cell(std::to_string(h.sent)) +
           Cell(PercentText(loss)) + Cell(MsText(h.median_us)) + Cell(MsText(h.worst_us)) +
           "</tr>\n";
  }
  out += "</tbody></table></div>\n<h2>Link Tests</h2>\n";
  if (r.link_tests.empty()) {
    out += "<p>No Link Test ran in this span.</p>\n";
  } else {
    out +=
        "<div class=\"wide\"><table><thead><tr><th>Time (UTC)</th><th>Host</th>"
        "<th class=\"name\">Rating</th></tr></thead><tbody>\n";
    for (const LinkTestEntry& t : r.link_tests)
      out += "<tr>" + Cell(EventUtcText(t.time_ms)) + Cell(E(t.host), "name") +
             Cell(E(RatingName(t.rating)), "name") + "</tr>\n";
    out += "</tbody></table></div>\n";
  }
  out += "</section>\n</body>\n</html>\n";
  return out;
}

}  // namespace zl
