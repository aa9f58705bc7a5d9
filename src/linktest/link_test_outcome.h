// What a Link Test came to, as one value: how it ended, the verdict, the server's and every
// hop's figures as the polling engine counted them, and the report for the support desk. The
// window, the terminal's text and JSON, and the mail all read the test from this value; none of
// them reads the result list's cells or the status line to learn how the test went.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "linktest/link_report.h"
#include "probe/probe_command.h"
#include "probe/rating_scale.h"

namespace zl {

// How a test ended. Each way is its own value: a failure is never told as a rating.
enum class LinkTestEnd {
  kNotPinged,  // the server's ping failed or could not run; `ping` says how
  kNotPolled,  // the server answered, but polling could not be started
  kStopped,    // a stop request ended the test before its end
  kRated,      // the verdict was given and no diagnostics followed (none offered, or declined)
  kNoRoute,    // diagnostics were asked for, but the trace listed no hop (or its polling failed)
  kDiagnosed,  // the diagnostics ran: every hop's figures and the report
};

// One row of the test as numbers: the host it names and the figures of its polls. A figure the
// row has none of (never polled, or no reply to average) is empty.
struct LinkTestHost {
  std::string host_name;               // the row's, as the list shows it (ListedRow::host_name)
  std::string address;                 // the row's address text
  int rating = kRatingNoAnswer;        // 0 (excellent) .. 7 (unresponsive), the row's image
  std::optional<uint32_t> hop;         // the trace's time-to-live; none for the server's ping
  std::optional<uint32_t> time_ms;     // the last round trip: the probe's, then each reply's
  std::optional<uint32_t> average_ms;  // of the replies to the polls
  std::optional<int> loss_percent;     // of the polls
  std::optional<uint32_t> received;    // replies to the polls
  std::optional<uint32_t> sent;        // polls sent
  std::optional<uint32_t> best_ms;
  std::optional<uint32_t> worst_ms;
  // The mean difference between the round trips of consecutive answered polls, in microseconds;
  // none without such a pair.
  std::optional<uint32_t> jitter_us;
  std::optional<uint64_t> loss_bursts;       // runs of two or more lost polls
  std::optional<uint64_t> longest_loss_run;  // the longest run of lost polls
};

// The verdict as the test gave it: on the status line, and in the box unless the advanced mode
// keeps a good verdict to the status line alone.
struct LinkTestVerdict {
  int rating = kRatingNoAnswer;  // the server's, 0 .. 7
  std::string rating_name;       // "excellent" .. "unresponsive"
  std::string text;        // "Link to <host> is <rating name>.  ", as the status line shows it
  std::string remark;      // what the rating means; may be empty
  bool box_shown = false;  // the verdict box was shown
  bool offered_diagnostics = false;  // the box asked whether to run the diagnostics
};

// The whole outcome. What it holds follows from how the test ended:
//   kNotPinged  the ping alone (kFailed with its status, kNotRun, never kAnswered)
//   kNotPolled  the ping
//   kRated      the ping, the server and the verdict
//   kNoRoute    the same: the hops' list is empty and there is no report
//   kDiagnosed  all of it: every hop and the report
//   kStopped    what the test had come to when it was stopped, never a report
struct LinkTestOutcome {
  LinkTestEnd end = LinkTestEnd::kNotPinged;
  PingResult ping;                         // the server's ping
  std::optional<LinkTestVerdict> verdict;  // from the rating on
  std::optional<LinkTestHost> server;      // the server's row after its thirty polls
  std::vector<LinkTestHost> hops;          // every hop after its fifteen polls, the weak and the
                                           // good alike (the window keeps only the weak ones)
  // The report the results dialog shows and the mail carries: its header (route length and
  // mailbox) when the local host was found, and its body. LinkReportText makes its text.
  std::optional<LinkReportParts> report;
};

}  // namespace zl
