/*
 * Reads a leading decimal integer and ignores whatever follows its digits.
 */
#include "platform/parse_decimal.h"

#include <cstdint>

namespace zl {

long ParseDecimal(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  unsigned long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = (value * 10 + static_cast<unsigned long>(text[i] - '0')) & 0xFFFFFFFFul;
  // The low 32 bits are taken as signed before the sign applies: "4294967295" gives -1,
  // "-4294967295" gives 1.
  long v = static_cast<long>(static_cast<int32_t>(static_cast<uint32_t>(value)));
  return negative ? -v : v;
}

}  // namespace zl
