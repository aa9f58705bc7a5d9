// What `--report` prints, for any verdict, rows and report text (host names are outside text):
// the JSON is valid JSON in valid UTF-8 and every string in it reads back exactly (bytes that
// are no UTF-8 as U+FFFD); the terminal text is valid UTF-8 with no control character but the
// line feeds that end its lines.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/string_table.h"
#include "fuzz_check.h"
#include "linktest/link_report.h"
#include "platform/utf8_text.h"
#include "report/json_writer.h"
#include "report/printable_text.h"
#include "report/report_output.h"
#include "strict_json.h"

namespace {

using zl::fuzz::JsonValue;

constexpr int kStrQuestion = 2050;

std::string WithoutTrailingBlanks(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\r'))
    text.pop_back();
  return text;
}

// CR LF and a lone CR as "\n".
std::string TerminalLineEnds(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i] == '\r' ? '\n' : text[i];
  }
  return out;
}

zl::ListRow ConsumeRow(FuzzedDataProvider& input) {
  zl::ListRow row;
  for (std::string& cell : row.cells) cell = input.ConsumeRandomLengthString(80);
  row.image = input.ConsumeIntegralInRange(-2, 9);
  return row;
}

const JsonValue& Member(const JsonValue& object, const char* key) {
  const JsonValue* value = object.Find(key);
  ZL_FUZZ_CHECK(value != nullptr);
  return *value;
}

void CheckString(const JsonValue& object, const char* key, const std::string& bytes) {
  const JsonValue& value = Member(object, key);
  ZL_FUZZ_CHECK(value.kind == JsonValue::Kind::kString);
  ZL_FUZZ_CHECK(value.string == zl::ValidUtf8(bytes));
}

void CheckRow(const JsonValue& json, const zl::ListRow& row) {
  ZL_FUZZ_CHECK(json.kind == JsonValue::Kind::kObject);
  ZL_FUZZ_CHECK(json.keys.size() == 12);
  CheckString(json, "host_name", WithoutTrailingBlanks(row.cells[0]));
  CheckString(json, "address", WithoutTrailingBlanks(row.cells[1]));
  for (const char* key : {"hop", "time_ms", "average_ms", "loss_percent", "received", "sent",
                          "best_ms", "worst_ms"}) {
    const JsonValue& value = Member(json, key);
    ZL_FUZZ_CHECK(value.kind == JsonValue::Kind::kNumber || value.kind == JsonValue::Kind::kNull);
  }
  const JsonValue& rating = Member(json, "rating");
  ZL_FUZZ_CHECK(rating.kind == JsonValue::Kind::kNumber);
  ZL_FUZZ_CHECK(rating.number.size() == 1 && rating.number[0] >= '0' && rating.number[0] <= '7');
  ZL_FUZZ_CHECK(Member(json, "rating_name").kind == JsonValue::Kind::kString);
}

void CheckText(const std::string& text) {
  ZL_FUZZ_CHECK(zl::IsUtf8(text));
  ZL_FUZZ_CHECK(!text.empty() && text.back() == '\n');
  for (size_t i = 0; i < text.size(); ++i) {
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
  zl::ReportFacts facts;
  facts.verdict_box = input.ConsumeRandomLengthString(200);
  facts.asked = input.ConsumeBool();
  if (facts.asked && input.ConsumeBool()) facts.verdict_box += zl::LoadString(kStrQuestion);
  if (input.ConsumeBool()) facts.server.push_back(ConsumeRow(input));
  const int hops = input.ConsumeIntegralInRange(0, 4);
  for (int i = 0; i < hops; ++i) facts.hops.push_back(ConsumeRow(input));
  if (input.ConsumeBool()) {
    if (input.ConsumeBool()) {
      const int count = input.ConsumeIntegral<int>();
      const std::string mailbox =
          zl::SupportMailbox(zl::LocalDomain(input.ConsumeRandomLengthString(100)));
      facts.report = zl::LinkReportHeader(count, mailbox);
    } else {
      facts.report = std::string();
    }
    *facts.report += input.ConsumeRemainingBytesAsString();
  }

  // Any bytes as a JSON string read back as themselves, stray bytes as U+FFFD.
  const std::string quoted = zl::JsonQuote(facts.verdict_box);
  const std::optional<JsonValue> string_value = zl::fuzz::StrictJsonReader::Parse(quoted);
  ZL_FUZZ_CHECK(string_value && string_value->kind == JsonValue::Kind::kString);
  ZL_FUZZ_CHECK(string_value->string == zl::ValidUtf8(facts.verdict_box));

  const std::string json = zl::ReportJson(facts);
  const std::optional<JsonValue> root = zl::fuzz::StrictJsonReader::Parse(json);
  ZL_FUZZ_CHECK(root.has_value());
  ZL_FUZZ_CHECK(root->kind == JsonValue::Kind::kObject);
  const std::vector<std::string> keys = {"host",    "address", "rating", "rating_name",
                                         "verdict", "server",  "hops",   "report"};
  ZL_FUZZ_CHECK(root->keys == keys);
  const zl::ListRow server = facts.server.empty() ? zl::ListRow{} : facts.server.front();
  CheckString(*root, "host", WithoutTrailingBlanks(server.cells[0]));
  CheckString(*root, "address", WithoutTrailingBlanks(server.cells[1]));
  CheckRow(Member(*root, "server"), server);
  const JsonValue& hop_list = Member(*root, "hops");
  ZL_FUZZ_CHECK(hop_list.kind == JsonValue::Kind::kArray);
  ZL_FUZZ_CHECK(hop_list.items.size() == facts.hops.size());
  for (size_t i = 0; i < facts.hops.size(); ++i) CheckRow(hop_list.items[i], facts.hops[i]);
  // The verdict: the box's text without the question it asked, nor the blanks after it.
  std::string verdict = facts.verdict_box;
  const std::string question = zl::LoadString(kStrQuestion);
  if (facts.asked && verdict.ends_with(question)) verdict.resize(verdict.size() - question.size());
  CheckString(*root, "verdict", WithoutTrailingBlanks(verdict));

  const JsonValue& report = Member(*root, "report");
  if (!facts.report) {
    ZL_FUZZ_CHECK(report.kind == JsonValue::Kind::kNull);
  } else {
    const zl::LinkReportParts parts = zl::SplitLinkReport(*facts.report);
    ZL_FUZZ_CHECK(report.kind == JsonValue::Kind::kObject && report.keys.size() == 3);
    CheckString(report, "mailbox", parts.header ? parts.header->mailbox : std::string());
    const JsonValue& route_hosts = Member(report, "route_hosts");
    if (parts.header) {
      ZL_FUZZ_CHECK(route_hosts.kind == JsonValue::Kind::kNumber);
      ZL_FUZZ_CHECK(route_hosts.number == std::to_string(parts.header->route_host_count));
    } else {
      ZL_FUZZ_CHECK(route_hosts.kind == JsonValue::Kind::kNull);
    }
    CheckString(report, "text", TerminalLineEnds(parts.body));
  }

  CheckText(zl::ReportText(facts));
  // Text with no control character and no stray byte is shown as it is.
  const std::string printable = zl::PrintableText(facts.verdict_box);
  CheckText(printable + "\n");
  if (printable.find('\\') == std::string::npos) ZL_FUZZ_CHECK(printable == facts.verdict_box);
  return 0;
}
