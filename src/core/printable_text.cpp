/*
 * Walks the text one UTF-8 sequence at a time, writing control characters and undecodable bytes as
 * visible escapes and copying the rest. PrintableLines splits at the line ends first, because
 * PrintableText would escape those too.
 */
#include "core/printable_text.h"

#include "platform/utf8_text.h"

namespace zl {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

void AppendByteEscape(std::string& out, unsigned char byte) {
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 0xF];
}

}  // namespace

std::string PrintableText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t length = Utf8SequenceLength(text, i);
    // Length 0 means no sequence starts here: one byte is escaped and the walk resumes at the
    // next.
    if (length == 0 || (length == 1 && (lead < 0x20 || lead == 0x7F))) {
      AppendByteEscape(out, lead);
      ++i;
      continue;
    }
    // U+0080 to U+009F: 8-bit controls, CSI (U+009B) among them.
    if (length == 2 && lead == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
      const auto code = static_cast<unsigned char>(text[i + 1]);
      out += "\\u00";
      out += kHex[code >> 4];
      out += kHex[code & 0xF];
    } else {
      out.append(text, i, length);
    }
    i += length;
  }
  return out;
}

std::string PrintableLines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    out += PrintableText(text.substr(start, i - start));
    out += '\n';
    // CR LF is one line end; without this skip its LF would add an empty line.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  out += PrintableText(text.substr(start));
  return out;
}

}  // namespace zl
