// What a failed SQLite call on the record means for the user: the RecordStatus that says why
// recording pauses, or that the file is damaged. Pure: the facts of the file system that the
// code alone leaves open are asked by the caller (FailureQuestionFor tells which) and handed in,
// so every case can be decided, and tested, without a file.
#pragma once

#include "record/record_status.h"

namespace zl {

// What the file system must be asked before a failure can be told.
enum class FailureQuestion {
  kNone,
  kAccess,  // may the folder and the file be reached and written (with this thread's rights)
  kRoom,    // is there room on the disk, and within the file-size limit, for a batch
};

struct RecordFailure {
  int code = 0;          // SQLite's (extended) result code
  int system_errno = 0;  // the errno SQLite kept for it, 0 for none
  // Answers to kAccess:
  bool folder_exists = true;
  bool folder_writable = true;
  bool file_unwritable = false;  // the file exists and may not be written
  // The answer to kRoom:
  bool room_for_batch = true;
};

FailureQuestion FailureQuestionFor(int code, int system_errno);

// Why recording pauses after a failure (never kOff or kRecording).
RecordStatus ClassifyRecordFailure(const RecordFailure& failure);

// The file is no database, or a damaged one: it is moved aside (by a writer) or reported so (by
// a reader), rather than retried.
bool IsDamagedCode(int code);

}  // namespace zl
