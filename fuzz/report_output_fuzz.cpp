// What `--report` prints, for any outcome of a Link Test (host names are outside text):
// the JSON is valid JSON in valid UTF-8 and every string in it reads back exactly (bytes that
// are no UTF-8 as U+FFFD); the terminal text is valid UTF-8 with no control character but the
// line feeds that end its lines.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/printable_text.h"
#include "fuzz_check.h"
#include "linktest/link_report.h"
#include "platform/utf8_text.h"
#include "report/json_writer.h"
#include "report/report_output.h"
#include "strict_json.h"

namespace {

using zl::fuzz::JsonValue;

// Cuts spaces, CR and LF off the end only, so "ab \r\n" becomes "ab", while a trailing tab stays
// and a text of nothing but blanks becomes empty.
std::string WithoutTrailingBlanks(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\r'))
    text.pop_back();
  return text;
}

// CR LF and a lone CR as "\n".
std::string TerminalLineEnds(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // The CR of a CR LF pair is skipped and the LF after it is copied on the next turn, so a pair
    // gives one line end: "a\r\nb\rc" becomes "a\nb\nc".
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i] == '\r' ? '\n' : text[i];
  }
  return out;
}

// One bool decides whether the figure is there at all, so absent figures are tried as well as
// extreme values.
template <typename T>
std::optional<T> ConsumeFigure(FuzzedDataProvider& input) {
  if (!input.ConsumeBool()) return std::nullopt;
  return input.ConsumeIntegral<T>();
}

// Each field is drawn in a statement of its own, which fixes the order. Moving one changes what
// the saved inputs mean.
zl::LinkTestHost ConsumeHost(FuzzedDataProvider& input) {
  zl::LinkTestHost host;
  host.host_name = input.ConsumeRandomLengthString(80);
  host.address = input.ConsumeRandomLengthString(40);
  host.rating = input.ConsumeIntegralInRange(0, 7);
  host.hop = ConsumeFigure<uint32_t>(input);
  host.time_ms = ConsumeFigure<uint32_t>(input);
  host.average_ms = ConsumeFigure<uint32_t>(input);
  host.loss_percent = ConsumeFigure<int>(input);
  host.received = ConsumeFigure<uint32_t>(input);
  host.sent = ConsumeFigure<uint32_t>(input);
  host.best_ms = ConsumeFigure<uint32_t>(input);
  host.worst_ms = ConsumeFigure<uint32_t>(input);
  host.jitter_us = ConsumeFigure<uint32_t>(input);
  host.loss_bursts = ConsumeFigure<uint64_t>(input);
  host.longest_loss_run = ConsumeFigure<uint64_t>(input);
  return host;
}

const JsonValue& Member(const JsonValue& object, const char* key) {
  const JsonValue* value = object.Find(key);
  ZL_FUZZ_CHECK(value != nullptr);
  return *value;
}

// The expected bytes go through ValidUtf8 because a JSON string cannot carry stray bytes. Trimming
// or line end changes are up to the caller.
void CheckString(const JsonValue& object, const char* key, const std::string& bytes) {
  const JsonValue& value = Member(object, key);
  ZL_FUZZ_CHECK(value.kind == JsonValue::Kind::kString);
  ZL_FUZZ_CHECK(value.string == zl::ValidUtf8(bytes));
}

void CheckRow(const JsonValue& json, const zl::LinkTestHost& host) {
  ZL_FUZZ_CHECK(json.kind == JsonValue::Kind::kObject);
  // Two texts, eleven figures, rating and rating_name make 15. With each of them looked up below,
  // the count leaves no room for an unexpected key, so a new field has to be added here too.
  ZL_FUZZ_CHECK(json.keys.size() == 15);
  CheckString(json, "host_name", WithoutTrailingBlanks(host.host_name));
  CheckString(json, "address", WithoutTrailingBlanks(host.address));
  for (const char* key : {"hop", "time_ms", "average_ms", "loss_percent", "received", "sent",
                          "best_ms", "worst_ms", "jitter_ms", "loss_bursts", "longest_loss_run"}) {
    // A figure may be absent, hence null beside number. The jitter is drawn as jitter_us but
    // looked up as jitter_ms.
    const JsonValue& value = Member(json, key);
    ZL_FUZZ_CHECK(value.kind == JsonValue::Kind::kNumber || value.kind == JsonValue::Kind::kNull);
  }
  const JsonValue& rating = Member(json, "rating");
  ZL_FUZZ_CHECK(rating.kind == JsonValue::Kind::kNumber);
  // One digit is enough because ConsumeHost draws ratings from 0 to 7; the default host that
  // stands in for an absent server must pass as well.
  ZL_FUZZ_CHECK(rating.number.size() == 1 && rating.number[0] >= '0' && rating.number[0] <= '7');
  ZL_FUZZ_CHECK(Member(json, "rating_name").kind == JsonValue::Kind::kString);
}

