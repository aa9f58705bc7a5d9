#include "serverlist/server_list_entry.h"

#include <limits>

namespace zl {
namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The zone number as a plain decimal conversion reads it: leading white space, an optional
// sign, digits up to the first non-digit; no digits give 0. Saturates instead of overflowing,
// since the list service is outside our control.
int64_t DecimalValue(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  constexpr int64_t kCap = std::numeric_limits<int32_t>::max();
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > kCap) value = kCap;
  }
  return negative ? -value : value;
}

int16_t ClampToInt16(int64_t v) {
  if (v < std::numeric_limits<int16_t>::min()) return std::numeric_limits<int16_t>::min();
  if (v > std::numeric_limits<int16_t>::max()) return std::numeric_limits<int16_t>::max();
  return static_cast<int16_t>(v);
}

}  // namespace

bool ParseServerLine(std::string_view line, ServerListEntry* entry) {
  *entry = ServerListEntry{};
  size_t colon = line.find(':');
  if (colon == std::string_view::npos) return false;
  std::string_view head = line.substr(0, std::min(colon, kServerNameMax));
  size_t blank = head.rfind(' ');
  if (blank != std::string_view::npos) {
    entry->zoneOffset = ClampToInt16(-DecimalValue(head.substr(blank)));
    head = head.substr(0, blank);
  }
  entry->name = std::string(head);
  return true;
}

std::vector<std::string> SplitReplyLines(std::string_view reply) {
  reply = reply.substr(0, reply.find('\0'));
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < reply.size()) {
    if (reply[pos] == '\r') {  // runs of CR end one line only
      ++pos;
      continue;
    }
    size_t end = reply.find('\r', pos);
    if (end == std::string_view::npos) end = reply.size();
    std::string_view line = reply.substr(pos, end - pos);
    if (!line.empty() && line.front() == '\n') line.remove_prefix(1);
    if (!line.empty()) lines.emplace_back(line);  // what a CR LF pair leaves behind
    pos = end;
  }
  return lines;
}

}  // namespace zl
