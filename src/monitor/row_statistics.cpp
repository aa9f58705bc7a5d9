/*
 * Turns a row's displayed cells into figures and back, so that the text itself stores the state
 * between polls. FromCells parses the cells, CountProbe and AddReply update the figures, and the
 * text methods write them in the form FromCells reads again. The round-trip sum has no text here
 * and comes in as the item data.
 */
#include "monitor/row_statistics.h"

#include <algorithm>
#include <cstdio>

namespace zl {
namespace {

// The decimal number at the start of text (blanks skipped, optional sign), as the C run-time's
// atoi reads it, kept in 32 bits.
uint32_t LeadingNumber(const std::string& text, size_t from) {
  size_t i = from;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  uint32_t value = 0;
  // Stops at the first other character, so "12ms" gives 12.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = value * 10 + static_cast<uint32_t>(text[i] - '0');
  return negative ? 0u - value : value;
}

std::string Format(const char* format, unsigned a, unsigned b) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, a, b);
  return buf;
}

}  // namespace

// "3 / 4" gives 3 replies of 4 probes. Without a slash the defaults stay, and best_ms at its
// maximum lets the first reply replace it.
RowStatistics RowStatistics::FromCells(const std::string& packets, const std::string& best_worst,
                                       uint32_t item_data) {
  RowStatistics s;
  if (size_t slash = packets.find('/'); slash != std::string::npos) {
    s.replies = LeadingNumber(packets.substr(0, slash), 0);
    s.probes_sent = LeadingNumber(packets, slash + 1);
  }
  if (size_t slash = best_worst.find('/'); slash != std::string::npos) {
    s.best_ms = LeadingNumber(best_worst.substr(0, slash), 0);
    s.worst_ms = LeadingNumber(best_worst, slash + 1);
  }
  s.rtt_sum_ms = item_data;
  return s;
}

void RowStatistics::CountProbe() {
  if (++probes_sent == kProbeCountRestart) {
    // The probe just counted opens the new run, hence 1 and not 0. Best and worst carry on across
    // the restart.
    probes_sent = 1;
    replies = 0;
    rtt_sum_ms = 0;
  }
}

void RowStatistics::AddReply(uint32_t rtt) {
  ++replies;
  rtt_sum_ms += rtt;
  best_ms = std::min(best_ms, rtt);
  worst_ms = std::max(worst_ms, rtt);
}

int RowStatistics::LossPercent() const {
  double loss = (1.0 - static_cast<double>(replies) / static_cast<double>(probes_sent)) * 100.0;
  // The cast cuts the fraction off: 2 replies of 3 probes give 33.
  return static_cast<int>(loss);
}

uint32_t RowStatistics::AverageMs() const { return replies ? rtt_sum_ms / replies : 0; }

uint32_t RowStatistics::PollScore() const {
  if (rtt_sum_ms == 0 || replies == 0) return 0;
  // The loss fraction is held in single precision: 99 of 100 gives 9, not 10.
  float fraction = static_cast<float>(1.0 - static_cast<double>(replies) / probes_sent);
  // Loss in thousandths plus the average: 3 replies of 4 with a sum of 60 score 250 + 20 = 270.
  return static_cast<uint32_t>(static_cast<double>(fraction) * 1000.0) + rtt_sum_ms / replies;
}

std::string RowStatistics::PacketsText() const { return Format("%u / %u", replies, probes_sent); }
std::string RowStatistics::BestWorstText() const {
  return Format("%ums / %ums", best_ms, worst_ms);
}
std::string RowStatistics::LossText() const {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d%%", LossPercent());
  return buf;
}

}  // namespace zl
