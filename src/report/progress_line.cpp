#include "report/progress_line.h"

#include <unistd.h>

#include <cstdio>

#include "report/printable_text.h"

namespace zl {
namespace {

std::string PhaseText(const LinkTestStep& step) {
  const std::string of = std::to_string(step.count) + "/" + std::to_string(step.total);
  switch (step.phase) {
    case LinkTestPhase::kPingingServer:
      return "pinging the server";
    case LinkTestPhase::kPollingServer:
      return "polling the server " + of;
    case LinkTestPhase::kTracing:
      return "tracing hop " + std::to_string(step.count);
    case LinkTestPhase::kPollingHops:
      return "polling the hops " + of;
  }
  return {};
}

}  // namespace

std::string ProgressLineText(const std::optional<LinkTestStep>& step, std::string_view status) {
  std::string line = "Link Test";
  if (step) line += ", " + PhaseText(*step);
  if (!status.empty()) line += ": " + PrintableText(status);
  return line;
}

ProgressLine::ProgressLine() : shown_(isatty(STDERR_FILENO) == 1) {}

void ProgressLine::Step(const LinkTestStep& step) {
  step_ = step;
  Draw();
}

void ProgressLine::Status(const std::string& text) {
  status_ = text;
  Draw();
}

void ProgressLine::Clear() {
  if (!shown_ || !drawn_) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  drawn_ = false;
  last_line_.clear();
}

void ProgressLine::Draw() {
  if (!shown_) return;
  const std::string line = ProgressLineText(step_, status_);
  // The polling sets its status at every probe and the test its step at every look; the
  // terminal is redrawn only for a change.
  if (drawn_ && line == last_line_) return;
  last_line_ = line;
  std::fputs(("\r\033[K" + line).c_str(), stderr);
  std::fflush(stderr);
  drawn_ = true;
}

}  // namespace zl
