#include "probe/result_row.h"

namespace zl {

std::vector<std::string> SplitRowText(const std::string& text) {
  std::vector<std::string> cells;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == '\t') ++i;
    if (i >= text.size()) break;
    size_t end = text.find('\t', i);
    if (end == std::string::npos) end = text.size();
    cells.push_back(text.substr(i, end - i));
    i = end;
  }
  return cells;
}

void AddResultRow(ResultList& list, const std::string& text, int rating) {
  std::vector<std::string> cells = SplitRowText(text);
  int row = list.AppendRow(cells.empty() ? std::string() : cells[0], rating);
  for (size_t c = 1; c < cells.size() && c < kResultColumns; ++c)
    list.SetCellText(row, static_cast<int>(c), cells[c]);
}

std::string DisplayName(bool has_name, const std::string& name) {
  return has_name && !name.empty() ? name : kUnknownHost;
}

}  // namespace zl
