// A strict JSON reader (RFC 8259) for the fuzz targets: it takes exactly one value with
// whitespace around it, in valid UTF-8, and refuses everything the grammar does not allow
// (raw control characters in strings, lone surrogates, leading zeros, trailing commas,
// duplicate keys), so that what our writer makes is checked by a reader that forgives nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/utf8_text.h"

namespace zl::fuzz {

// Parses one JSON text by recursive descent into a tree of nodes that own their strings and
// children. Parse checks the encoding of the whole text, then Value looks at the next character
// and hands over to Object, Array, String or Number; Object and Array call Value again for what
// they hold. They share one cursor, at_, which only moves forward. Nothing backs up after a
// failure, so a false return from any of these ends the whole parse.
struct JsonValue {
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };
  // Tells which of the fields below carries the value; the others keep their defaults.
  Kind kind = Kind::kNull;
  bool boolean = false;
  std::string number;  // the literal, as written
  std::string string;  // decoded to UTF-8
  std::vector<JsonValue> items;
  // An object's members, in order: keys[i] names values[i].
  std::vector<std::string> keys;
  std::vector<JsonValue> values;

  // A linear search over the decoded keys. The pointer leads into values, so it holds only while
  // this object lives and gains no members. Null means the key is absent, while a JSON null comes
  // back as a node of kind kNull.
  const JsonValue* Find(std::string_view key) const {
    for (size_t i = 0; i < keys.size(); ++i)
      if (keys[i] == key) return &values[i];
    return nullptr;
  }
};

class StrictJsonReader {
 public:
  static std::optional<JsonValue> Parse(std::string_view text) {
    // String copies bytes from 0x80 up unchecked and relies on this test.
    if (!IsUtf8(text)) return std::nullopt;
    StrictJsonReader reader(text);
    JsonValue value;
    reader.SkipBlanks();
    if (!reader.Value(&value, 0)) return std::nullopt;
    reader.SkipBlanks();
    // Anything left over is refused, which also catches literals that stop early, such as "nullx".
    if (reader.at_ != text.size()) return std::nullopt;
    return value;
  }

 private:
  // The outermost value has depth 0, so a number may sit inside 64 arrays but not 65. The limit
  // bounds the recursion on the call stack.
  static constexpr int kMaxDepth = 64;

  explicit StrictJsonReader(std::string_view text) : text_(text) {}

  bool AtEnd() const { return at_ >= text_.size(); }
  // The '\0' at the end matches no digit, blank or quote, so loops on Peek stop there without a
  // test of their own.
  char Peek() const { return AtEnd() ? '\0' : text_[at_]; }
  bool Take(char c) {
    if (AtEnd() || text_[at_] != c) return false;
    ++at_;
    return true;
  }
  bool TakeWord(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }
  void SkipBlanks() {
    while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r')) ++at_;
  }
  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

  bool Value(JsonValue* out, int depth) {
    if (depth > kMaxDepth || AtEnd()) return false;
    const char c = Peek();
    if (c == '{') return Object(out, depth);
    if (c == '[') return Array(out, depth);
    if (c == '"') {
      out->kind = JsonValue::Kind::kString;
      return String(&out->string);
    }
    if (TakeWord("null")) {
      out->kind = JsonValue::Kind::kNull;
      return true;
    }
    if (TakeWord("true") || TakeWord("false")) {
      out->kind = JsonValue::Kind::kBool;
      // The cursor stands just past the matched word, so the text before it tells which of the two
      // it was.
      out->boolean = text_.substr(0, at_).ends_with("true");
      return true;
    }
    // Whatever is left must be a number; Number refuses any other character, including the ']'
    // after a trailing comma.
    out->kind = JsonValue::Kind::kNumber;
    return Number(&out->number);
  }

  bool Object(JsonValue* out, int depth) {
    out->kind = JsonValue::Kind::kObject;
    Take('{');
    SkipBlanks();
    if (Take('}')) return true;
    for (;;) {
      SkipBlanks();
      std::string key;
      if (Peek() != '"' || !String(&key)) return false;
      if (out->Find(key) != nullptr) return false;
      SkipBlanks();
      if (!Take(':')) return false;
      SkipBlanks();
      JsonValue value;
      if (!Value(&value, depth + 1)) return false;
      out->keys.push_back(std::move(key));
      out->values.push_back(std::move(value));
      SkipBlanks();
      if (Take('}')) return true;
      if (!Take(',')) return false;
    }
  }

