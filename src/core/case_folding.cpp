#include "core/case_folding.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "platform/utf8_text.h"

namespace zl {
namespace {

// Code points first, first + step, ... last, each folding to itself plus difference.
struct FoldRun {
  char32_t first;
  char32_t last;
  int32_t difference;
  int32_t step;
};

constexpr FoldRun kFoldRuns[] = {
#include "core/case_folding_table.inc"
};

constexpr char32_t kReplacement = 0xFFFD;

// The code point at s[*i], moving *i past it; a stray byte is one U+FFFD.
char32_t NextCodePoint(std::string_view s, size_t* i) {
  const size_t length = Utf8SequenceLength(s, *i);
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[*i + k]); };
  char32_t c;
  switch (length) {
    case 1:
      c = byte(0);
      break;
    case 2:
      c = (byte(0) & 0x1Fu) << 6 | (byte(1) & 0x3Fu);
      break;
    case 3:
      c = (byte(0) & 0x0Fu) << 12 | (byte(1) & 0x3Fu) << 6 | (byte(2) & 0x3Fu);
      break;
    case 4:
      c = (byte(0) & 0x07u) << 18 | (byte(1) & 0x3Fu) << 12 | (byte(2) & 0x3Fu) << 6 |
          (byte(3) & 0x3Fu);
      break;
    default:
      *i += 1;
      return kReplacement;
  }
  *i += length;
  return c;
}

}  // namespace

char32_t FoldCase(char32_t c) {
  // The last run that starts at or before c.
  const FoldRun* after = std::upper_bound(std::begin(kFoldRuns), std::end(kFoldRuns), c,
                                          [](char32_t v, const FoldRun& r) { return v < r.first; });
  if (after == std::begin(kFoldRuns)) return c;
  const FoldRun& run = *std::prev(after);
  if (c > run.last || (c - run.first) % static_cast<char32_t>(run.step) != 0) return c;
  return static_cast<char32_t>(static_cast<int32_t>(c) + run.difference);
}

bool SameTextIgnoringCase(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size())
    if (FoldCase(NextCodePoint(a, &i)) != FoldCase(NextCodePoint(b, &j))) return false;
  return i == a.size() && j == b.size();
}

}  // namespace zl
