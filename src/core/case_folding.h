// Letter case as the window's drop-down ignores it: Unicode's simple case folding, one code point
// to one (É and é, Σ, σ and ς, the Kelvin sign and k, ẞ and ß are the same letter; ß and "ss"
// are not, nor İ and i). It is the folding Qt compares with (QChar::toCaseFolded); the table
// comes from Qt by scripts/case-folding-table.sh, and a window test holds the two together.
#pragma once

#include <string_view>

namespace zl {

// c's folded form; c itself when it has none, or is no code point.
char32_t FoldCase(char32_t c);

// Whether a and b, UTF-8, are the same text with letter case ignored, code point by code point.
// A byte that is no UTF-8 (a stray byte) stands for U+FFFD, as the window's texts hold it.
bool SameTextIgnoringCase(std::string_view a, std::string_view b);

}  // namespace zl
