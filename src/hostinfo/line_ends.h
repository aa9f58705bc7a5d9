// Line ends of the host information text: the form the text view expects (CR before every LF)
// and the form a Qt text view shows without blank lines or stray glyphs.
#pragma once

#include <string>
#include <string_view>

namespace zl {

// Inserts a CR before every LF, wherever it stands (so CR LF becomes CR CR LF). The result grows
// as needed: an answer that fills the whole receive buffer is still shown in full.
std::string InsertCrBeforeLf(std::string_view text);

// The text as a Qt view should show it: a run of CRs before an LF, or a lone LF, ends a line
// ("\n"); a CR that ends no line and NUL bytes are dropped, since Qt would draw them as glyphs.
std::string LinesForDisplay(std::string_view text);

}  // namespace zl
