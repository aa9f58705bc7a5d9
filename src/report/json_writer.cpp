/*
 * Builds JSON text by appending to one string. Keys and values first pass through BeforeValue,
 * which uses a stack of flags, one per open container, to place commas, line breaks and
 * indentation. The layout rests on that stack and not on the text, so TakeText may empty the text
 * between calls. Callers must pair each Begin with its End and give each object member a Key
 * before its value; nothing here checks this.
 */
#include "report/json_writer.h"

#include <algorithm>

#include "platform/utf8_text.h"

namespace zl {
namespace {

constexpr char kHex[] = "0123456789abcdef";

}  // namespace

std::string JsonQuote(std::string_view bytes) {
  std::string out = "\"";
  while (!bytes.empty()) {
    const auto c = static_cast<unsigned char>(bytes[0]);
    const size_t length = Utf8SequenceLength(bytes, 0);
    // Only the offending byte is replaced, and reading resumes at the one after it.
    if (length == 0) {
      out += kUtf8Replacement;
      bytes.remove_prefix(1);
      continue;
    }
    if (length > 1) {
      out.append(bytes.substr(0, length));
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += static_cast<char>(c);
    }
    bytes.remove_prefix(length);
  }
  out += '"';
  return out;
}

void JsonWriter::NewLine() {
  out_ += '\n';
  out_.append(2 * has_member_.size(), ' ');
}

void JsonWriter::BeforeValue() {
  // A value stays on its key's line; the key has already placed the comma and indentation.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (has_member_.empty()) return;
  if (has_member_.back()) out_ += ',';
  has_member_.back() = true;
  NewLine();
}

void JsonWriter::BeginObject() {
  BeforeValue();
  out_ += '{';
  has_member_.push_back(false);
}

void JsonWriter::EndObject() {
  const bool had = has_member_.back();
  has_member_.pop_back();
  // An empty object closes at once, as {}; otherwise the brace gets its own line at the outer
  // indentation, since the flag was popped first.
  if (had) NewLine();
  out_ += '}';
  if (has_member_.empty()) out_ += '\n';
}

void JsonWriter::BeginArray() {
  BeforeValue();
  out_ += '[';
  has_member_.push_back(false);
}

void JsonWriter::EndArray() {
  const bool had = has_member_.back();
  has_member_.pop_back();
  if (had) NewLine();
  out_ += ']';
  if (has_member_.empty()) out_ += '\n';
}

void JsonWriter::Key(std::string_view name) {
  BeforeValue();
  out_ += JsonQuote(name);
  out_ += ": ";
  after_key_ = true;
}

void JsonWriter::String(std::string_view bytes) {
  BeforeValue();
  out_ += JsonQuote(bytes);
}

void JsonWriter::Number(int64_t value) {
  BeforeValue();
  out_ += std::to_string(value);
}

std::string FixedText(int64_t value, int decimals) {
  if (decimals <= 0) return std::to_string(value);
  // 10^18 still fits in scale.
  decimals = std::min(decimals, 18);
  uint64_t scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  const bool negative = value < 0;
  // Through the unsigned magnitude: the most negative value has no positive counterpart.
  const uint64_t magnitude =
      negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  std::string fraction = std::to_string(magnitude % scale);
  // Restores the leading zeros: -50 with 3 decimals gives 50, then 050, and in the end -0.050. The
  // sign is added apart because a whole part of 0 cannot carry it.
  fraction.insert(fraction.begin(), static_cast<size_t>(decimals) - fraction.size(), '0');
  return (negative ? "-" : "") + std::to_string(magnitude / scale) + "." + fraction;
}

void JsonWriter::Fixed(int64_t value, int decimals) {
  BeforeValue();
  out_ += FixedText(value, decimals);
}

void JsonWriter::Bool(bool value) {
  BeforeValue();
  out_ += value ? "true" : "false";
}

void JsonWriter::Null() {
  BeforeValue();
  out_ += "null";
}

}  // namespace zl
