// One game server as the operator's list service names it, and the reading of the service's
// reply: lines ended by CR (or CR LF), each "name zone: status".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zl {

inline constexpr size_t kServerNameMax = 63;

struct ServerListEntry {
  std::string name;        // text before the colon, cut at its last blank; at most 63 chars
  int16_t zoneOffset = 0;  // UTC offset in hours: the negated zone number (hours west of UTC)
};

// Fills entry from one reply line. False when the line has no colon; the entry is then empty.
// A head longer than 63 characters is cut to 63 before the zone number is looked for, so such
// a line keeps a shortened name rather than being dropped.
bool ParseServerLine(std::string_view line, ServerListEntry* entry);

// The reply's lines: split at CR, a line then starting with LF loses that one LF, so CR and
// CR LF end a line while a lone LF does not. Empty lines are left out, since they can hold no
// server. The reply ends at its first NUL, as the service's text always has.
std::vector<std::string> SplitReplyLines(std::string_view reply);

}  // namespace zl
