#include "platform/profile_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <utility>

#include "platform/private_files.h"
#include "platform/utf8_text.h"

namespace zl {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && (IsBlank(s[e - 1]) || s[e - 1] == '\r')) --e;
  return s.substr(b, e - b);
}

// Names compare without regard to the case of ASCII letters; other bytes compare as they are.
char FoldChar(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Fold(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = FoldChar(c);
  return out;
}

std::string IndexKey(std::string_view section, std::string_view key) {
  // A name never holds LF (lines end there), so it cannot make two pairs look alike.
  return Fold(Trim(section)) + '\n' + Fold(Trim(key));
}

// "[name]" gives name; anything else gives false.
bool SectionName(std::string_view line, std::string_view* name) {
  std::string_view t = Trim(line);
  if (t.size() < 2 || t.front() != '[') return false;
  size_t close = t.find(']');
  if (close == std::string_view::npos) return false;
  *name = Trim(t.substr(1, close - 1));
  return true;
}

// "key = value" gives key and the value as written; comments and lines without "=" give false.
bool KeyValue(std::string_view line, std::string_view* key, std::string_view* value) {
  std::string_view t = Trim(line);
  if (t.empty() || t[0] == ';') return false;
  size_t eq = t.find('=');
  if (eq == std::string_view::npos) return false;
  *key = Trim(t.substr(0, eq));
  *value = Trim(t.substr(eq + 1));
  return true;
}

bool IsQuote(char c) { return c == '"' || c == '\''; }

std::string_view Unquoted(std::string_view v) {
  if (v.size() >= 2 && IsQuote(v.front()) && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

bool HoldsLineBreakOrNul(std::string_view s) {
  return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// A temporary file is its file's name, this mark, and the six characters mkstemp chose.
constexpr std::string_view kTemporaryMark = ".tmp-";
constexpr size_t kTemporaryUnique = 6;

bool IsTemporaryNameOf(std::string_view name, std::string_view file) {
  if (name.size() != file.size() + kTemporaryMark.size() + kTemporaryUnique) return false;
  if (name.substr(0, file.size()) != file) return false;
  name.remove_prefix(file.size());
  if (name.substr(0, kTemporaryMark.size()) != kTemporaryMark) return false;
  name.remove_prefix(kTemporaryMark.size());
  // mkstemp's characters: ASCII letters and digits.
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

}  // namespace

// A value the reader would trim or unquote goes into quotes, which the reader then removes.
std::string ProfileFile::WrittenValue(std::string_view value) {
  bool needs = !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()) ||
                                  Unquoted(value).size() != value.size());
  if (!needs) return std::string(value);
  std::string out;
  out.reserve(value.size() + 2);
  out += '"';
  out += value;
  out += '"';
  return out;
}

ProfileFile ProfileFile::Parse(std::string_view bytes) {
  ProfileFile file;
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t end = bytes.find('\n', pos);
    std::string_view line =
        bytes.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    file.lines_.emplace_back(line);
    if (end == std::string_view::npos) break;
    pos = end + 1;
  }
  // Index the first key of every name in the first section of every name.
  bool indexing = false;
  std::string section;
  for (size_t i = 0; i < file.lines_.size(); ++i) {
    std::string_view name, key, value;
    if (SectionName(file.lines_[i], &name)) {
      section = Fold(name);
      indexing = file.sections_.emplace(section, i).second;
      continue;
    }
    if (indexing && KeyValue(file.lines_[i], &key, &value))
      file.keys_.emplace(section + '\n' + Fold(key), Slot{std::string(Unquoted(value)), i});
  }
  return file;
}

std::optional<std::string> ProfileFile::Find(std::string_view section, std::string_view key) const {
  auto it = keys_.find(IndexKey(section, key));
  if (it == keys_.end()) return std::nullopt;
  return it->second.value;
}

std::string ProfileFile::Get(std::string_view section, std::string_view key,
                             std::string_view fallback, size_t max_chars) const {
  std::optional<std::string> found = Find(section, key);
  std::string result = found ? std::move(*found) : std::string(fallback);
  // Host names are kept here: a cut never splits a character.
  result = CutUtf8(result, max_chars);
  return result;
}

bool ProfileFile::CanWrite(std::string_view section, std::string_view key, std::string_view value) {
  if (HoldsLineBreakOrNul(section) || HoldsLineBreakOrNul(key) || HoldsLineBreakOrNul(value))
    return false;
  if (Trim(section).find(']') != std::string_view::npos) return false;
  std::string_view k = Trim(key);
  if (k.find('=') != std::string_view::npos) return false;
  if (!k.empty() && (k.front() == '[' || k.front() == ';')) return false;
  return true;
}

void ProfileFile::ShiftFrom(size_t line) {
  for (auto& [name, slot] : keys_)
    if (slot.line >= line) ++slot.line;
  for (auto& [name, header] : sections_)
    if (header >= line) ++header;
}

bool ProfileFile::Set(std::string_view section, std::string_view key, std::string_view value) {
  if (!CanWrite(section, key, value)) return false;
  const std::string_view sec = Trim(section), k = Trim(key);
  const std::string folded_sec = Fold(sec);
  const std::string index_key = folded_sec + '\n' + Fold(k);
  std::string new_line = std::string(k) + "=" + WrittenValue(value);
  // The key's line is replaced in place.
  if (auto found = keys_.find(index_key); found != keys_.end()) {
    lines_[found->second.line] = std::move(new_line);
    found->second.value = std::string(value);
    return true;
  }
  auto header = sections_.find(folded_sec);
  if (header == sections_.end()) {
    // A missing section is added at the end of the file.
    sections_.emplace(folded_sec, lines_.size());
    lines_.push_back("[" + std::string(sec) + "]");
    keys_.emplace(index_key, Slot{std::string(value), lines_.size()});
    lines_.push_back(std::move(new_line));
    return true;
  }
  // A new key goes after the last line of its section that is not blank.
  size_t insert_at = header->second + 1;
  for (size_t i = insert_at; i < lines_.size(); ++i) {
    std::string_view name;
    if (SectionName(lines_[i], &name)) break;
    if (!Trim(lines_[i]).empty()) insert_at = i + 1;
  }
  ShiftFrom(insert_at);
  lines_.insert(lines_.begin() + static_cast<long>(insert_at), std::move(new_line));
  keys_.emplace(index_key, Slot{std::string(value), insert_at});
  return true;
}

std::string ProfileFile::Text() const {
  size_t size = 0;
  for (const std::string& l : lines_) size += l.size() + 2;
  std::string out;
  out.reserve(size);
  for (const std::string& l : lines_) {
    out += l;
    out += "\r\n";
  }
  return out;
}

namespace {

// Where a write of path goes: path itself, or, where path is a link in a folder that no one else
// may write (a dotfile manager's), the file it leads to, so that the link stays. Empty where
// path is not ours to replace (IsTrustedDataFile).
std::string WriteTarget(const std::string& path) {
  std::string target = path;
  for (int hops = 0; hops < 16; ++hops) {
    if (!IsTrustedDataFile(target)) return {};
    struct stat st {};
    if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
    std::vector<char> buf(4096);
    const ssize_t n = readlink(target.c_str(), buf.data(), buf.size() - 1);
    if (n <= 0) return {};
    std::string next(buf.data(), static_cast<size_t>(n));
    target = next.front() == '/' ? next : FolderOf(target) + next;
  }
  return {};  // a loop of links
}

}  // namespace

bool ReadProfileFile(const std::string& path, ProfileFile* file) {
  // In a folder that others may write, a link or another user's file there is not ours: it
  // reads as a file that cannot be read, so that nothing is written over it either.
  int fd = OpenDataFile(path, O_RDONLY);
  if (fd < 0) {
    if (errno != ENOENT && errno != ENOTDIR) return false;
    *file = ProfileFile();
    return true;
  }
  std::string bytes;
  char chunk[65536];
  bool ok = true;
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    if (n == 0) break;
    bytes.append(chunk, static_cast<size_t>(n));
  }
  ::close(fd);
  if (!ok) return false;
  *file = ProfileFile::Parse(bytes);
  return true;
}

