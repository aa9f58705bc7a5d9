// The texts of a result row's context menu: which host a row stands for and the items' captions.
#pragma once

#include <cstddef>
#include <string>

namespace zl {

// Host texts live in 260-byte buffers elsewhere in the program: 259 characters at most.
inline constexpr size_t kHostTextMax = 259;

// The host a row stands for: its name, or its address when the name is unknown; the cells'
// trailing blanks removed, at most kHostTextMax characters.
std::string HostTextFromRow(const std::string& name_cell, const std::string& address_cell);

// "&Who is <host> ?"
std::string WhoIsItemText(const std::string& host);

// "&Stop Polling..." while polling runs, else "&Poll...".
std::string PollItemText(bool polling_on);

}  // namespace zl
