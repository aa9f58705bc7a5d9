/*
 * Builds the plain-text report in one string, from top to bottom: title, labelled fields, verdict
 * and rating shares, then the tables and lists that have entries. Prose goes through AddWrapped,
 * which breaks it at spaces; a table row is a name cell followed by figures padded to fixed
 * widths, so that they stand under their headings. Hosts, addresses and names pass through
 * PrintableText before they are measured, so the padding fits what is shown. An empty report ends
 * after its verdict.
 */
#include "evidence/evidence_text.h"

#include <cstdio>

#include "core/printable_text.h"
#include "evidence/evidence_words.h"
#include "probe/rating_scale.h"

namespace zl {
namespace {

// Characters, not bytes: the text is UTF-8.
size_t Width(const std::string& text) {
  size_t n = 0;
  // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx): "é" is C3 A9, of which only
  // C3 counts, so its width is 1.
  for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

std::string PadRight(const std::string& text, size_t width) {
  // Text already as wide as its column comes back whole, never cut; the test also keeps the
  // unsigned width - w from wrapping round to a huge count.
  const size_t w = Width(text);
  return w >= width ? text : text + std::string(width - w, ' ');
}

std::string PadLeft(const std::string& text, size_t width) {
  const size_t w = Width(text);
  return w >= width ? text : std::string(width - w, ' ') + text;
}

// prefix, then the words of text wrapped into lines of at most the text's width, each line after
// the first indented; a word too long for any line stands alone on a line of its own.
void AddWrapped(std::string* out, const std::string& prefix, const std::string& text,
                const std::string& indent) {
  // The prefix counts towards the first line's width. If the first word does not fit beside it,
  // the prefix is written alone and the word starts the next line; with empty text the prefix
  // still gets its line, less its trailing spaces.
  std::string line = prefix;
  bool words = false;  // on line, after its prefix or indent
  const auto end_line = [&] {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    *out += line + "\n";
  };
  // start may equal the size, which yields one last empty word for empty text or a trailing space;
  // after the last word start is size + 1, which ends the loop.
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    start = end + 1;
    // Two spaces in a row give an empty word, which is dropped, so spacing inside text shrinks to
    // single spaces. Only the prefix and the indent keep theirs.
    if (word.empty()) continue;
    const size_t needed = Width(line) + (words ? 1 : 0) + Width(word);
    // Breaks only when something is already on the line; otherwise a word wider than the limit
    // would produce empty lines before it.
    if (needed > kEvidenceTextColumns && (words || Width(line) > 0)) {
      if (words || !line.empty()) end_line();
      // The indent is given up for a word that fits only without it or not at all: with an indent
      // of 12, a word of 70 would end at 82, so it starts at the left edge.
      line = Width(indent) + Width(word) > kEvidenceTextColumns ? "" : indent;
      words = false;
    }
    if (words) line += ' ';
    line += word;
    words = true;
  }
  if (words || !line.empty()) end_line();
}

std::string BurstText(const std::optional<uint64_t>& burst) {
  return burst ? std::to_string(*burst) : "-";
}

// "  Sent  Loss%  Median    Best   Worst  Jitter Burst" after a name column.
std::string FigureColumns(const EvidenceFigures& f) {
  // The widths 6, 7, 8, 8, 8, 8 and 6 are those of the headings in kFigureHeads, 51 in all; change
  // both together. A longer value widens its row instead of losing digits.
  return PadLeft(std::to_string(f.sent), 6) + PadLeft(PercentText(f.LossPercent()), 7) +
         PadLeft(MsText(f.median_us), 8) + PadLeft(MsText(f.best_us), 8) +
         PadLeft(MsText(f.worst_us), 8) + PadLeft(MsText(f.jitter_us), 8) +
         PadLeft(BurstText(f.longest_burst), 6);
}
constexpr char kFigureHeads[] = "  Sent  Loss%  Median    Best   Worst  Jitter Burst";
constexpr size_t kNameColumn = 80 - (sizeof kFigureHeads - 1);  // 29

// A name after its prefix in its column, or on lines of its own (wrapped at its spaces, within
// the text's width where its words allow) when it is too long for it.
std::string NameCell(std::string* out, const std::string& prefix, const std::string& name) {
  // Strictly less, so at least one space parts name and figures: 28 characters fit the column of
  // 29, while 29 go on lines of their own.
  if (Width(prefix) + Width(name) < kNameColumn) return PadRight(prefix + name, kNameColumn);
  AddWrapped(out, prefix, name, std::string(Width(prefix) + 2, ' '));
  // The name is already written above, so a blank cell keeps the figures in their columns.
  return std::string(kNameColumn, ' ');
}

}  // namespace

std::string WriteEvidenceText(const EvidenceReport& r, int64_t made_ms) {
  std::string out;
  const std::string host = PrintableText(r.host);
  AddWrapped(&out, "Zephlink report: ", host, "  ");
  out += std::string(kEvidenceTextColumns < 40 ? kEvidenceTextColumns : 40, '=') + "\n";
  const auto field = [&](const char* name, const std::string& value) {
    // Labels take 12 columns and wrapped values are indented by as many, so a long value continues
    // under its own start.
    AddWrapped(&out, PadRight(name, 12), value, std::string(12, ' '));
  };
  field("Target",
        host + (r.target_address.empty() ? "" : " (" + PrintableText(r.target_address) + ")"));
  field("Machine",
        (r.machine.empty() ? std::string("not recorded") : PrintableText(r.machine)) +
            (r.local_address.empty() ? "" : " (" + PrintableText(r.local_address) + ")"));
  field("From", ReportUtcText(r.from_ms));
  field("To", ReportUtcText(r.to_ms) + " (" + SpanLengthText(r.to_ms - r.from_ms) + ")");
  field("Local time", ReportLocalText(r.from_ms) + " to " + ReportLocalText(r.to_ms));
  field("Made", ReportUtcText(made_ms) + " by Zephlink " + PrintableText(r.version));
  out += "\n";
  AddWrapped(&out, "", VerdictSentence(r, host), "");
  // Nothing was recorded, so the shares and tables below are left out.
  if (r.empty()) return out;
  AddWrapped(&out, "", "Time in each rating: " + RatingShares(r) + ".", "  ");

  // The 6 is the length of "Server", as the 5 below is that of "Route"; each keeps the headings
  // above the figures.
  out += "\nServer" + std::string(kNameColumn - 6, ' ') + kFigureHeads + "\n";
  // Needs its own statement before the row is added, because NameCell may itself append the name's
  // lines to out.
  const std::string server_cell = NameCell(&out, "", host);
  out += server_cell + FigureColumns(r.server) + "\n";
  if (r.server.estimated) out += "(the median is estimated from the record's summaries)\n";

  if (!r.hops.empty()) {
    out += "\nRoute" + std::string(kNameColumn - 5, ' ') + kFigureHeads + "\n";
    for (const EvidenceHop& hop : r.hops) {
      // One character in each case, so the column stays aligned; where a hop has both flags, "!"
      // wins.
      const std::string mark = hop.loss_begins ? "!" : hop.rate_limited ? "~" : " ";
      // Each address with its name, as the HTML has them; the first beside the figures, the
      // others below it.
      const auto named = [&](size_t i) {
        std::string text = PrintableText(hop.addresses[i]);
        // names may be shorter than addresses, hence the bounds check; a name that merely repeats
        // its address is not shown twice.
        if (i < hop.names.size() && !hop.names[i].empty() && hop.names[i] != hop.addresses[i])
          text += " (" + PrintableText(hop.names[i]) + ")";
        return text;
      };
      const std::string first = hop.addresses.empty() ? "???" : named(0);
      // The prefix is 5 wide (number 3, mark 1, space 1), which leaves 23 characters for an
      // address beside its figures.
      const std::string cell =
          NameCell(&out, PadLeft(std::to_string(hop.hop), 3) + mark + " ", first);
      out += cell + FigureColumns(hop.figures) + "\n";
      // Starts at 1, since the first address is in the row above; the 5 spaces put the others
      // directly under it.
      for (size_t i = 1; i < hop.addresses.size(); ++i)
        AddWrapped(&out, "     ", named(i), "       ");
    }
    out += "\n";
    if (r.loss_begins_hop)
      AddWrapped(
          &out, "",
          "! Loss begins at hop " + std::to_string(r.loss_begins_hop) +
              (r.loss_begins_address.empty() ? std::string()
                                             : " (" + PrintableText(r.loss_begins_address) + ")") +
              ": every hop after it loses as well.",
          "  ");
    // The "~" is explained once below the table, however many hops carry it, and not at all when
    // none does.
    bool limited = false;
    for (const EvidenceHop& hop : r.hops) limited |= hop.rate_limited;
    if (limited)
      AddWrapped(&out, "",
                 "~ Rate-limited: this router answers probes sparingly while it forwards the "
                 "game's traffic in full; its loss is harmless.",
                 "  ");
  }

  if (!r.route_changes.empty()) {
    out += "\nRoute changes (UTC)\n";
    for (const RouteChangeMark& c : r.route_changes)
      AddWrapped(&out, "  ",
                 EventUtcText(c.time_ms) + "  hop " + std::to_string(c.hop) + ": " +
                     (c.old_address.empty() ? std::string("none") : PrintableText(c.old_address)) +
                     " -> " +
                     (c.new_address.empty() ? std::string("none") : PrintableText(c.new_address)),
                 "    ");
  }
  if (!r.bursts.empty()) {
    out += "\nLongest loss bursts (UTC)\n";
    // substr(11) drops the date and its space from the end time: "2026-12-19 20:15:07 UTC" becomes
    // "20:15:07 UTC".
    for (const EvidenceBurst& b : r.bursts)
      out += "  " + EventUtcText(b.from_ms) + " to " + EventUtcText(b.to_ms).substr(11) + "  " +
             std::to_string(b.lost) + " lost in a row\n";
  }
  if (!r.hours.empty()) {
    out += "\nHour (UTC)             Sent  Loss%  Median   Worst\n";
    for (const EvidenceHour& h : r.hours) {
      // An hour without probes shows 0.0 instead of dividing by zero; 3 lost of 120 give 2.5.
      const double loss = h.sent ? 100.0 * static_cast<double>(h.lost) / h.sent : 0.0;
      // The first 16 characters are the date, hour and minute; " UTC" is cut because the heading
      // says it.
      out += "  " + PadRight(ReportUtcText(h.start_ms).substr(0, 16), 18) +
             PadLeft(std::to_string(h.sent), 8) + PadLeft(PercentText(loss), 7) +
             PadLeft(MsText(h.median_us), 8) + PadLeft(MsText(h.worst_us), 8) + "\n";
    }
  }
  if (!r.link_tests.empty()) {
    out += "\nLink Tests (UTC)\n";
    for (const LinkTestEntry& t : r.link_tests)
      AddWrapped(
          &out, "  ",
          EventUtcText(t.time_ms) + "  " + RatingName(t.rating) + "  " + PrintableText(t.host),
          "    ");
  }
  return out;
}

}  // namespace zl
