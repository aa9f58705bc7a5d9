// Texts longer than the 259 characters that a list cell or the drop-down holds, with the cut
// falling inside a character if it counted bytes; shared by the tests of every list and
// drop-down (the window's and the in-memory ones), which must all keep the same.
#pragma once

#include <string>

namespace zl::test {

inline std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

struct TextLimitCase {
  const char* what;
  std::string text;
  std::string kept;  // what the control holds and gives back
};

inline const std::string kTwoByteE = "\xc3\xa9";               // é
inline const std::string kFourByteSmile = "\xf0\x9f\x98\x80";  // U+1F600

inline const TextLimitCase kTextLimitCases[] = {
    {"a 2-byte character as the 259th", std::string(258, 'a') + kTwoByteE + "b",
     std::string(258, 'a') + kTwoByteE},
    {"259 characters in 518 bytes", Repeat(kTwoByteE, 300), Repeat(kTwoByteE, 259)},
    {"short enough in characters", Repeat(kTwoByteE, 200), Repeat(kTwoByteE, 200)},
    {"a character beyond the first plane counts one", Repeat(kFourByteSmile, 260),
     Repeat(kFourByteSmile, 259)},
};

}  // namespace zl::test
