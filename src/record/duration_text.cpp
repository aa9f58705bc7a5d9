/*
 * Reads and writes spans through one unit table, UnitMs, whose 0 marks a character that is no
 * unit.
 */
#include "record/duration_text.h"

namespace zl {
namespace {

int64_t UnitMs(char unit) {
  switch (unit) {
    case 's':
      return 1000;
    case 'm':
      return 60 * 1000;
    case 'h':
      return 60 * 60 * 1000;
    case 'd':
      return 24 * 60 * 60 * 1000;
    default:
      return 0;
  }
}

}  // namespace

std::optional<int64_t> ParseDuration(std::string_view text) {
  if (text.size() < 2) return std::nullopt;
  const int64_t unit = UnitMs(text.back());
  if (unit == 0) return std::nullopt;
  int64_t count = 0;
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    count = count * 10 + (c - '0');
    // Tested after each digit, so a long number stops before count can overflow; for days the
    // limit is 3650, and 3651d is refused.
    if (count > kMaxDurationMs / unit) return std::nullopt;  // also keeps the product in range
  }
  if (count == 0) return std::nullopt;
  return count * unit;
}

std::string DurationText(int64_t ms) {
  // Largest unit first: 5400000 is no whole number of hours and gives 90m. What no unit divides
  // falls through to ms, which ParseDuration refuses.
  for (char unit : {'d', 'h', 'm', 's'}) {
    // NOLINTNEXTLINE(clang-analyzer-core.DivideZero): every unit of this loop has a length
    if (ms >= UnitMs(unit) && ms % UnitMs(unit) == 0)
      return std::to_string(ms / UnitMs(unit)) + unit;
  }
  return std::to_string(ms) + "ms";
}

}  // namespace zl
