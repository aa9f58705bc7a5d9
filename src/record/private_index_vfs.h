// An SQLite file system for reading a database in write-ahead mode whose log index (`-shm`) is
// missing, for example one restored from a backup with its `-wal` but without the index, which
// only a running writer needs. SQLite would make the index beside the file, changing a folder
// that a reader must leave as it was (and fail outright in a folder it may not write); this
// file system keeps the index in the reader's own memory instead and opens every file read-only,
// so nothing is made, written or removed. Sound only while no writer has the database open: a
// writer keeps its index file, so a missing one says there is none.
#pragma once

namespace zl {

// The name to give SQLite as "vfs=" in a file URI; registered on the first call.
const char* PrivateIndexVfsName();

}  // namespace zl
