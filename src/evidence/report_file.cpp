/*
 * Replaces a file in one step: the bytes go to a temporary file in the target's folder, are synced
 * and closed, and then a rename puts them under the final name. TempFile cleans up on each early
 * return, and Keep calls that off after the rename.
 */
#include "evidence/report_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zl {
namespace {

std::string Reason(int error) { return std::strerror(error); }

// Closes and removes the temporary file unless it was renamed into place.
class TempFile {
 public:
  explicit TempFile(std::string name) : name_(std::move(name)) {
    // mkostemp writes the chosen name over the X's in name_, which the later rename and unlink
    // use.
    fd_ = mkostemp(name_.data(), O_CLOEXEC);
  }
  ~TempFile() {
    if (fd_ >= 0) close(fd_);
    if (!kept_) unlink(name_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  int fd() const { return fd_; }
  const std::string& name() const { return name_; }
  bool CloseFile() {
    const int fd = fd_;
    // Cleared before closing, so the destructor does not close the same descriptor again, even
    // when close reports an error.
    fd_ = -1;
    return close(fd) == 0;
  }
  void Keep() { kept_ = true; }

 private:
  std::string name_;
  int fd_ = -1;
  bool kept_ = false;
};

}  // namespace

std::string SaveReportFile(const std::string& path, std::string_view bytes) {
  if (path.empty()) return "no file name";
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (base.empty()) return Reason(EISDIR);
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return Reason(EISDIR);
  // Same folder, because rename cannot cross file systems: "out/r.html" uses "out/.r.html.XXXXXX".
  TempFile temp((slash == std::string::npos ? std::string() : folder) + "." + base + ".XXXXXX");
  if (temp.fd() < 0) return Reason(errno);
  // Here and below, the error text is made before temp's destructor runs, whose close and unlink
  // could change errno.
  if (fchmod(temp.fd(), 0600) != 0) return Reason(errno);
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = write(temp.fd(), bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Reason(errno);
    }
    // write may take fewer bytes than asked; the loop goes on from there.
    done += static_cast<size_t>(n);
  }
  // Before the rename, so that the final name does not point to data still unwritten after a
  // crash.
  if (fsync(temp.fd()) != 0) return Reason(errno);
  if (!temp.CloseFile()) return Reason(errno);
  if (rename(temp.name().c_str(), path.c_str()) != 0) return Reason(errno);
  temp.Keep();
  return "";
}

}  // namespace zl
