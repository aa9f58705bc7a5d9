/*
 * Derives from a status alone whether recording is paused and which sentence tells the user so.
 */
#include "record/record_status.h"

namespace zl {

bool IsPaused(RecordStatus status) {
  // Defined by exclusion: a status added to the enum counts as paused unless it is named here.
  return status != RecordStatus::kOff && status != RecordStatus::kRecording;
}

std::string RecordStatusText(RecordStatus status) {
  switch (status) {
    case RecordStatus::kOff:
      return "Recording is off.";
    case RecordStatus::kRecording:
      return "Recording.";
    case RecordStatus::kDiskFull:
      return "Recording is paused: the disk is full.";
    case RecordStatus::kReadOnly:
      return "Recording is paused: the record's folder or file may not be written.";
    case RecordStatus::kLocked:
      return "Recording is paused: another program holds the record locked.";
    case RecordStatus::kCannotOpen:
      return "Recording is paused: the record cannot be opened.";
    case RecordStatus::kFailed:
      return "Recording is paused: the record could not be written.";
  }
  // Each enumerator returns above, so only a value outside them gets this empty string.
  return {};
}

}  // namespace zl
