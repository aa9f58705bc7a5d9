#include "platform/utf8_text.h"

#include <gtest/gtest.h>

#include <string>

namespace zl {
namespace {

// "é" (2 bytes), "€" (3 bytes), "😀" (4 bytes).
const std::string kE = "\xc3\xa9";
const std::string kEuro = "\xe2\x82\xac";
const std::string kGrin = "\xf0\x9f\x98\x80";
const std::string kFffd = "\xef\xbf\xbd";

TEST(Utf8TextTest, CutsAndCountsWholeCharacters) {
  struct Case {
    std::string text;
    size_t max;
    std::string cut;
    size_t characters;  // of the whole text
  } cases[] = {
      {"", 3, "", 0},
      {"abc", 0, "", 3},
      {"abc", 2, "ab", 3},
      {"a" + kE + "b", 2, "a" + kE, 3},
      {kE + kEuro + kGrin, 1, kE, 3},
      {kE + kEuro + kGrin, 2, kE + kEuro, 3},
      {kE + kEuro + kGrin, 3, kE + kEuro + kGrin, 3},
      {kE + kEuro + kGrin, 9, kE + kEuro + kGrin, 3},
      // Stray bytes count one each and are kept: a lone continuation byte, a Latin-1 "é", a
      // lead byte whose sequence is cut short, an overlong "/", a surrogate.
      {std::string("\x80") + "a", 1, "\x80", 2},
      {"caf\xe9!", 4, "caf\xe9", 5},
      {std::string("\xe2\x82") + "a", 2, "\xe2\x82", 3},
      {"\xc0\xaf" + kE, 2, "\xc0\xaf", 3},
      {"\xed\xa0\x80" + kE, 3, "\xed\xa0\x80", 4},
      // A valid sequence after a stray byte is still one character.
      {"\xff" + kEuro, 1, "\xff", 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CutUtf8(c.text, c.max), c.cut) << c.text << " to " << c.max;
    EXPECT_EQ(Utf8Characters(c.text), c.characters) << c.text;
  }
}

TEST(Utf8TextTest, TellsWellFormedFromStrayBytes) {
  struct Case {
    std::string text;
    bool valid;
    std::string made_valid;
  } cases[] = {
      {"plain", true, "plain"},
      {kE + kEuro + kGrin, true, kE + kEuro + kGrin},
      {"\xf4\x8f\xbf\xbf", true, "\xf4\x8f\xbf\xbf"},  // U+10FFFF
      {"caf\xe9", false, "caf" + kFffd},
      {"\xe2\x82", false, kFffd + kFffd},
      {"\xf4\x90\x80\x80", false, kFffd + kFffd + kFffd + kFffd},  // past U+10FFFF
      {std::string("\xc3") + "a", false, kFffd + "a"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsUtf8(c.text), c.valid) << c.text;
    EXPECT_EQ(ValidUtf8(c.text), c.made_valid) << c.text;
    EXPECT_EQ(Utf8Characters(ValidUtf8(c.text)), Utf8Characters(c.text)) << c.text;
  }
}

}  // namespace
}  // namespace zl
