/*
 * Extracts host names from the drop-down's text and moves a chosen entry to its top.
 */
#include "core/host_combo.h"

#include "platform/utf8_text.h"

namespace zl {

std::string HostNameFromText(const std::string& text_in) {
  std::string text = CutUtf8(text_in, 259);
  size_t open = text.find('(');
  if (open == std::string::npos) return text;
  size_t close = text.find(')', open + 1);
  // "Paris (a.example)" gives "a.example"; "Paris (a.ex" gives "a.ex".
  return text.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
}

std::string HostNameFromEntry(HostCombo& combo) { return HostNameFromText(combo.EditText()); }

void PromoteHostEntry(HostCombo& combo, const std::string& text) {
  uint32_t data = 0;
  int found = combo.FindExact(text);
  if (found >= 0) {
    // Read before Delete, after which found no longer names this entry.
    data = combo.Entry(found).data;
    combo.Delete(found);
  }
  combo.Insert(0, text, data);
  combo.SetCurrentSelection(0);
}

}  // namespace zl
