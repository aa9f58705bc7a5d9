/*
 * Uses the code as a string number; the range check keeps unrelated texts out.
 */
#include "core/string_table.h"

namespace zl {

std::string StatusText(uint32_t code) {
  if (code < 11001 || code > 11025) return "";
  return LoadString(static_cast<int>(code));
}

}  // namespace zl