void CheckText(const std::string& text) {
  ZL_FUZZ_CHECK(zl::IsUtf8(text));
  ZL_FUZZ_CHECK(!text.empty() && text.back() == '\n');
  for (size_t i = 0; i < text.size(); ++i) {
    // Without the cast, a signed char would make the bytes of multi-byte characters negative and
    // fail the test for control characters.
    const auto c = static_cast<unsigned char>(text[i]);
    ZL_FUZZ_CHECK(c >= 0x20 ? c != 0x7F : c == '\n');
    // No C1 control (U+0080 to U+009F) either: some terminals obey U+009B as CSI.
    if (c == 0xC2 && i + 1 < text.size())
      ZL_FUZZ_CHECK(static_cast<unsigned char>(text[i + 1]) >= 0xA0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  zl::LinkTestOutcome outcome;
  // Once the input runs out, the provider gives false, zero and empty strings, so empty input
  // yields an outcome with no verdict, server, hops or report.
  if (input.ConsumeBool()) {
    zl::LinkTestVerdict& verdict = outcome.verdict.emplace();
    verdict.text = input.ConsumeRandomLengthString(200);
    verdict.remark = input.ConsumeRandomLengthString(100);
    verdict.box_shown = input.ConsumeBool();
    verdict.offered_diagnostics = input.ConsumeBool();
  }
  if (input.ConsumeBool()) outcome.server = ConsumeHost(input);
  const int hops = input.ConsumeIntegralInRange(0, 4);
  for (int i = 0; i < hops; ++i) outcome.hops.push_back(ConsumeHost(input));
  if (input.ConsumeBool()) {
    zl::LinkReportParts& report = outcome.report.emplace();
    if (input.ConsumeBool()) {
      // The count is any int, negative ones included, and is expected in the JSON as it stands: -5
      // reads back as "-5".
      const int count = input.ConsumeIntegral<int>();
      const std::string mailbox =
          zl::SupportMailbox(zl::LocalDomain(input.ConsumeRandomLengthString(100)));
      report.header = zl::LinkReportHeaderFields{count, mailbox};
    }
    // This takes all that is left, so it has to be the last draw.
    report.body = input.ConsumeRemainingBytesAsString();
  }
  const std::string verdict_text =
      outcome.verdict ? outcome.verdict->text + outcome.verdict->remark : std::string();

  // Any bytes as a JSON string read back as themselves, stray bytes as U+FFFD.
  const std::string quoted = zl::JsonQuote(verdict_text);
  const std::optional<JsonValue> string_value = zl::fuzz::StrictJsonReader::Parse(quoted);
  ZL_FUZZ_CHECK(string_value && string_value->kind == JsonValue::Kind::kString);
  ZL_FUZZ_CHECK(string_value->string == zl::ValidUtf8(verdict_text));

  const std::string json = zl::ReportJson(outcome);
  const std::optional<JsonValue> root = zl::fuzz::StrictJsonReader::Parse(json);
  ZL_FUZZ_CHECK(root.has_value());
  ZL_FUZZ_CHECK(root->kind == JsonValue::Kind::kObject);
  const std::vector<std::string> keys = {"host",    "address", "rating", "rating_name",
                                         "verdict", "server",  "hops",   "report"};
  // Comparing the whole vector fixes the order of the keys as well as their names.
  ZL_FUZZ_CHECK(root->keys == keys);
  // An absent server is expected as the row of a default host, not as null.
  const zl::LinkTestHost server = outcome.server.value_or(zl::LinkTestHost{});
  CheckString(*root, "host", WithoutTrailingBlanks(server.host_name));
  CheckString(*root, "address", WithoutTrailingBlanks(server.address));
  CheckRow(Member(*root, "server"), server);
  const JsonValue& hop_list = Member(*root, "hops");
  ZL_FUZZ_CHECK(hop_list.kind == JsonValue::Kind::kArray);
  // The sizes must agree before the loop indexes both lists.
  ZL_FUZZ_CHECK(hop_list.items.size() == outcome.hops.size());
  for (size_t i = 0; i < outcome.hops.size(); ++i) CheckRow(hop_list.items[i], outcome.hops[i]);
  // The verdict as its box showed it, without the blanks and line ends after it.
  std::string verdict;
  // With the box shown, text, remark and a line end are expected, otherwise the text alone; no
  // verdict at all is expected as an empty string.
  if (outcome.verdict)
    verdict = outcome.verdict->box_shown ? verdict_text + "\n" : outcome.verdict->text;
  CheckString(*root, "verdict", WithoutTrailingBlanks(verdict));

  const JsonValue& report = Member(*root, "report");
  if (!outcome.report) {
    ZL_FUZZ_CHECK(report.kind == JsonValue::Kind::kNull);
  } else {
    const zl::LinkReportParts& parts = *outcome.report;
    ZL_FUZZ_CHECK(report.kind == JsonValue::Kind::kObject && report.keys.size() == 3);
    // Without a header the mailbox is an empty string, while route_hosts is null.
    CheckString(report, "mailbox", parts.header ? parts.header->mailbox : std::string());
    const JsonValue& route_hosts = Member(report, "route_hosts");
    if (parts.header) {
      ZL_FUZZ_CHECK(route_hosts.kind == JsonValue::Kind::kNumber);
      ZL_FUZZ_CHECK(route_hosts.number == std::to_string(parts.header->route_host_count));
    } else {
      ZL_FUZZ_CHECK(route_hosts.kind == JsonValue::Kind::kNull);
    }
    // Unlike the verdict, the body keeps its trailing blanks.
    CheckString(report, "text", TerminalLineEnds(parts.body));
  }

  CheckText(zl::ReportText(outcome));
  // Text with no control character and no stray byte is shown as it is.
  const std::string printable = zl::PrintableText(verdict_text);
  // CheckText demands a final line feed, which is added here so that an empty text passes too.
  CheckText(printable + "\n");
  // A backslash may come from an escape or from the input itself, so a text holding one is not
  // compared.
  if (printable.find('\\') == std::string::npos) ZL_FUZZ_CHECK(printable == verdict_text);
  return 0;
}
