// What the Link Test needs of the main window beyond the window port: the progress bar, the
// lock-out of the list, the drop-down and the Options menu, the view mode, the polling switch,
// the verdict box and the results dialog. The main window implements it; every call may come
// from the test's thread and is carried out on the window's thread before it returns. Tests
// implement it in memory.
#pragma once

#include <string>
#include <vector>

#include "core/command_ids.h"
#include "linktest/link_report.h"

namespace zl {

enum class VerdictAnswer { kOk, kYes, kNo };

// The stages of a Link Test, in the order they run.
enum class LinkTestPhase { kPingingServer, kPollingServer, kTracing, kPollingHops };

// Where a running test stands, for a window that names it: the phase and the count it has come
// to, of the count it needs. Polling the server counts its probes, the trace names the hop
// (time-to-live) it is at, polling the hops counts the rounds over them; total is 0 where a
// phase has no set end (the ping, the trace).
struct LinkTestStep {
  LinkTestPhase phase = LinkTestPhase::kPingingServer;
  int count = 0;
  int total = 0;
  friend bool operator==(const LinkTestStep&, const LinkTestStep&) = default;
};

class LinkTestWindow {
 public:
  virtual ~LinkTestWindow() = default;
  virtual void SetProgressRange(int minimum, int maximum) = 0;
  virtual void SetProgressPosition(int position) = 0;
  // What the progress stands for, told at the start of each phase and as it moves on; a window
  // whose bar says enough may ignore it.
  virtual void SetProgressStep(const LinkTestStep& step) = 0;
  // Enables or disables the result list and the host drop-down together.
  virtual void EnableListAndDropDown(bool enable) = 0;
  // Holds the six command buttons (Traceroute, Ping, Poll, Who Is, DNS Lookup, Link Test): while
  // held, nothing enables them (a trace's end, a change of polling), so no click can reach a
  // command in the middle of the test. The test lets go just before it enables them itself.
  virtual void HoldCommandButtons(bool hold) = 0;
  // Enables or grays the menu bar's items of the given commands, wherever the mode has put them;
  // a command without an item is passed over. False when the window has none of them.
  virtual bool EnableMenuItems(const std::vector<CommandId>& commands, bool enable) = 0;
  virtual bool AdvancedMode() = 0;
  // Turns continuous polling on or off (the caller sets the poll range first); returns when the
  // polling thread has let go of the list.
  virtual void TogglePolling() = 0;
  // The verdict box over the main window, "Link Test Results": Yes and No with the information
  // icon when ask is true, else OK alone without an icon. Returns when the user has answered;
  // a window that is closing answers kNo without asking.
  virtual VerdictAnswer ShowVerdict(const std::string& text, bool ask) = 0;
  // The results dialog over the main window, with the report (the outcome's); returns when it
  // is closed. A window that is closing does not show it.
  virtual void ShowResults(const LinkReportParts& report) = 0;
  // The test's last call: it has restored everything and touches the window no more.
  virtual void LinkTestEnded() = 0;
};

}  // namespace zl
