/*
 * Turns what the route watch measured into text: a table of the whole route, a line per round, or
 * a line per minute. The table first sizes its address and name columns over all hops, then builds
 * each row from padded cells and cuts it to the terminal's width. The two line forms are not cut.
 * Host names pass through PrintableText before they are measured or printed, so that column widths
 * match what is shown.
 */
#include "report/watch_table.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "core/printable_text.h"
#include "platform/resolver.h"
#include "platform/utf8_text.h"
#include "watch/watch_status.h"

namespace zl {
namespace {

// A width of 0 means no limit. The newline is added after the cut, so every row keeps one:
// RunWatch counts them to know how far to move the cursor up before it redraws.
std::string Cut(const std::string& line, size_t width) {
  if (width == 0) return line + "\n";
  return std::string(Utf8Prefix(line, width)) + "\n";
}

// Counts characters, not bytes, so a name with accents still lines up. Text that is already too
// long is returned whole and pushes the later cells to the right.
std::string Pad(const std::string& text, size_t columns) {
  const size_t have = Utf8Characters(text);
  return have >= columns ? text : text + std::string(columns - have, ' ');
}

std::string PadLeft(const std::string& text, size_t columns) {
  const size_t have = Utf8Characters(text);
  return have >= columns ? text : std::string(columns - have, ' ') + text;
}

std::string Percent(double value) {
  char text[16];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

// Milliseconds are dropped, not rounded: 1999 gives 1970-01-01 00:00:01Z.
std::string UtcText(int64_t utc_ms) {
  const time_t seconds = static_cast<time_t>(utc_ms / 1000);
  tm parts{};
  gmtime_r(&seconds, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%SZ", &parts);
  return text;
}

// Five cells of 8 columns, in the order of the table's heading. Jitter needs two answers to
// compare, so after a single one it is still a dash.
std::string Figures(const RttFigures& rtt) {
  const bool any = rtt.answered != 0;
  return PadLeft(MsText(rtt.last_us, any), 8) + PadLeft(MsText(rtt.median_us, any), 8) +
         PadLeft(MsText(rtt.best_us, any), 8) + PadLeft(MsText(rtt.worst_us, any), 8) +
         PadLeft(MsText(rtt.jitter_us, any && rtt.answered > 1), 8);
}

constexpr size_t kMostNameColumns = 30;
// Hop, the blanks, loss and sent, and the five figures.
constexpr size_t kFixedColumns = 3 + 2 + 2 + 14 + 5 * 8;

}  // namespace

// 12345 µs gives "12.3". Without an answer it gives a dash, so that a missing figure is not read
// as a round trip of 0.0 ms.
std::string MsText(uint32_t us, bool any) {
  if (!any) return "-";
  char text[24];
  std::snprintf(text, sizeof text, "%.1f", us / 1000.0);
  return text;
}

std::string WatchTableText(const RouteSnapshot& snapshot, size_t width) {
  // The address column as wide as the longest address; the names get what is left of the
  // width, up to kMostNameColumns, so that the figures stay on a narrow terminal.
  size_t address_columns = Utf8Characters("(no answer)");
  // The width of the heading "Name", the least the column needs.
  size_t longest_name = 4;
  for (const HopFigures& hop : snapshot.hops) {
    for (const HopAddress& a : hop.addresses) {
      address_columns = std::max(address_columns, AddressText(a.address).size());
      longest_name = std::max(longest_name, Utf8Characters(PrintableText(a.name)));
    }
  }
  size_t name_columns = std::min(longest_name, kMostNameColumns);
  if (width != 0) {
    // With width 80 and addresses of 11 columns, 80 - 61 - 11 leaves 8 for names; at 72 or less
    // the names vanish. The comparison comes first because the unsigned subtraction would wrap
    // round.
    const size_t room =
        width > kFixedColumns + address_columns ? width - kFixedColumns - address_columns : 0;
    name_columns = std::min(name_columns, room);
  }
  auto name_cell = [&](const std::string& text) {
    return name_columns == 0 ? std::string{}
                             : Pad(std::string(Utf8Prefix(text, name_columns)), name_columns);
  };
  std::string out;
  out += Cut(
      "Watching " + PrintableText(snapshot.host) +
          (snapshot.destination.is_unspecified() ? std::string{}
                                                 : " (" + AddressText(snapshot.destination) + ")") +
          " since " + UtcText(snapshot.started_ms) + ", " + std::to_string(snapshot.rounds) +
          " rounds",
      width);
  out +=
      Cut(PadLeft("Hop", 3) + "  " + Pad("Address", address_columns) + "  " + name_cell("Name") +
              PadLeft("Loss%", 7) + PadLeft("Sent", 7) + PadLeft("Last", 8) + PadLeft("Median", 8) +
              PadLeft("Best", 8) + PadLeft("Worst", 8) + PadLeft("Jitter", 8),
          width);
  for (const HopFigures& hop : snapshot.hops) {
    const std::string hop_cells = PadLeft(std::to_string(hop.hop), 3) + "  ";
    const std::string loss_cells = PadLeft(Percent(hop.since_start.loss_percent()), 7) +
                                   PadLeft(std::to_string(hop.since_start.sent), 7);
    // A silent hop keeps its row, with its loss, so the hop numbers run on without a gap.
    if (hop.addresses.empty()) {
      out += Cut(hop_cells + Pad("(no answer)", address_columns) + "  " + name_cell("") +
                     loss_cells + Figures(hop.rtt),
                 width);
      continue;
    }
    // One line per answering address: a load-balanced hop's paths kept apart. The hop's own
    // loss goes on its first line.
    for (size_t i = 0; i < hop.addresses.size(); ++i) {
      const HopAddress& a = hop.addresses[i];
      // The 5 and 14 blanks match the widths of hop_cells and loss_cells, which keeps the further
      // addresses of a hop under the right headings.
      out += Cut((i == 0 ? hop_cells : std::string(5, ' ')) +
                     Pad(AddressText(a.address), address_columns) + "  " +
                     name_cell(PrintableText(a.name)) +
                     (i == 0 ? loss_cells : std::string(14, ' ')) + Figures(a.rtt),
                 width);
    }
  }
  std::string state = WatchStatusText(snapshot.status);
  // Hop 0 stands for no such hop, and then nothing is added.
  if (snapshot.loss_begins_hop != 0)
    state += "; loss begins at hop " + std::to_string(snapshot.loss_begins_hop);
  if (snapshot.delay_begins_hop != 0)
    state += "; delay begins at hop " + std::to_string(snapshot.delay_begins_hop);
  out += Cut(state, width);
  return out;
}

// A probe without a round trip shows a star in place of address and time: hop 2 unanswered adds "
// 2 *".
std::string WatchRoundLine(const RouteRound& round) {
  std::string line = UtcText(round.sent_ms) + " round " + std::to_string(round.number) + ":";
  for (const HopProbe& probe : round.probes) {
    line += "  " + std::to_string(probe.hop) + " ";
    if (probe.rtt_us) {
      line += AddressText(probe.address) + " " + MsText(*probe.rtt_us, true);
    } else {
      line += "*";
    }
  }
  return line + "\n";
}

// Loss, median and jitter here cover the last minute at the route's final hop, while the table's
// loss counts from the start. That hop is called the server only when the snapshot says it was
// reached; with no hops yet, these figures are left out.
std::string WatchMinuteLine(const RouteSnapshot& snapshot, int64_t utc_ms) {
  std::string line = UtcText(utc_ms) + " " + PrintableText(snapshot.host) + ": " +
                     std::to_string(snapshot.route_length) + " hops";
  if (!snapshot.hops.empty()) {
    const HopFigures& last = snapshot.hops.back();
    line += ", " + std::string(snapshot.reached ? "server" : "last hop") + " loss " +
            Percent(last.last_minute.loss_percent()) + "% of " +
            std::to_string(last.last_minute.sent) + ", median " +
            MsText(last.rtt_last_minute.median_us, last.rtt_last_minute.answered != 0) +
            " ms, jitter " +
            MsText(last.rtt_last_minute.jitter_us, last.rtt_last_minute.answered > 1) + " ms";
  }
  if (snapshot.loss_begins_hop != 0)
    line += "; loss begins at hop " + std::to_string(snapshot.loss_begins_hop);
  if (snapshot.delay_begins_hop != 0)
    line += "; delay begins at hop " + std::to_string(snapshot.delay_begins_hop);
  return line + "; " + WatchStatusText(snapshot.status) + "\n";
}

}  // namespace zl
