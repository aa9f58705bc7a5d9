// Command, control and resource numbers of the main window.
#pragma once

namespace zl {

// Commands.
inline constexpr int kCmdLinkTest = 1013;
inline constexpr int kCmdTraceroute = 1002;
inline constexpr int kCmdPing = 1003;
inline constexpr int kCmdPoll = 1005;
inline constexpr int kCmdDnsLookup = 1010;
inline constexpr int kCmdWhoIs = 40013;
inline constexpr int kCmdContextWhoIs = 1101;
inline constexpr int kCmdContextPoll = 1102;
inline constexpr int kCmdExit = 40001;
inline constexpr int kCmdCopy = 40002;
inline constexpr int kCmdSettings = 40003;
inline constexpr int kCmdAbout = 40004;
inline constexpr int kCmdAdvanced = 40012;
inline constexpr int kCmdLogo = 40015;
inline constexpr int kCmdUpdateServerList = 40016;
// Opens the latency chart of the list's current row.
inline constexpr int kCmdLatencyHistory = 40017;

// The six buttons that start a command, in the order the window enables them; the Link Test
// holds all of them while it runs.
inline constexpr int kCommandButtons[] = {kCmdTraceroute, kCmdPing,      kCmdPoll,
                                          kCmdWhoIs,      kCmdDnsLookup, kCmdLinkTest};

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
};

}  // namespace zl
