#include "record/private_index_vfs.h"

#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace zl {
namespace {

constexpr char kName[] = "zl-private-index";

sqlite3_vfs* Real(sqlite3_vfs* vfs) { return static_cast<sqlite3_vfs*>(vfs->pAppData); }

// Our file, with the system's file object right behind it in the same allocation.
struct alignas(8) PrivateFile {
  sqlite3_file base;
  std::vector<void*>* index;  // the log index's regions, in this process's memory
  sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

PrivateFile* Of(sqlite3_file* file) { return reinterpret_cast<PrivateFile*>(file); }
sqlite3_file* RealOf(sqlite3_file* file) { return Of(file)->real(); }

void FreeIndex(PrivateFile* file) {
  if (file->index == nullptr) return;
  for (void* region : *file->index) std::free(region);
  delete file->index;
  file->index = nullptr;
}

int Close(sqlite3_file* file) {
  FreeIndex(Of(file));
  return RealOf(file)->pMethods->xClose(RealOf(file));
}
int Read(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
  return RealOf(file)->pMethods->xRead(RealOf(file), buffer, amount, offset);
}
// Nothing is written: the files were opened read-only, and these refuse besides.
int Write(sqlite3_file*, const void*, int, sqlite3_int64) { return SQLITE_READONLY; }
int Truncate(sqlite3_file*, sqlite3_int64) { return SQLITE_READONLY; }
int Sync(sqlite3_file*, int) { return SQLITE_OK; }
int FileSize(sqlite3_file* file, sqlite3_int64* size) {
  return RealOf(file)->pMethods->xFileSize(RealOf(file), size);
}
int Lock(sqlite3_file* file, int level) {
  return RealOf(file)->pMethods->xLock(RealOf(file), level);
}
int Unlock(sqlite3_file* file, int level) {
  return RealOf(file)->pMethods->xUnlock(RealOf(file), level);
}
int CheckReservedLock(sqlite3_file* file, int* out) {
  return RealOf(file)->pMethods->xCheckReservedLock(RealOf(file), out);
}
int FileControl(sqlite3_file* file, int op, void* arg) {
  return RealOf(file)->pMethods->xFileControl(RealOf(file), op, arg);
}
int SectorSize(sqlite3_file* file) { return RealOf(file)->pMethods->xSectorSize(RealOf(file)); }
int DeviceCharacteristics(sqlite3_file* file) {
  return RealOf(file)->pMethods->xDeviceCharacteristics(RealOf(file));
}

// The log index: regions of memory of this connection alone. SQLite rebuilds the index from the
// log when it finds it empty, as it does for a new index file.
int ShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** out) {
  PrivateFile* own = Of(file);
  *out = nullptr;
  if (own->index == nullptr) own->index = new (std::nothrow) std::vector<void*>();
  if (own->index == nullptr) return SQLITE_NOMEM;
  std::vector<void*>& index = *own->index;
  if (static_cast<size_t>(region) >= index.size()) {
    if (!extend) return SQLITE_OK;
    while (index.size() <= static_cast<size_t>(region)) {
      void* memory = std::calloc(1, static_cast<size_t>(size));
      if (memory == nullptr) return SQLITE_NOMEM;
      index.push_back(memory);
    }
  }
  *out = index[static_cast<size_t>(region)];
  return SQLITE_OK;
}
// No other connection shares the index: every lock is this one's.
int ShmLock(sqlite3_file*, int, int, int) { return SQLITE_OK; }
// A full barrier between the connection's threads: a lock taken and given back orders memory as
// a fence does, and the thread sanitizer sees it (it does not model fences).
void ShmBarrier(sqlite3_file*) {
  static std::mutex barrier;
  const std::lock_guard<std::mutex> lock(barrier);
}
int ShmUnmap(sqlite3_file* file, int) {
  FreeIndex(Of(file));
  return SQLITE_OK;
}
int Fetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out) {
  const sqlite3_io_methods* methods = RealOf(file)->pMethods;
  if (methods->iVersion < 3 || methods->xFetch == nullptr) {
    *out = nullptr;
    return SQLITE_OK;
  }
  return methods->xFetch(RealOf(file), offset, amount, out);
}
int Unfetch(sqlite3_file* file, sqlite3_int64 offset, void* pointer) {
  const sqlite3_io_methods* methods = RealOf(file)->pMethods;
  if (methods->iVersion < 3 || methods->xUnfetch == nullptr) return SQLITE_OK;
  return methods->xUnfetch(RealOf(file), offset, pointer);
}

