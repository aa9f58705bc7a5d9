// The main window's single status line.
#pragma once

#include <string>

namespace zl {

class StatusLine {
 public:
  virtual ~StatusLine() = default;
  // Replaces the status text; paint_now repaints it at once, for texts that must be seen
  // before a long step that blocks the window's thread.
  virtual void SetStatusText(const std::string& text, bool paint_now = false) = 0;
};

}  // namespace zl