  bool Array(JsonValue* out, int depth) {
    out->kind = JsonValue::Kind::kArray;
    Take('[');
    SkipBlanks();
    if (Take(']')) return true;
    for (;;) {
      SkipBlanks();
      JsonValue value;
      if (!Value(&value, depth + 1)) return false;
      out->items.push_back(std::move(value));
      SkipBlanks();
      if (Take(']')) return true;
      if (!Take(',')) return false;
    }
  }

  bool Number(std::string* out) {
    const size_t start = at_;
    Take('-');
    // For "01" this takes the 0 and succeeds with "0"; the 1 left behind then makes the caller
    // refuse the text.
    if (Take('0')) {
      // No leading zeros.
    } else if (!AtEnd() && Peek() >= '1' && Peek() <= '9') {
      while (IsDigit(Peek())) ++at_;
    } else {
      return false;
    }
    if (Take('.')) {
      if (!IsDigit(Peek())) return false;
      while (IsDigit(Peek())) ++at_;
    }
    if (Take('e') || Take('E')) {
      // At most one sign is taken, so "1e+-5" fails at the digit test.
      if (!Take('+')) Take('-');
      if (!IsDigit(Peek())) return false;
      while (IsDigit(Peek())) ++at_;
    }
    *out = std::string(text_.substr(start, at_ - start));
    return true;
  }

  bool Hex4(uint32_t* out) {
    // at_ never passes the end of the text, so the subtraction cannot wrap.
    if (text_.size() - at_ < 4) return false;
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[at_++];
      value <<= 4;
      if (c >= '0' && c <= '9')
        value |= static_cast<uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f')
        value |= static_cast<uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        value |= static_cast<uint32_t>(c - 'A' + 10);
      else
        return false;
    }
    *out = value;
    return true;
  }

  static void AppendUtf8(std::string* out, uint32_t code) {
    if (code < 0x80) {
      out->push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      out->push_back(static_cast<char>(0xC0 | (code >> 6)));
      out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      out->push_back(static_cast<char>(0xE0 | (code >> 12)));
      out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      out->push_back(static_cast<char>(0xF0 | (code >> 18)));
      out->push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }

  bool String(std::string* out) {
    out->clear();
    if (!Take('"')) return false;
    for (;;) {
      if (AtEnd()) return false;
      // Unsigned, because bytes from 0x80 up could be negative as plain char and fail the control
      // character test below.
      const auto c = static_cast<unsigned char>(text_[at_++]);
      if (c == '"') return true;
      if (c < 0x20) return false;
      if (c != '\\') {
        out->push_back(static_cast<char>(c));
        continue;
      }
      if (AtEnd()) return false;
      const char e = text_[at_++];
      switch (e) {
        case '"':
          out->push_back('"');
          break;
        case '\\':
          out->push_back('\\');
          break;
        case '/':
          out->push_back('/');
          break;
        case 'b':
          out->push_back('\b');
          break;
        case 'f':
          out->push_back('\f');
          break;
        case 'n':
          out->push_back('\n');
          break;
        case 'r':
          out->push_back('\r');
          break;
        case 't':
          out->push_back('\t');
          break;
        case 'u': {
          uint32_t code = 0;
          if (!Hex4(&code)) return false;
          // A low half may only follow a high one, which the next branch consumes together with
          // it.
          if (code >= 0xDC00 && code <= 0xDFFF) return false;
          if (code >= 0xD800 && code <= 0xDBFF) {
            uint32_t low = 0;
            if (!TakeWord("\\u") || !Hex4(&low) || low < 0xDC00 || low > 0xDFFF) return false;
            // Each half carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600, which AppendUtf8 writes as F0 9F 98 80.
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          }
          AppendUtf8(out, code);
          break;
        }
        default:
          return false;
      }
    }
  }

  std::string_view text_;
  size_t at_ = 0;
};

}  // namespace zl::fuzz
