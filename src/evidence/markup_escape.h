// Outside text (host names, addresses, a Link Test's report) made safe for HTML and SVG, in text
// and in quoted attributes alike: whatever bytes it holds, it comes out as valid UTF-8 that a
// parser reads as text only. Every page and picture of the report escapes through here.
#pragma once

#include <string>
#include <string_view>

namespace zl {

// & < > " ' as character references; a control character (other than tab and line feed) as its
// \xNN; a byte that is not part of valid UTF-8, and a code point XML does not allow (U+FFFE,
// U+FFFF), as U+FFFD.
std::string EscapeMarkup(std::string_view text);

}  // namespace zl