std::string GetProfileString(const std::string& path, const std::string& section,
                             const std::string& key, const std::string& fallback,
                             size_t max_chars) {
  ProfileFile file;
  if (!ReadProfileFile(path, &file)) file = ProfileFile();
  return file.Get(section, key, fallback, max_chars);
}

bool ReplaceFileAtomically(const std::string& requested_path, const std::string& contents) {
  const std::string path = WriteTarget(requested_path);
  if (path.empty()) {
    errno = EACCES;
    return false;
  }
  // mkstemp makes the file 0600, and never through a link.
  std::string tmp = path + std::string(kTemporaryMark) + "XXXXXX";
  std::vector<char> name(tmp.begin(), tmp.end());
  name.push_back('\0');
  int fd = mkstemp(name.data());
  if (fd < 0) return false;
  size_t done = 0;
  bool ok = true;
  while (done < contents.size()) {
    ssize_t n = write(fd, contents.data() + done, contents.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  // A file that exists keeps its mode; a new one stays 0600.
  struct stat st {};
  if (ok && stat(path.c_str(), &st) == 0) ok = fchmod(fd, st.st_mode & 07777) == 0;
  ok = ok && fsync(fd) == 0;
  ok = (close(fd) == 0) && ok;
  if (ok) {
    ok = std::rename(name.data(), path.c_str()) == 0;
  }
  if (!ok) {
    unlink(name.data());
    return false;
  }
  // The rename itself lasts only once the directory is on disk too.
  std::string dir = path.substr(0, path.find_last_of('/') + 1);
  int dir_fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd >= 0) {
    fsync(dir_fd);
    close(dir_fd);
  }
  return true;
}

bool WriteProfileString(const std::string& path, const std::string& section, const std::string& key,
                        const std::string& value) {
  ProfileFile file;
  if (!ReadProfileFile(path, &file)) return false;  // never drop lines we could not read
  if (!file.Set(section, key, value)) return false;
  return ReplaceFileAtomically(path, file.Text());
}

int RemoveStaleTemporaryFiles(const std::string& requested_path, std::chrono::seconds min_age) {
  // A save through a link leaves its temporary file beside the file the link leads to.
  std::string path = WriteTarget(requested_path);
  if (path.empty()) return 0;
  const size_t slash = path.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  if (file.empty()) return 0;
  DIR* listing = opendir(dir.c_str());
  if (listing == nullptr) return 0;
  std::vector<std::string> stale;
  const time_t now = std::time(nullptr);
  while (const dirent* entry = readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (!IsTemporaryNameOf(name, file)) continue;
    const std::string full = (slash == std::string::npos ? "" : dir) + std::string(name);
    struct stat st {};
    // Not a link to elsewhere, not another user's, not one written in the last minutes.
    if (lstat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) continue;
    if (now - st.st_mtime < min_age.count()) continue;
    stale.push_back(full);
  }
  closedir(listing);
  int removed = 0;
  for (const std::string& full : stale) removed += unlink(full.c_str()) == 0;
  return removed;
}

bool FileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

}  // namespace zl
