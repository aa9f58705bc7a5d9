// Command, control and resource numbers of the main window.
#pragma once

namespace zl {

// The window's commands: every toolbar button, menu item and context-menu item runs one. The
// numbers are the window's resource ids.
enum class CommandId : int {
  kLinkTest = 1013,
  kTraceroute = 1002,
  kPing = 1003,
  kPoll = 1005,
  kDnsLookup = 1010,
  kWhoIs = 40013,
  kContextWhoIs = 1101,
  kContextPoll = 1102,
  kExit = 40001,
  kCopy = 40002,
  kSettings = 40003,
  kAbout = 40004,
  kAdvanced = 40012,
  kLogo = 40015,
  kUpdateServerList = 40016,
  // Opens the latency chart of the list's current row.
  kLatencyHistory = 40017,
  // Watches the route to the drop-down's host, or brings up the watch that runs.
  kWatch = 40018,
};

// The buttons that start a command, in the order the window enables them; the Link Test holds
// all of them while it runs.
inline constexpr CommandId kCommandButtons[] = {
    CommandId::kTraceroute, CommandId::kPing,     CommandId::kPoll, CommandId::kWhoIs,
    CommandId::kDnsLookup,  CommandId::kLinkTest, CommandId::kWatch};

// Controls.
inline constexpr int kIdResultList = 1004;
inline constexpr int kIdHostCombo = 1009;
inline constexpr int kIdProgressBar = 1014;
inline constexpr int kIdStatusBar = 1099;
inline constexpr int kIdToolbar = 1100;

// Pictures of the toolbar strip.
enum ToolbarImage {
  kImgLinkTest = 0,
  kImgTraceroute = 1,
  kImgPing = 2,
  kImgWhoIs = 3,
  kImgPoll = 4,
  kImgStopTest = 5,
  kImgStopTrace = 6,
  kImgDnsLookup = 7,
  kImgStopPoll = 8,
  kImgWatch = 9,
};

}  // namespace zl
