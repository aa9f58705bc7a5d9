// Private profile (INI) files with the semantics Windows gives them: section and key names
// compared without regard to letter case, blanks around names and values trimmed, a value in
// matching quotes loses them, the first section and key of a name win. A write replaces the
// key's line in place and keeps every other line, adds a missing section at the end, creates a
// missing file, writes CR LF line ends and replaces the file atomically.
#pragma once

#include <string>

namespace zl {

// The value of key in section of the file at path, or fallback when the file, the section or the
// key is missing. The value is cut to max_chars characters (a 260-byte buffer holds 259).
std::string GetProfileString(const std::string& path, const std::string& section,
                             const std::string& key, const std::string& fallback = "",
                             size_t max_chars = 259);

// Writes key=value into section. Returns false when the file cannot be written.
bool WriteProfileString(const std::string& path, const std::string& section,
                        const std::string& key, const std::string& value);

// Writes a whole file atomically: a temporary file beside it, then a rename over it.
bool ReplaceFileAtomically(const std::string& path, const std::string& contents);

bool FileExists(const std::string& path);

}  // namespace zl
