// Spans of time as people type them: a whole number and a unit, "90s", "30m", "6h", "7d".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zl {

// The longest span the record could hold, and so the longest a reader may ask for.
inline constexpr int64_t kMaxDurationMs = 3650LL * 24 * 60 * 60 * 1000;

// The span in milliseconds: digits (no sign, no blanks) and one of s, m, h, d; more than zero
// and at most kMaxDurationMs. nullopt for anything else.
std::optional<int64_t> ParseDuration(std::string_view text);

// The span as ParseDuration reads it, in the largest unit that divides it ("90s", "6h", "7d").
std::string DurationText(int64_t ms);

}  // namespace zl
