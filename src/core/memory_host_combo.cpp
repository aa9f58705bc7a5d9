/*
 * Keeps the entries, the selected index and the edit text in three fields, and each call reads or
 * changes them under one HoldCallLock. Insert and Delete shift the index so that it follows its
 * entry. SetCurrentSelection copies the entry's text into the edit text, and after that the two no
 * longer depend on each other.
 */
#include "core/memory_host_combo.h"

#include <algorithm>

#include "core/case_folding.h"
#include "platform/utf8_text.h"

namespace zl {
namespace {

// Characters that the edit text holds.
constexpr size_t kEditTextLimit = 259;

}  // namespace

int MemoryHostCombo::Count() {
  HoldCallLock hold(lock_);
  return static_cast<int>(entries_.size());
}

HostEntry MemoryHostCombo::Entry(int index) {
  HoldCallLock hold(lock_);
  return Valid(index) ? entries_[index] : HostEntry{};
}

int MemoryHostCombo::FindExact(const std::string& text) {
  HoldCallLock hold(lock_);
  for (size_t i = 0; i < entries_.size(); ++i)
    if (SameTextIgnoringCase(entries_[i].text, text)) return static_cast<int>(i);
  return -1;
}

int MemoryHostCombo::Add(const std::string& text, uint32_t data) {
  HoldCallLock hold(lock_);
  entries_.push_back({text, data});
  return static_cast<int>(entries_.size()) - 1;
}

void MemoryHostCombo::Insert(int index, const std::string& text, uint32_t data) {
  HoldCallLock hold(lock_);
  // The clamp keeps begin() + index inside the vector; size() itself is a valid place to insert.
  index = std::clamp(index, 0, static_cast<int>(entries_.size()));
  entries_.insert(entries_.begin() + index, {text, data});
  // An entry at or after index has moved one place: with 2 selected, an insert at 2 makes it 3. No
  // selection (-1) is below every clamped index and stays.
  if (current_ >= index) ++current_;
}

void MemoryHostCombo::Delete(int index) {
  HoldCallLock hold(lock_);
  if (!Valid(index)) return;
  entries_.erase(entries_.begin() + index);
  // With 3 selected, deleting 1 makes it 2 and deleting 5 leaves it.
  if (current_ == index)
    current_ = -1;
  else if (current_ > index)
    --current_;
}

void MemoryHostCombo::Reset() {
  HoldCallLock hold(lock_);
  entries_.clear();
  current_ = -1;
  edit_.clear();
}

int MemoryHostCombo::CurrentSelection() {
  HoldCallLock hold(lock_);
  return current_;
}

void MemoryHostCombo::SetCurrentSelection(int index) {
  HoldCallLock hold(lock_);
  if (!Valid(index)) {
    current_ = -1;
    edit_.clear();
    return;
  }
  current_ = index;
  edit_ = CutUtf8(entries_[index].text, kEditTextLimit);
}

std::string MemoryHostCombo::EditText() {
  HoldCallLock hold(lock_);
  return edit_;
}

void MemoryHostCombo::SetEditText(const std::string& text) {
  HoldCallLock hold(lock_);
  // Typed text selects nothing, even when it equals an entry's text.
  current_ = -1;
  edit_ = CutUtf8(text, kEditTextLimit);
}

std::vector<HostEntry> MemoryHostCombo::Entries() {
  HoldCallLock hold(lock_);
  return entries_;
}

}  // namespace zl
