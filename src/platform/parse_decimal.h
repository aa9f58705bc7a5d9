// Numbers in Zephlink's files, read as the 32-bit C run-time's atol reads them.
#pragma once

#include <string>

namespace zl {

// A decimal integer: blanks, sign, digits; no digits give 0. The digits wrap at 32 bits.
long ParseDecimal(const std::string& text);

}  // namespace zl
