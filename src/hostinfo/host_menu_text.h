// The texts of a result row's context menu: which host a row stands for and the items' captions.
#pragma once

#include <cstddef>
#include <string>

namespace zl {

// Host texts live in 260-byte buffers elsewhere in the program: 259 characters at most.
inline constexpr size_t kHostTextMax = 259;

// The host a row stands for, from the row's name and address (ListedRow's): its name, or its
// address when the name is unknown; at most kHostTextMax characters, and no blank at its end,
// which a name from the network may carry and no query does.
std::string HostTextFromRow(const std::string& host_name, const std::string& address);

// "&Who is <host> ?"
std::string WhoIsItemText(const std::string& host);

// "&Stop Polling..." while polling runs, else "&Poll...".
std::string PollItemText(bool polling_on);

}  // namespace zl
