// The host drop-down in memory, for every user that has no window: the headless report, the fuzz
// targets and the tests' window. It keeps the rules of the window's drop-down (an editable
// combo box), which a window test checks against the same table of cases:
//
// - Texts are kept byte for byte. An entry keeps its whole text; the edit text holds at most
//   259 characters, cut at a character's end (a stray byte counts as one character).
// - FindExact ignores letter case by Unicode's simple case folding (case_folding.h): É finds é,
//   ẞ finds ß, but "SS" does not find ß. A stray byte compares as U+FFFD, as the window's texts
//   hold it, so any two stray bytes compare equal. The first entry that matches wins.
// - Add and Insert leave the selection on its entry and the edit text as it was, also when the
//   drop-down was empty. Insert's index is clamped: below 0 inserts at the top, past the end
//   appends.
// - Delete of the selected entry leaves no selection and the edit text as it was; a selection
//   below the deleted entry moves up with its entry. An index outside the entries deletes
//   nothing.
// - SetCurrentSelection of an entry sets the edit text to the entry's text; of an index outside
//   the entries (-1 included) it leaves no selection and an empty edit text.
// - Entry of an index outside the entries is an empty text with item data 0.
// - Reset leaves no entries, no selection and an empty edit text.
//
// With a CallLock, every call (also SetEditText and Entries) runs under it.
#pragma once

#include <string>
#include <vector>

#include "core/call_lock.h"
#include "core/host_combo.h"

namespace zl {

class MemoryHostCombo : public HostCombo {
 public:
  explicit MemoryHostCombo(CallLock* lock = nullptr) : lock_(lock) {}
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

  // The text as if the user cleared the selection and typed text.
  void SetEditText(const std::string& text);
  std::vector<HostEntry> Entries();

 private:
  bool Valid(int index) const { return index >= 0 && index < static_cast<int>(entries_.size()); }

  CallLock* const lock_;
  std::vector<HostEntry> entries_;
  int current_ = -1;
  std::string edit_;
};

}  // namespace zl
