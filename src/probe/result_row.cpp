#include "probe/result_row.h"

#include <cstdio>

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

void AddResultRow(ResultList& list, const std::vector<std::string>& cells, int rating) {
  int row = list.AppendRow(cells.empty() ? std::string() : cells[0], rating);
  for (size_t c = 1; c < cells.size() && c < kResultColumns; ++c)
    list.SetCellText(row, static_cast<int>(c), cells[c]);
}

void AddResultRow(ResultList& list, const std::string& text, int rating) {
  AddResultRow(list, SplitRowText(text), rating);
}

std::string PrintableName(const std::string& name) {
  std::string printable;
  printable.reserve(name.size());
  auto escape = [&printable](unsigned char byte) {
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\%03u", static_cast<unsigned>(byte));
    printable += escaped;
  };
  for (size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    // C0 and DEL; and C1 (U+0080 to U+009F) in its UTF-8 form, which terminals may obey too.
    const bool c1 = byte == 0xC2 && i + 1 < name.size() &&
                    static_cast<unsigned char>(name[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(name[i + 1]) <= 0x9F;
    if (c1) {
      escape(byte);
      escape(static_cast<unsigned char>(name[++i]));
    } else if (byte < 0x20 || byte == 0x7F) {
      escape(byte);
    } else {
      printable += name[i];
    }
  }
  return printable;
}

std::string DisplayName(bool has_name, const std::string& name) {
  return has_name && !name.empty() ? PrintableName(name) : kUnknownHost;
}

}  // namespace zl
