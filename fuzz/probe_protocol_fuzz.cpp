// The probe helper's protocol on any bytes, as either side may be handed them: the first byte
// says where the stream is cut in two (the line reader must give the same lines however the
// bytes arrive), the rest is the stream. Every line is read as a request and as a reply; what
// parses must come back the same from its formatted text, which is never longer than a line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/probe_protocol.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

std::vector<std::string> Lines(const char* data, size_t size, size_t cut) {
  zl::ProbeLineReader reader;
  std::vector<std::string> lines;
  auto drain = [&] {
    std::string line;
    bool overlong = false;
    while (reader.Next(&line, &overlong)) {
      Check(!overlong || line.empty());
      Check(line.size() < zl::kProbeLineMax);
      lines.push_back(overlong ? std::string("\n") : line);  // "\n" stands for "too long"
    }
    Check(reader.pending() <= zl::kProbeLineMax + size);
  };
  reader.Append(data, cut);
  drain();
  reader.Append(data + cut, size - cut);
  drain();
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const char* stream = reinterpret_cast<const char*>(data + 1);
  const size_t stream_size = size - 1;
  const size_t cut = stream_size == 0 ? 0 : data[0] % (stream_size + 1);
  const std::vector<std::string> lines = Lines(stream, stream_size, cut);
  Check(lines == Lines(stream, stream_size, 0));
  for (const std::string& line : lines) {
    if (const auto request = zl::ParseProbeRequest(line)) {
      // Only printable fields, one space apart: nothing a C string function would cut short.
      for (char c : line) Check(c > ' ' || c == ' ');
      Check(request->token != 0 && request->ttl != 0 && request->timeout_ms != 0);
      Check(request->data_size <= zl::kProbeMaxDataSize);
      Check(request->timeout_ms <= zl::kProbeMaxTimeoutMs);
      const std::string text = zl::FormatProbeRequest(*request);
      Check(text.size() <= zl::kProbeLineMax && text.back() == '\n');
      Check(zl::ParseProbeRequest(std::string_view(text).substr(0, text.size() - 1)) == request);
    } else {
      (void)zl::TokenOfBadRequest(line);
    }
    if (const auto reply = zl::ParseProbeReply(line)) {
      for (char c : line) Check(c > ' ' || c == ' ');
      Check(reply->answers <= 1);
      const std::string text = zl::FormatProbeReply(*reply);
      Check(text.size() <= zl::kProbeLineMax && text.back() == '\n');
      Check(zl::ParseProbeReply(std::string_view(text).substr(0, text.size() - 1)) == reply);
    }
  }
  return 0;
}
