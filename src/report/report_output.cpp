#include "report/report_output.h"

#include <cstdint>
#include <optional>
#include <string>

#include "linktest/link_report.h"
#include "probe/rating_scale.h"
#include "report/json_writer.h"
#include "core/printable_text.h"

namespace zl {
namespace {

// The JSON's texts end in no blank or line end: the verdict's box text ends in them, and a name
// from the network may (a row's name is kept as it came, the cell's own blank apart).
std::string WithoutTrailingBlanks(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\r'))
    text.pop_back();
  return text;
}

// The verdict as the box showed it, without the question for the diagnostics.
std::string Verdict(const LinkTestOutcome& outcome) {
  if (!outcome.verdict) return "";
  const LinkTestVerdict& v = *outcome.verdict;
  return WithoutTrailingBlanks(v.box_shown ? v.text + v.remark + "\n" : v.text);
}

template <typename T>
void NumberOrNull(JsonWriter& json, const std::optional<T>& number) {
  if (number)
    json.Number(static_cast<int64_t>(*number));
  else
    json.Null();
}

void WriteRow(JsonWriter& json, const LinkTestHost& host) {
  json.BeginObject();
  json.Key("host_name");
  json.String(WithoutTrailingBlanks(host.host_name));
  json.Key("address");
  json.String(WithoutTrailingBlanks(host.address));
  json.Key("hop");
  NumberOrNull(json, host.hop);
  json.Key("time_ms");
  NumberOrNull(json, host.time_ms);
  json.Key("average_ms");
  NumberOrNull(json, host.average_ms);
  json.Key("loss_percent");
  NumberOrNull(json, host.loss_percent);
  json.Key("received");
  NumberOrNull(json, host.received);
  json.Key("sent");
  NumberOrNull(json, host.sent);
  json.Key("best_ms");
  NumberOrNull(json, host.best_ms);
  json.Key("worst_ms");
  NumberOrNull(json, host.worst_ms);
  json.Key("rating");
  json.Number(host.rating);
  json.Key("rating_name");
  json.String(RatingName(host.rating));
  // Named as `--record --json` names them: milliseconds to the microsecond.
  json.Key("jitter_ms");
  if (host.jitter_us)
    json.Fixed(*host.jitter_us, 3);
  else
    json.Null();
  json.Key("loss_bursts");
  NumberOrNull(json, host.loss_bursts);
  json.Key("longest_loss_run");
  NumberOrNull(json, host.longest_loss_run);
  json.EndObject();
}

std::string Milliseconds(int64_t ms) { return std::to_string(ms) + " ms"; }

// The figures of the server's polls, indented under the verdict: its round trips, then its
// loss with the counts it comes from. A server that answered none of them has no round trip to
// show, and says so rather than show 0 ms.
std::string ServerFiguresText(const LinkTestHost& f) {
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

int ServerRating(const LinkTestOutcome& outcome) {
  return outcome.server ? outcome.server->rating : kRatingNoAnswer;
}

int ExitStatusFor(int rating) {
  return rating <= kLastAcceptableRating ? kExitGoodLink : kExitPoorLink;
}

std::string ReportText(const LinkTestOutcome& outcome) {
  // Host names reach the verdict, the mailbox and the body: shown escaped, never run.
  std::string out = PrintableText(Verdict(outcome)) + "\n";
  if (outcome.server) out += ServerFiguresText(*outcome.server);
  if (!outcome.report) return out;
  const LinkReportParts& parts = *outcome.report;
  out += "\nReport for the support desk";
  if (parts.header && !parts.header->mailbox.empty())
    out += " (" + PrintableText(parts.header->mailbox) + ")";
  out += ":\n\n";
  const std::string body = PrintableLines(parts.body);
  out += body;
  if (!body.empty() && body.back() != '\n') out += '\n';
  return out;
}

std::string ReportJson(const LinkTestOutcome& outcome) {
  JsonWriter json;
  const int rating = ServerRating(outcome);
  const LinkTestHost server = outcome.server.value_or(LinkTestHost{});
  json.BeginObject();
  json.Key("host");
  json.String(WithoutTrailingBlanks(server.host_name));
  json.Key("address");
  json.String(WithoutTrailingBlanks(server.address));
  json.Key("rating");
  json.Number(rating);
  json.Key("rating_name");
  json.String(RatingName(rating));
  json.Key("verdict");
  json.String(Verdict(outcome));
  json.Key("server");
  WriteRow(json, server);
  json.Key("hops");
  json.BeginArray();
  for (const LinkTestHost& hop : outcome.hops) WriteRow(json, hop);
  json.EndArray();
  json.Key("report");
  if (outcome.report) {
    const LinkReportParts& parts = *outcome.report;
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