const sqlite3_io_methods kMethods = {
    3,
    Close,
    Read,
    Write,
    Truncate,
    Sync,
    FileSize,
    Lock,
    Unlock,
    CheckReservedLock,
    FileControl,
    SectorSize,
    DeviceCharacteristics,
    ShmMap,
    ShmLock,
    ShmBarrier,
    ShmUnmap,
    Fetch,
    Unfetch,
};

int Open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
  PrivateFile* own = Of(file);
  own->base.pMethods = nullptr;
  own->index = nullptr;
  std::memset(own->real(), 0, static_cast<size_t>(Real(vfs)->szOsFile));
  // The database, its log and its journal are read where they lie, and never made; SQLite's
  // temporary files (sorting, a statement's journal) have no name and go where SQLite puts
  // them, away from the record's folder.
  constexpr int kBesideTheFile = SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_WAL | SQLITE_OPEN_MAIN_JOURNAL;
  if (name != nullptr && (flags & kBesideTheFile) != 0)
    flags = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_DELETEONCLOSE |
                       SQLITE_OPEN_EXCLUSIVE)) |
            SQLITE_OPEN_READONLY;
  const int rc = Real(vfs)->xOpen(Real(vfs), name, own->real(), flags, out_flags);
  if (rc != SQLITE_OK) {
    // SQLite closes a file whose open failed only when it has methods.
    if (own->real()->pMethods != nullptr) own->real()->pMethods->xClose(own->real());
    return rc;
  }
  own->base.pMethods = &kMethods;
  return SQLITE_OK;
}

int Delete(sqlite3_vfs*, const char*, int) { return SQLITE_IOERR_DELETE; }
int Access(sqlite3_vfs* vfs, const char* name, int flags, int* out) {
  return Real(vfs)->xAccess(Real(vfs), name, flags, out);
}
int FullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out) {
  return Real(vfs)->xFullPathname(Real(vfs), name, size, out);
}
void* DlOpen(sqlite3_vfs* vfs, const char* name) { return Real(vfs)->xDlOpen(Real(vfs), name); }
void DlError(sqlite3_vfs* vfs, int size, char* out) { Real(vfs)->xDlError(Real(vfs), size, out); }
void (*DlSym(sqlite3_vfs* vfs, void* handle, const char* symbol))(void) {
  return Real(vfs)->xDlSym(Real(vfs), handle, symbol);
}
void DlClose(sqlite3_vfs* vfs, void* handle) { Real(vfs)->xDlClose(Real(vfs), handle); }
int Randomness(sqlite3_vfs* vfs, int size, char* out) {
  return Real(vfs)->xRandomness(Real(vfs), size, out);
}
int Sleep(sqlite3_vfs* vfs, int microseconds) { return Real(vfs)->xSleep(Real(vfs), microseconds); }
int CurrentTime(sqlite3_vfs* vfs, double* out) { return Real(vfs)->xCurrentTime(Real(vfs), out); }
int GetLastError(sqlite3_vfs* vfs, int size, char* out) {
  return Real(vfs)->xGetLastError ? Real(vfs)->xGetLastError(Real(vfs), size, out) : 0;
}
int CurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* out) {
  if (Real(vfs)->iVersion >= 2 && Real(vfs)->xCurrentTimeInt64 != nullptr)
    return Real(vfs)->xCurrentTimeInt64(Real(vfs), out);
  double days = 0;
  const int rc = Real(vfs)->xCurrentTime(Real(vfs), &days);
  *out = static_cast<sqlite3_int64>(days * 86'400'000.0);
  return rc;
}

}  // namespace

const char* PrivateIndexVfsName() {
  static sqlite3_vfs vfs{};
  static std::once_flag registered;
  std::call_once(registered, [] {
    sqlite3_vfs* real = sqlite3_vfs_find(nullptr);
    vfs.iVersion = 2;
    vfs.szOsFile = static_cast<int>(sizeof(PrivateFile)) + real->szOsFile;
    vfs.mxPathname = real->mxPathname;
    vfs.zName = kName;
    vfs.pAppData = real;
    vfs.xOpen = Open;
    vfs.xDelete = Delete;
    vfs.xAccess = Access;
    vfs.xFullPathname = FullPathname;
    vfs.xDlOpen = DlOpen;
    vfs.xDlError = DlError;
    vfs.xDlSym = DlSym;
    vfs.xDlClose = DlClose;
    vfs.xRandomness = Randomness;
    vfs.xSleep = Sleep;
    vfs.xCurrentTime = CurrentTime;
    vfs.xGetLastError = GetLastError;
    vfs.xCurrentTimeInt64 = CurrentTimeInt64;
    sqlite3_vfs_register(&vfs, 0);
  });
  return kName;
}

}  // namespace zl
