#include "platform/profile_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

namespace zl {
namespace {

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return s.substr(b, e - b);
}

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (std::tolower(x) != std::tolower(y)) return false;
  }
  return true;
}

bool ReadLines(const std::string& path, std::vector<std::string>* lines) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines->push_back(line);
  }
  return true;
}

// "[name]" gives name; anything else gives false.
bool SectionName(const std::string& line, std::string* name) {
  std::string t = Trim(line);
  if (t.size() < 2 || t.front() != '[') return false;
  size_t close = t.find(']');
  if (close == std::string::npos) return false;
  *name = Trim(t.substr(1, close - 1));
  return true;
}

// "key = value" gives key and value; comments and lines without "=" give false.
bool KeyValue(const std::string& line, std::string* key, std::string* value) {
  std::string t = Trim(line);
  if (t.empty() || t[0] == ';') return false;
  size_t eq = t.find('=');
  if (eq == std::string::npos) return false;
  *key = Trim(t.substr(0, eq));
  *value = Trim(t.substr(eq + 1));
  return true;
}

}  // namespace

std::string GetProfileString(const std::string& path, const std::string& section,
                             const std::string& key, const std::string& fallback,
                             size_t max_chars) {
  std::vector<std::string> lines;
  std::string result = fallback;
  if (ReadLines(path, &lines)) {
    bool in_section = false, seen_section = false;
    for (const std::string& line : lines) {
      std::string name, k, v;
      if (SectionName(line, &name)) {
        if (in_section) break;  // the first section of a name wins
        in_section = !seen_section && SameName(name, Trim(section));
        seen_section = seen_section || in_section;
        continue;
      }
      if (in_section && KeyValue(line, &k, &v) && SameName(k, Trim(key))) {
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
          v = v.substr(1, v.size() - 2);
        result = v;
        break;
      }
    }
  }
  if (result.size() > max_chars) result.resize(max_chars);
  return result;
}

bool ReplaceFileAtomically(const std::string& path, const std::string& contents) {
  std::string tmp = path + ".tmp-XXXXXX";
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
  ok = ok && fsync(fd) == 0;
  ok = (close(fd) == 0) && ok;
  if (ok) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) chmod(name.data(), st.st_mode & 07777);
    else chmod(name.data(), 0644);
    ok = std::rename(name.data(), path.c_str()) == 0;
  }
  if (!ok) unlink(name.data());
  return ok;
}

bool WriteProfileString(const std::string& path, const std::string& section,
                        const std::string& key, const std::string& value) {
  std::vector<std::string> lines;
  ReadLines(path, &lines);  // a missing file is created
  const std::string sec = Trim(section), k = Trim(key);
  const std::string new_line = k + "=" + value;
  int section_line = -1;
  size_t insert_at = lines.size();
  bool done = false;
  for (size_t i = 0; i < lines.size() && !done; ++i) {
    std::string name, lk, lv;
    if (SectionName(lines[i], &name)) {
      if (section_line >= 0) break;
      if (SameName(name, sec)) {
        section_line = static_cast<int>(i);
        insert_at = i + 1;
      }
      continue;
    }
    if (section_line >= 0) {
      if (KeyValue(lines[i], &lk, &lv) && SameName(lk, k)) {
        lines[i] = new_line;
        done = true;
      } else if (!Trim(lines[i]).empty()) {
        insert_at = i + 1;  // keep the new key with the section's other lines
      }
    }
  }
  if (!done) {
    if (section_line >= 0) {
      lines.insert(lines.begin() + static_cast<long>(insert_at), new_line);
    } else {
      lines.push_back("[" + sec + "]");
      lines.push_back(new_line);
    }
  }
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return ReplaceFileAtomically(path, out);
}

bool FileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

}  // namespace zl
