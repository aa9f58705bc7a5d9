// The profile file reader and writer: any bytes parse, the text written back parses to the same
// file, and a write that is accepted reads back exactly while leaving the other keys alone.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "platform/profile_file.h"
#include "platform/utf8_text.h"

namespace {

using zl::ProfileFile;

size_t CountLines(const std::string& text) {
  size_t n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A name as the reader compares it: trimmed, ASCII letters folded.
std::string Folded(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string section = input.ConsumeRandomLengthString(24);
  const std::string key = input.ConsumeRandomLengthString(24);
  const std::string value = input.ConsumeRandomLengthString(300);
  const std::string other_key = input.ConsumeRandomLengthString(24);
  const std::string bytes = input.ConsumeRemainingBytesAsString();

  const ProfileFile file = ProfileFile::Parse(bytes);
  const std::string text = file.Text();
  // Every line ends in CR LF, and a second round through the bytes changes nothing.
  for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
    ZL_FUZZ_CHECK(at > 0 && text[at - 1] == '\r');
  const ProfileFile again = ProfileFile::Parse(text);
  ZL_FUZZ_CHECK(again.Text() == text);
  ZL_FUZZ_CHECK(again.Find(section, key) == file.Find(section, key));
  ZL_FUZZ_CHECK(again.Find(section, other_key) == file.Find(section, other_key));
  // The value cut to whole characters: its first seven, never part of one.
  const std::string got = file.Get(section, key, "", 7);
  ZL_FUZZ_CHECK(got == zl::Utf8Prefix(file.Get(section, key, "", 1u << 20), 7));

  ProfileFile changed = file;
  const bool accepted = changed.Set(section, key, value);
  ZL_FUZZ_CHECK(accepted == ProfileFile::CanWrite(section, key, value));
  if (!accepted) {
    ZL_FUZZ_CHECK(changed.Text() == text);
    return 0;
  }
  // A write then a read gives the value back, in memory and through the bytes of the file.
  const std::string written = changed.Text();
  const ProfileFile reread = ProfileFile::Parse(written);
  ZL_FUZZ_CHECK(changed.Find(section, key) == value);
  ZL_FUZZ_CHECK(reread.Find(section, key) == value);
  ZL_FUZZ_CHECK(reread.Text() == written);
  // It replaced one line, or added the key (and its section); every other line stays.
  const size_t added = CountLines(written) - CountLines(text);
  ZL_FUZZ_CHECK(CountLines(written) >= CountLines(text) && added <= 2);
  if (Folded(other_key) != Folded(key))
    ZL_FUZZ_CHECK(reread.Find(section, other_key) == file.Find(section, other_key));
  return 0;
}
