/*
 * Keeps the drop-down's entries, selected index and edit text in step, each call holding the
 * window lock until it returns. The edit text is stored apart from the entries: selecting an entry
 * copies its text there, while typed text clears the selection. Texts are cut to the limit on the
 * way in.
 */
#include "report/memory_host_combo.h"

#include <algorithm>
#include <cctype>

#include "platform/utf8_text.h"

namespace zl {
namespace {

// Characters, as the drop-down counts them.
constexpr size_t kTextLimit = 259;

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
  // Sizes are compared first because std::equal reads as many characters of b as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

HostEntry MemoryHostCombo::Entry(int index) {
  OnWindowThread on(window_);
  return Valid(index) ? entries_[index] : HostEntry{};
}

int MemoryHostCombo::FindExact(const std::string& text) {
  OnWindowThread on(window_);
  for (size_t i = 0; i < entries_.size(); ++i)
    if (EqualIgnoringCase(entries_[i].text, text)) return static_cast<int>(i);
  return -1;
}

int MemoryHostCombo::Add(const std::string& text, uint32_t data) {
  OnWindowThread on(window_);
  entries_.push_back({CutUtf8(text, kTextLimit), data});
  return static_cast<int>(entries_.size()) - 1;
}

void MemoryHostCombo::Insert(int index, const std::string& text, uint32_t data) {
  OnWindowThread on(window_);
  index = std::clamp(index, 0, static_cast<int>(entries_.size()));
  entries_.insert(entries_.begin() + index, {CutUtf8(text, kTextLimit), data});
  // Keeps the same entry selected: with 2 selected, an insert at 1 makes it 3. No selection, -1,
  // is below every index and stays.
  if (current_ >= index) ++current_;
}

void MemoryHostCombo::Delete(int index) {
  OnWindowThread on(window_);
  if (!Valid(index)) return;
  entries_.erase(entries_.begin() + index);
  // Deleting the selected entry clears the selection but leaves the edit text.
  if (current_ == index)
    current_ = -1;
  else if (current_ > index)
    --current_;
}

void MemoryHostCombo::Reset() {
  OnWindowThread on(window_);
  entries_.clear();
  current_ = -1;
  edit_.clear();
}

void MemoryHostCombo::SetCurrentSelection(int index) {
  OnWindowThread on(window_);
  // An index out of range, such as -1, deselects and keeps the edit text.
  if (!Valid(index)) {
    current_ = -1;
    return;
  }
  current_ = index;
  edit_ = entries_[index].text;
}

void MemoryHostCombo::SetEditText(const std::string& text) {
  OnWindowThread on(window_);
  current_ = -1;
  edit_ = CutUtf8(text, kTextLimit);
}

int MemoryHostCombo::Count() {
  OnWindowThread on(window_);
  return static_cast<int>(entries_.size());
}

int MemoryHostCombo::CurrentSelection() {
  OnWindowThread on(window_);
  return current_;
}

std::string MemoryHostCombo::EditText() {
  OnWindowThread on(window_);
  return edit_;
}

}  // namespace zl
