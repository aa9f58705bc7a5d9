// The terminal's arguments with --record, the spans of --since, and the CSV fields the record
// prints. Any bytes split at NUL into arguments parse into a mode or an error, never both; a
// span that parses prints back as a text that parses to the same span; a CSV field reads back
// (RFC 4180) as the bytes it was made of with their control characters escaped, holds no
// control byte, and never starts a formula in a spreadsheet.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.h"
#include "core/printable_text.h"
#include "fuzz_check.h"
#include "record/duration_text.h"
#include "record/record_csv.h"

namespace {

// One field as an RFC 4180 reader takes it back.
std::string ReadCsvField(std::string_view field) {
  if (field.empty() || field.front() != '"') return std::string(field);
  ZL_FUZZ_CHECK(field.size() >= 2 && field.back() == '"');
  std::string out;
  for (size_t i = 1; i + 1 < field.size(); ++i) {
    if (field[i] == '"') {
      ZL_FUZZ_CHECK(i + 2 < field.size() && field[i + 1] == '"');
      ++i;
    }
    out += field[i];
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  if (const auto span = zl::ParseDuration(bytes)) {
    ZL_FUZZ_CHECK(*span > 0 && *span <= zl::kMaxDurationMs);
    ZL_FUZZ_CHECK(zl::ParseDuration(zl::DurationText(*span)) == span);
  }

  const std::string field = zl::CsvField(bytes);
  for (const char c : field) {
    const auto u = static_cast<unsigned char>(c);
    ZL_FUZZ_CHECK(u >= 0x20 && u != 0x7F);
  }
  const std::string cell = ReadCsvField(field);
  const std::string printable = zl::PrintableText(bytes);
  if (!cell.empty() && std::string_view("=+-@\t\r").find(cell.front()) != std::string_view::npos)
    ZL_FUZZ_CHECK(zl::IsCsvNumber(cell) && cell == printable);
  ZL_FUZZ_CHECK(cell == printable || cell == "'" + printable);
  if (cell != printable)
    ZL_FUZZ_CHECK(std::string_view("=+-@").find(printable.front()) != std::string_view::npos);
  if (!field.empty() && field.front() != '"')
    ZL_FUZZ_CHECK(field.find_first_of(",\"") == std::string::npos);

  std::vector<std::string> args;
  size_t start = 0;
  for (size_t i = 0; i <= size; ++i) {
    if (i == size || bytes[i] == '\0') {
      args.emplace_back(bytes.substr(start, i - start));
      start = i + 1;
    }
  }
  const zl::CommandLine line = zl::ParseCommandLine(args);
  ZL_FUZZ_CHECK((line.mode == zl::CommandLine::Mode::kError) == !line.error.empty());
  if (line.mode == zl::CommandLine::Mode::kRecord) {
    ZL_FUZZ_CHECK(!line.host.empty());
    ZL_FUZZ_CHECK(line.since_ms > 0 && line.since_ms <= zl::kMaxDurationMs);
    ZL_FUZZ_CHECK(!(line.csv && line.json));
  }
  return 0;
}
