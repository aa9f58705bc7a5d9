/*
 * Builds list rows from echo results. Both row builders pass the name through DisplayName, which
 * falls back to the unknown host text or has PrintableName escape control bytes.
 */
#include "probe/result_row.h"

#include <cstdio>

#include "platform/resolver.h"
#include "probe/rating_scale.h"

namespace zl {

ListedRow PingRow(const EchoResult& r) {
  ListedRow row;
  row.kind = RowKind::kPing;
  row.host_name = DisplayName(r.has_name, r.host_name);
  row.address = AddressText(r.address);
  row.last_rtt_ms = r.rtt_ms;
  row.rating = RateResponse(r.rtt_ms);
  return row;
}

ListedRow HopRow(const EchoResult& h) {
  ListedRow row;
  row.kind = RowKind::kHop;
  // A hop's has_name is not consulted: only an empty name gives the unknown host text.
  row.host_name = DisplayName(true, h.host_name);
  row.address = AddressText(h.address);
  row.hop = h.hop;
  row.last_rtt_ms = h.rtt_ms;
  row.rating = RateResponse(h.rtt_ms);
  return row;
}

std::string PrintableName(const std::string& name) {
  std::string printable;
  printable.reserve(name.size());
  auto escape = [&printable](unsigned char byte) {
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\%03u", static_cast<unsigned>(byte));
    printable += escaped;
  };
  for (size_t i = 0; i < name.size(); ++i) {
    // Unsigned, since a negative char would pass the test for below 0x20 and get UTF-8 text
    // escaped.
    const auto byte = static_cast<unsigned char>(name[i]);
    // C0 and DEL; and C1 (U+0080 to U+009F) in its UTF-8 form, which terminals may obey too.
    const bool c1 = byte == 0xC2 && i + 1 < name.size() &&
                    static_cast<unsigned char>(name[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(name[i + 1]) <= 0x9F;
    if (c1) {
      escape(byte);
      // Takes the second byte too, so C2 85 becomes \194\133, while C2 A0 stays as it is.
      escape(static_cast<unsigned char>(name[++i]));
    } else if (byte < 0x20 || byte == 0x7F) {
      escape(byte);
    } else {
      printable += name[i];
    }
  }
  return printable;
}

std::string DisplayName(bool has_name, const std::string& name) {
  return has_name && !name.empty() ? PrintableName(name) : kUnknownHost;
}

}  // namespace zl
