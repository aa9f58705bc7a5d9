#include "report/report_output.h"

#include <cstdint>
#include <optional>

#include "core/string_table.h"
#include "linktest/link_report.h"
#include "monitor/row_statistics.h"
#include "probe/rating_scale.h"
#include "report/json_writer.h"
#include "report/printable_text.h"

namespace zl {
namespace {


std::string WithoutTrailingBlanks(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\r'))
    text.pop_back();
  return text;
}

std::string Verdict(const ReportFacts& facts) {
  std::string text = facts.verdict_box;
  if (facts.asked) {
    const std::string question = LoadString(kStrLinkTestQuestion);
    if (text.size() >= question.size() &&
        text.compare(text.size() - question.size(), question.size(), question) == 0)
      text.resize(text.size() - question.size());
  }
  return WithoutTrailingBlanks(text);
}

// The numbers of a cell, in order: "12ms / 340ms" gives 12 and 340.
std::vector<int64_t> CellNumbers(const std::string& cell) {
  std::vector<int64_t> numbers;
  size_t i = 0;
  while (i < cell.size()) {
    if (cell[i] < '0' || cell[i] > '9') {
      ++i;
      continue;
    }
    int64_t n = 0;
    while (i < cell.size() && cell[i] >= '0' && cell[i] <= '9') {
      if (n < INT64_MAX / 10) n = n * 10 + (cell[i] - '0');
      ++i;
    }
    numbers.push_back(n);
  }
  return numbers;
}

// A row's figures as its cells hold them; a figure the row has no number for is empty.
struct RowFigures {
  std::optional<int64_t> hop;
  std::optional<int64_t> time_ms;
  std::optional<int64_t> average_ms;
  std::optional<int64_t> loss_percent;
  std::optional<int64_t> received;
  std::optional<int64_t> sent;
  std::optional<int64_t> best_ms;
  std::optional<int64_t> worst_ms;
};

std::optional<int64_t> NumberAt(const std::vector<int64_t>& numbers, size_t index) {
  if (index < numbers.size()) return numbers[index];
  return std::nullopt;
}

RowFigures FiguresOf(const ListRow& row) {
  RowFigures f;
  f.hop = NumberAt(CellNumbers(row.cells[kColHop]), 0);
  f.time_ms = NumberAt(CellNumbers(row.cells[kColPingTime]), 0);
  f.average_ms = NumberAt(CellNumbers(row.cells[kColPingAvg]), 0);
  f.loss_percent = NumberAt(CellNumbers(row.cells[kColLoss]), 0);
  const std::vector<int64_t> packets = CellNumbers(row.cells[kColPackets]);
  f.received = NumberAt(packets, 0);
  f.sent = NumberAt(packets, 1);
  const std::vector<int64_t> best_worst = CellNumbers(row.cells[kColBestWorst]);
  f.best_ms = NumberAt(best_worst, 0);
  f.worst_ms = NumberAt(best_worst, 1);
  return f;
}

void NumberOrNull(JsonWriter& json, const std::optional<int64_t>& number) {
  if (number)
    json.Number(*number);
  else
    json.Null();
}

void WriteRow(JsonWriter& json, const ListRow& row) {
  const RowFigures f = FiguresOf(row);
  json.BeginObject();
  json.Key("host_name");
  json.String(WithoutTrailingBlanks(row.cells[kColHostName]));
  json.Key("address");
  json.String(WithoutTrailingBlanks(row.cells[kColAddress]));
  json.Key("hop");
  NumberOrNull(json, f.hop);
  json.Key("time_ms");
  NumberOrNull(json, f.time_ms);
  json.Key("average_ms");
  NumberOrNull(json, f.average_ms);
  json.Key("loss_percent");
  NumberOrNull(json, f.loss_percent);
  json.Key("received");
  NumberOrNull(json, f.received);
  json.Key("sent");
  NumberOrNull(json, f.sent);
  json.Key("best_ms");
  NumberOrNull(json, f.best_ms);
  json.Key("worst_ms");
  NumberOrNull(json, f.worst_ms);
  const int rating = RatingOfImage(row.image);
  json.Key("rating");
  json.Number(rating);
  json.Key("rating_name");
  json.String(RatingName(rating));
  json.EndObject();
}

std::string Milliseconds(int64_t ms) { return std::to_string(ms) + " ms"; }

// The figures of the server's polls, indented under the verdict: its round trips, then its
// loss with the counts it comes from. A server that answered none of them has no round trip to
// show, and says so rather than show 0 ms.
std::string ServerFiguresText(const ListRow& server) {
  const RowFigures f = FiguresOf(server);
  std::string out;
  if (f.average_ms && f.best_ms && f.worst_ms)
    out += "  average " + Milliseconds(*f.average_ms) + ", best " + Milliseconds(*f.best_ms) +
           ", worst " + Milliseconds(*f.worst_ms) + "\n";
  else if (f.received == 0)
    out += "  no replies, so no round-trip times\n";
  if (f.loss_percent && f.received && f.sent)
    out += "  loss " + std::to_string(*f.loss_percent) + "% (" + std::to_string(*f.received) +
           (*f.received == 1 ? " reply" : " replies") + " of " + std::to_string(*f.sent) +
           " sent)\n";
  return out;
}

}  // namespace

int ServerRating(const ReportFacts& facts) {
  if (facts.server.empty()) return kRatingNoAnswer;
  return RatingOfImage(facts.server.front().image);
}

int ExitStatusFor(int rating) {
  return rating <= kLastAcceptableRating ? kExitGoodLink : kExitPoorLink;
}

std::string ReportText(const ReportFacts& facts) {
  // Host names reach the verdict, the mailbox and the body: shown escaped, never run.
  std::string out = PrintableText(Verdict(facts)) + "\n";
  if (!facts.server.empty()) out += ServerFiguresText(facts.server.front());
  if (!facts.report) return out;
  const LinkReportParts parts = SplitLinkReport(*facts.report);
  out += "\nReport for the support desk";
  if (parts.header && !parts.header->mailbox.empty())
    out += " (" + PrintableText(parts.header->mailbox) + ")";
  out += ":\n\n";
  const std::string body = PrintableLines(parts.body);
  out += body;
  if (!body.empty() && body.back() != '\n') out += '\n';
  return out;
}

std::string ReportJson(const ReportFacts& facts) {
  JsonWriter json;
  const int rating = ServerRating(facts);
  const ListRow server = facts.server.empty() ? ListRow{} : facts.server.front();
  json.BeginObject();
  json.Key("host");
  json.String(WithoutTrailingBlanks(server.cells[kColHostName]));
  json.Key("address");
  json.String(WithoutTrailingBlanks(server.cells[kColAddress]));
  json.Key("rating");
  json.Number(rating);
  json.Key("rating_name");
  json.String(RatingName(rating));
  json.Key("verdict");
  json.String(Verdict(facts));
  json.Key("server");
  WriteRow(json, server);
  json.Key("hops");
  json.BeginArray();
  for (const ListRow& hop : facts.hops) WriteRow(json, hop);
  json.EndArray();
  json.Key("report");
  if (facts.report) {
    const LinkReportParts parts = SplitLinkReport(*facts.report);
    json.BeginObject();
    json.Key("mailbox");
    json.String(parts.header ? parts.header->mailbox : std::string());
    json.Key("route_hosts");
    if (parts.header)
      json.Number(parts.header->route_host_count);
    else
      json.Null();
    json.Key("text");
    json.String(WithLineEnds(parts.body, "\n"));
    json.EndObject();
  } else {
    json.Null();
  }
  json.EndObject();
  return json.Text();
}

}  // namespace zl
