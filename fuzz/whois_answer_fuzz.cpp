// The conversions of a WHOIS answer's line ends: for the text view (a CR before every LF, and
// nothing else changed) and for display (no CR, no NUL, the same lines).
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "hostinfo/line_ends.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view answer(reinterpret_cast<const char*>(data), size);
  size_t line_feeds = 0;
  for (char c : answer) line_feeds += c == '\n';

  const std::string view_text = zl::InsertCrBeforeLf(answer);
  ZL_FUZZ_CHECK(view_text.size() == answer.size() + line_feeds);
  // No lone LF after the conversion, and taking out the CR before each LF gives the answer back.
  std::string back;
  for (size_t i = 0; i < view_text.size(); ++i) {
    if (view_text[i] == '\n') {
      ZL_FUZZ_CHECK(i > 0 && view_text[i - 1] == '\r');
      back.back() = '\n';
    } else {
      back.push_back(view_text[i]);
    }
  }
  ZL_FUZZ_CHECK(back == answer);

  const std::string shown = zl::LinesForDisplay(answer);
  size_t shown_feeds = 0;
  for (char c : shown) {
    ZL_FUZZ_CHECK(c != '\r' && c != '\0');
    shown_feeds += c == '\n';
  }
  ZL_FUZZ_CHECK(shown_feeds == line_feeds);
  ZL_FUZZ_CHECK(zl::LinesForDisplay(view_text) == shown);
  return 0;
}
