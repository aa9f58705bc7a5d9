// Text from outside (host names from the resolver, the report that holds them) made safe for a
// terminal: a control character could move the cursor, retitle the window or clear the screen.
// Used by `--report`'s and `--record`'s text, the progress line, and the record's CSV.
#pragma once

#include <string>
#include <string_view>

namespace zl {

// text with every control character shown escaped, everything else as it is: a C0 control or
// DEL as "\xNN" ("\x1B" for ESC), a C1 control as "\uNNNN", a byte that is no UTF-8 as "\xNN".
// The result is valid UTF-8 and holds no control character at all.
std::string PrintableText(std::string_view text);

// A text of several lines the same way, its line ends (CR LF, LF or a lone CR) as "\n".
std::string PrintableLines(std::string_view text);

}  // namespace zl
