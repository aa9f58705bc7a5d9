#include "platform/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace zl {

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

bool OthersMayWrite(const std::string& folder) {
  struct stat st {};
  if (stat(folder.empty() ? "." : folder.c_str(), &st) != 0) return true;
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return true;
  return st.st_uid != geteuid() && st.st_uid != 0;
}

bool IsOwnPrivateFolder(const std::string& folder) {
  struct stat st {};
  if (stat(folder.empty() ? "." : folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  return st.st_uid == geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool IsTrustedDataFile(const std::string& path) {
  if (!OthersMayWrite(FolderOf(path))) return true;
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  return S_ISREG(st.st_mode) && st.st_uid == geteuid();
}

int OpenDataFile(const std::string& path, int flags) {
  flags |= O_CLOEXEC;
  const bool shared = OthersMayWrite(FolderOf(path));
  // There a FIFO put in a file's place would hold an open for reading until a writer came.
  if (shared) flags |= O_NOFOLLOW | O_NONBLOCK;
  // The mode applies only when the file is made; a umask can only take bits away from it.
  const int fd = ::open(path.c_str(), flags, kPrivateFileMode);
  if (fd < 0 || !shared) return fd;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
    ::close(fd);
    errno = EACCES;
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

bool MakePrivateFolder(const std::string& folder) {
  if (mkdir(folder.c_str(), kPrivateFolderMode) == 0) return true;
  struct stat st {};
  return errno == EEXIST && stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace zl
