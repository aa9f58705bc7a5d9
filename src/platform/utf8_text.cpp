/*
 * Walks byte strings one character at a time, with Utf8SequenceLength as the one judge of what is
 * well formed. Counting and cutting step over a stray byte as a character of one byte, so they
 * move forward on each pass and agree on where characters begin.
 */
#include "platform/utf8_text.h"

namespace zl {

size_t Utf8SequenceLength(std::string_view s, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return 1;
  size_t length = 0;
  // The second byte's range narrows where the lead byte alone would allow an overlong form, a
  // surrogate or a value past U+10FFFF.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  // Lead bytes 80 to C1 and F5 to FF match no branch and give 0: C0 and C1, for instance, could
  // only begin overlong forms.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // E0 80 80 would be an overlong NUL, so A0 is the lowest second byte after E0. ED A0 80 would
    // be the surrogate U+D800, so 9F is the highest after ED.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // With i below s.size() the subtraction cannot wrap, and a sequence cut off by the end of the
  // string is refused before its missing bytes are read.
  if (s.size() - i < length) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (size_t k = 2; k < length; ++k) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  }
  return length;
}

namespace {

// The bytes of the character that starts at s[i]: its sequence, or the one stray byte.
size_t Utf8CharacterBytes(std::string_view s, size_t i) {
  const size_t length = Utf8SequenceLength(s, i);
  return length == 0 ? 1 : length;
}

}  // namespace

bool IsUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const size_t length = Utf8SequenceLength(s, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

size_t Utf8Characters(std::string_view s) {
  size_t characters = 0;
  for (size_t i = 0; i < s.size(); i += Utf8CharacterBytes(s, i)) ++characters;
  return characters;
}

std::string_view Utf8Prefix(std::string_view s, size_t max_characters) {
  size_t i = 0;
  for (size_t characters = 0; i < s.size() && characters < max_characters; ++characters) {
    i += Utf8CharacterBytes(s, i);
  }
  return s.substr(0, i);
}

std::string CutUtf8(std::string_view s, size_t max_characters) {
  return std::string(Utf8Prefix(s, max_characters));
}

std::string ValidUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const size_t length = Utf8SequenceLength(s, i);
    if (length == 0) {
      // One byte becomes three here, so the result can outgrow the space reserved above.
      out += kUtf8Replacement;
      ++i;
    } else {
      out.append(s, i, length);
      i += length;
    }
  }
  return out;
}

}  // namespace zl
