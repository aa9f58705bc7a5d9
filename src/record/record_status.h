// How recording goes, for the window's status and the settings dialog: recording, or paused for
// a reason the user can act on. A paused recorder keeps what it is handed (up to a bound) and
// tries again; polling never waits for it.
#pragma once

#include <string>

namespace zl {

enum class RecordStatus {
  kOff,           // not recording (turned off, or not started)
  kRecording,
  kDiskFull,      // the disk (or the file-size limit) is full
  kReadOnly,      // the folder or the file may not be written
  kLocked,        // another program holds the file locked
  kCannotOpen,    // the folder is missing, or the file cannot be opened
  kFailed,        // any other write error (an I/O error)
};

bool IsPaused(RecordStatus status);

// A sentence for the user: "Recording.", "Recording is paused: the disk is full." ...
std::string RecordStatusText(RecordStatus status);

}  // namespace zl
