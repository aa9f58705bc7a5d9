// A small writer of JSON text, for the report other tools read. Strings are bytes from outside
// (host names from the resolver), so the writer escapes what JSON forbids and turns bytes that
// are not UTF-8 into U+FFFD: the output is always valid JSON in valid UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zl {

class JsonWriter {
 public:
  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  // The name of the next member of the object being written.
  void Key(std::string_view name);
  void String(std::string_view bytes);
  void Number(int64_t value);
  // value / 10^decimals with exactly that many decimals: microseconds as milliseconds, 12.345.
  void Fixed(int64_t value, int decimals);
  void Bool(bool value);
  void Null();

  // The text so far, with two-blank indentation.
  const std::string& Text() const { return out_; }
  // The text written since the last call, handed over and dropped here, for JSON written out
  // piece by piece as it is made.
  std::string TakeText() { return std::exchange(out_, {}); }

 private:
  void BeforeValue();
  void NewLine();

  std::string out_;
  // Per open object or array: whether it has a member yet.
  std::vector<bool> has_member_;
  bool after_key_ = false;
};

// value / 10^decimals written with exactly `decimals` decimals ("12.345", "-0.050", "7").
std::string FixedText(int64_t value, int decimals);

// bytes as a JSON string literal, quotes included.
std::string JsonQuote(std::string_view bytes);

}  // namespace zl
