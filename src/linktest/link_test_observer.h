// What a running Link Test tells whoever watches it: that it begins, where it stands, the status
// texts and button pictures of its probes, every change of the rows it lists, the verdict's
// question, the report, that it has put everything back, and what it came to. The main window
// is one observer (it mirrors the rows in its list; its bar, its locks, its box and dialog), the
// terminal's report another. The observer is also the side the test's own polling shows itself
// on (a PollPort): its RunOnWindowThread is where the test's steps are carried out one at a
// time. Calls come from the test's thread, its trace's and its polling's; the observer carries
// each out before it returns. Tests implement it in memory.
#pragma once

#include <array>
#include <string>

#include "core/command_ids.h"
#include "core/listed_row.h"
#include "core/poll_port.h"
#include "linktest/link_report.h"
#include "linktest/link_test_outcome.h"

namespace zl {

enum class VerdictAnswer { kOk, kYes, kNo };

// The stages of a Link Test, in the order they run.
enum class LinkTestPhase { kPingingServer, kPollingServer, kTracing, kPollingHops };

// Where a running test stands, for an observer that names it: the phase and the count it has
// come to, of the count it needs. Polling the server counts its probes, the trace names the hop
// (time-to-live) it is at, polling the hops counts the rounds over them; total is 0 where a
// phase has no set end (the ping, the trace).
struct LinkTestStep {
  LinkTestPhase phase = LinkTestPhase::kPingingServer;
  int count = 0;
  int total = 0;
  friend bool operator==(const LinkTestStep&, const LinkTestStep&) = default;
};

// The commands whose menu items a window grays while a test runs, so that neither the mode,
// the settings nor the server list change under it: the mode switch, the settings (the advanced
// mode's) and the server list update.
inline constexpr std::array<CommandId, 3> kLinkTestLockedMenuCommands = {
    CommandId::kAdvanced, CommandId::kSettings, CommandId::kUpdateServerList};

// One change of the rows the test lists, made inside RunOnWindowThread in the order the rows
// changed: an observer that applies each to a list of its own has the test's rows, with every
// row's figures.
struct LinkTestRowChange {
  enum class Kind { kCleared, kAppended, kSet, kDeleted };
  Kind kind = Kind::kCleared;
  int row = 0;      // kSet, kDeleted; kAppended: the new row's index
  ListedRow value;  // kAppended, kSet
};

class LinkTestObserver : public PollPort {
 public:
  // The test begins, before its first probe. A window locks the list, the drop-down, the
  // command buttons (disabled and held: nothing enables them, a trace's end or a change of
  // polling, until TestFinished) and the items of kLinkTestLockedMenuCommands.
  virtual void TestStarted() = 0;
  virtual void SetProgressRange(int minimum, int maximum) = 0;
  // The test's rows changed; called inside RunOnWindowThread.
  virtual void ListRows(const LinkTestRowChange& change) = 0;
  virtual void SetProgressPosition(int position) = 0;
  // What the progress stands for, told at the start of each phase and as it moves on; an
  // observer whose bar says enough may ignore it.
  virtual void SetProgressStep(const LinkTestStep& step) = 0;
  // The verdict and, when ask is true, the question whether to diagnose the route: a window
  // shows "Link Test Results" with Yes and No and the information icon, or OK alone without an
  // icon. Returns the answer; an observer that is closing answers kNo without asking.
  virtual VerdictAnswer ShowVerdict(const std::string& text, bool ask) = 0;
  // The diagnostics' report, with the outcome so far (the server's figures, the verdict, the
  // hops); returns when the observer is done with it (a window's results dialog is closed). An
  // observer that is closing passes it over.
  virtual void ShowResults(const LinkReportParts& report, const LinkTestOutcome& outcome) = 0;
  // Polling is off and back on its own rows and settings: a window lets go of what
  // TestStarted locked and enables the command buttons.
  virtual void TestFinished() = 0;
  // What the test came to (a stop included), inside RunOnWindowThread: the test's last call.
  virtual void TestEnded(const LinkTestOutcome& outcome) = 0;
};

}  // namespace zl
