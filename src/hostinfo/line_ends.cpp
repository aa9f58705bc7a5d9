/*
 * Converts line ends in one pass, adding CRs or dropping them.
 */
#include "hostinfo/line_ends.h"

#include <algorithm>

namespace zl {

std::string InsertCrBeforeLf(std::string_view text) {
  std::string out;
  // One extra byte per LF: "a\nb" reserves 4, so the loop need not reallocate.
  out.reserve(text.size() + static_cast<size_t>(std::count(text.begin(), text.end(), '\n')));
  for (char c : text) {
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  return out;
}

std::string LinesForDisplay(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\r' || c == '\0') continue;
    out.push_back(c);
  }
  return out;
}

}  // namespace zl
