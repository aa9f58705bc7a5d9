// Private profile (INI) files with the semantics Windows gives them: section and key names
// compared without regard to letter case, blanks around names and values trimmed, a value in
// matching quotes loses them, the first section and key of a name win. A write replaces the
// key's line in place and keeps every other line, adds a missing section at the end, creates a
// missing file, writes CR LF line ends and replaces the file atomically.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zl {

// A buffer of 260 bytes holds 259 characters.
inline constexpr size_t kProfileValueMax = 259;

// One profile file's text in memory: read once, asked many times, changed, written back whole.
class ProfileFile {
 public:
  ProfileFile() = default;
  // Lines end at LF, a CR before it is dropped; every byte else is kept as it is.
  static ProfileFile Parse(std::string_view bytes);

  // The value of key in section as a reader sees it (trimmed, one pair of matching quotes
  // removed); nullopt when the section or the key is missing.
  std::optional<std::string> Find(std::string_view section, std::string_view key) const;
  // Find, with fallback for a missing key, cut to max_chars characters.
  std::string Get(std::string_view section, std::string_view key, std::string_view fallback = "",
                  size_t max_chars = kProfileValueMax) const;

  // Sets key=value in section, so that Find gives value back exactly: a value the reader would
  // trim or unquote is written in quotes. False, and nothing changed, for what no line can carry
  // so that it reads back (see CanWrite).
  bool Set(std::string_view section, std::string_view key, std::string_view value);

  // Whether Set accepts these: no CR, LF or NUL anywhere (a line break would split the line and
  // let a value forge keys and sections of its own); no "]" in the section; a key that neither
  // holds "=" nor starts with "[" or ";" (it would read as another key, a section or a comment).
  static bool CanWrite(std::string_view section, std::string_view key, std::string_view value);

  // A value as Set writes it after the "=": in quotes when the reader would trim or unquote it.
  static std::string WrittenValue(std::string_view value);

  // The whole file, every line ended by CR LF.
  std::string Text() const;

 private:
  struct Slot {
    std::string value;  // as the reader sees it
    size_t line = 0;    // where its line is
  };
  void ShiftFrom(size_t line);

  std::vector<std::string> lines_;
  // Folded "section\nkey" to the first key of that name in the first section of its name.
  std::unordered_map<std::string, Slot> keys_;
  // Folded section name to the line of the first section of that name.
  std::unordered_map<std::string, size_t> sections_;
};

// Reads the file at path into *file. A missing file reads as an empty one; false (and *file
// untouched) when the file exists but cannot be read.
bool ReadProfileFile(const std::string& path, ProfileFile* file);

// The value of key in section of the file at path, or fallback when the file, the section or the
// key is missing. The value is cut to max_chars characters (a 260-byte buffer holds 259).
std::string GetProfileString(const std::string& path, const std::string& section,
                             const std::string& key, const std::string& fallback = "",
                             size_t max_chars = kProfileValueMax);

// Writes key=value into section. Returns false when the file cannot be read or written, or when
// the value cannot be written so that it reads back (ProfileFile::CanWrite).
bool WriteProfileString(const std::string& path, const std::string& section, const std::string& key,
                        const std::string& value);

// Writes a whole file atomically: a temporary file beside it (path + ".tmp-" and six letters or
// digits), synced, then a rename over it.
bool ReplaceFileAtomically(const std::string& path, const std::string& contents);

// A write takes well under a second; a temporary file left unchanged this long belongs to a
// process that was killed in the middle of it, not to one that is writing it now (a live write
// whose file is removed fails its rename and keeps the old file: nothing is ever half-written).
inline constexpr std::chrono::minutes kStaleTemporaryAge{5};

// Removes the temporary files that ReplaceFileAtomically left beside path when its process was
// killed: only names of exactly its pattern, only plain files of this user, only those unchanged
// for min_age. Returns how many went.
int RemoveStaleTemporaryFiles(const std::string& path,
                              std::chrono::seconds min_age = kStaleTemporaryAge);

bool FileExists(const std::string& path);

}  // namespace zl
