/*
 * Step and Status each store their half of the line and hand over to Draw, which composes the
 * text, cuts it to the terminal's present width and writes it over the old one. Clear erases it
 * and forgets what was drawn, so the next Draw writes again even for unchanged text.
 */
#include "report/progress_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

#include "platform/utf8_text.h"
#include "core/printable_text.h"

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

std::string FitToColumns(std::string line, size_t columns) {
  if (columns == 0) return line;
  // With 80 columns the limit passed is 79; with 1 it is 0, which leaves an empty line.
  line.resize(Utf8Prefix(line, columns - 1).size());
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
  // Without a drawn line nothing is written, so a second Clear or the destructor after Clear has
  // no effect on the terminal.
  if (!shown_ || !drawn_) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  drawn_ = false;
  last_line_.clear();
}

void ProgressLine::Draw() {
  if (!shown_) return;
  winsize size{};
  // The width is asked for at each draw, so a resized terminal gets a newly cut line. A failed
  // ioctl gives 0, which leaves the line whole.
  const size_t columns =
      ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? static_cast<size_t>(size.ws_col) : 0;
  const std::string line = FitToColumns(ProgressLineText(step_, status_), columns);
  // The polling sets its status at every probe and the test its step at every look; the
  // terminal is redrawn only for a change.
  if (drawn_ && line == last_line_) return;
  last_line_ = line;
  std::fputs(("\r\033[K" + line).c_str(), stderr);
  std::fflush(stderr);
  drawn_ = true;
}

}  // namespace zl
