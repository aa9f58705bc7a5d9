// The host drop-down without a screen: entries, a selection and an edit text in memory, each
// call one step on the headless window's thread. It is filled from the settings files, or given
// the host named on the command line.
#pragma once

#include <vector>

#include "core/host_combo.h"
#include "report/window_lock.h"

namespace zl {

class MemoryHostCombo : public HostCombo {
 public:
  explicit MemoryHostCombo(WindowLock& window) : window_(window) {}
  int Count() override;
  HostEntry Entry(int index) override;
  int FindExact(const std::string& text) override;
  int Add(const std::string& text, uint32_t data) override;
  void Insert(int index, const std::string& text, uint32_t data) override;
  void Delete(int index) override;
  void Reset() override;
  int CurrentSelection() override;
  void SetCurrentSelection(int index) override;
  std::string EditText() override;
  // As if the user typed text: no entry selected.
  void SetEditText(const std::string& text);

 private:
  bool Valid(int index) const { return index >= 0 && index < static_cast<int>(entries_.size()); }

  WindowLock& window_;
  std::vector<HostEntry> entries_;
  int current_ = -1;
  std::string edit_;
};

}  // namespace zl
