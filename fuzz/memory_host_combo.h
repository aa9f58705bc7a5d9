// The host drop-down in memory for the fuzz targets: entries, a selection and an edit text,
// with the drop-down's exact search that ignores the case of ASCII letters.
#pragma once

#include <string>
#include <vector>

#include "core/host_combo.h"
#include "platform/utf8_text.h"

namespace zl::fuzz {

// Only A to Z are folded, so "Host" equals "hOST", while the bytes of a non-ASCII letter must
// match exactly. The size test comes first because the loop indexes b by a's length.
inline bool SameTextIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The edit text is kept apart from the selection: adding, inserting or deleting entries leaves it
// as it was.
class MemoryHostCombo : public HostCombo {
 public:
  int Count() override { return static_cast<int>(entries.size()); }
  HostEntry Entry(int index) override { return entries.at(static_cast<size_t>(index)); }
  int FindExact(const std::string& text) override {
    for (size_t i = 0; i < entries.size(); ++i)
      if (SameTextIgnoringCase(entries[i].text, text)) return static_cast<int>(i);
    return -1;
  }
  int Add(const std::string& text, uint32_t data) override {
    entries.push_back({text, data});
    return Count() - 1;
  }
  void Insert(int index, const std::string& text, uint32_t data) override {
    entries.insert(entries.begin() + index, HostEntry{text, data});
    // The selection stays on its entry, not its position: with 2 selected, an insert at 2 makes it
    // 3. No selection, -1, stays -1 for a valid index.
    if (current >= index) ++current;
  }
  void Delete(int index) override {
    entries.erase(entries.begin() + index);
    // Deleting the selected entry leaves nothing selected; with 2 selected, deleting 0 makes it 1.
    if (current == index)
      current = -1;
    else if (current > index)
      --current;
  }
  void Reset() override {
    entries.clear();
    current = -1;
    edit.clear();
  }
  int CurrentSelection() override { return current; }
  void SetCurrentSelection(int index) override {
    current = index;
    // Selecting -1 empties the edit text too.
    edit = index >= 0 && index < Count() ? entries[static_cast<size_t>(index)].text : "";
  }
  std::string EditText() override { return CutUtf8(edit, 259); }

  std::vector<HostEntry> entries;
  int current = -1;
  std::string edit;
};

}  // namespace zl::fuzz
