// What `zephlink --report` shows on standard error while the Link Test works: the phase in
// words with its count, and the status text the window would show. One line, redrawn in
// place, and only on a terminal.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "linktest/link_test_observer.h"

namespace zl {

// The line's text, as "Link Test, polling the server 12/30: Pinging 203.0.113.10...". Without a
// step it names no phase. The status is outside text (it may name a host): every control
// character in it is shown escaped.
std::string ProgressLineText(const std::optional<LinkTestStep>& step, std::string_view status);

// The line cut to fit a terminal `columns` wide without wrapping (one column is left for the
// cursor), at a character's boundary; 0 columns (not known) leaves it whole. A wrapped line
// could not be taken back by the next redraw, which clears only the row the cursor is on.
std::string FitToColumns(std::string line, size_t columns);

class ProgressLine {
 public:
  // Shown only when standard error is a terminal.
  ProgressLine();
  ~ProgressLine() { Clear(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void Step(const LinkTestStep& step);
  void Status(const std::string& text);
  // Takes the line off the terminal, leaving the cursor at the start of an empty line.
  void Clear();

 private:
  void Draw();

  const bool shown_;
  bool drawn_ = false;
  std::optional<LinkTestStep> step_;
  std::string status_;
  std::string last_line_;
};

}  // namespace zl
