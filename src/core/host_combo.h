// The host drop-down as the logic sees it: entries with item data, a selection and an edit
// text. The main window implements it on its combo box; everything without a window uses
// MemoryHostCombo (memory_host_combo.h), whose header writes down the rules both keep.
#pragma once

#include <cstdint>
#include <string>

namespace zl {

// Item data of a game server: its UTC offset in the high half, 0x80 in the low half.
inline uint32_t ServerItemData(int offset) {
  return (static_cast<uint32_t>(offset & 0xFFFF) << 16) | 0x80u;
}

struct HostEntry {
  std::string text;
  uint32_t data = 0;  // 0 for a user's host
};

class HostCombo {
 public:
  virtual ~HostCombo() = default;
  virtual int Count() = 0;
  virtual HostEntry Entry(int index) = 0;
  // Index of the entry whose text equals text, letter case ignored; -1 when none.
  virtual int FindExact(const std::string& text) = 0;
  virtual int Add(const std::string& text, uint32_t data) = 0;  // at the end; returns its index
  virtual void Insert(int index, const std::string& text, uint32_t data) = 0;
  virtual void Delete(int index) = 0;
  virtual void Reset() = 0;                         // no entries, no selection, empty text
  virtual int CurrentSelection() = 0;               // -1 for none
  virtual void SetCurrentSelection(int index) = 0;  // also sets the edit text
  virtual std::string EditText() = 0;               // at most 259 characters, never part of one
};

// The host name in the drop-down's text: the part after the first "(" up to the first ")"
// after it (or the end), else the whole text.
std::string HostNameFromEntry(HostCombo& combo);
std::string HostNameFromText(const std::string& text);

// Moves text to the top of the drop-down (keeping the item data of an entry with the same text,
// letter case ignored) and selects it.
void PromoteHostEntry(HostCombo& combo, const std::string& text);

}  // namespace zl
