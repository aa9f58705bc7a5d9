// UTF-8 text in the program's std::string of bytes, counted and cut by characters, so that a
// cut never splits one. Host names come from the resolver, the hosts file and the user as bytes:
// a byte that is not part of a well-formed sequence (a stray byte) counts as one character of its
// own and is kept as it is, so a cut neither splits a valid sequence nor loses what it keeps.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zl {

// U+FFFD, which stands in for a byte that is no UTF-8.
inline constexpr std::string_view kUtf8Replacement = "\xEF\xBF\xBD";

// The length (1 to 4) of the well-formed UTF-8 sequence that starts at s[i], or 0 when the bytes
// there are none: a stray continuation byte, a lead byte without all its continuation bytes, an
// overlong form, a surrogate, a value past U+10FFFF. i must be below s.size().
size_t Utf8SequenceLength(std::string_view s, size_t i);

bool IsUtf8(std::string_view s);

// Characters in s, each stray byte counted as one.
size_t Utf8Characters(std::string_view s);

// The first max_characters characters of s (all of s when it has fewer).
std::string_view Utf8Prefix(std::string_view s, size_t max_characters);
std::string CutUtf8(std::string_view s, size_t max_characters);

// s with every stray byte replaced by U+FFFD: valid UTF-8 with as many characters as s.
std::string ValidUtf8(std::string_view s);

}  // namespace zl
