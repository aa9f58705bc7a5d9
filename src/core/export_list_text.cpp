#include "core/export_list_text.h"

#include <array>

#include "core/string_table.h"

namespace zl {

namespace {

constexpr int kFirstColumnTitle = 1;

void AppendCell(std::string& out, const std::string& cell, int width) {
  std::string padded = cell;
  if (padded.size() < static_cast<size_t>(width)) padded.resize(static_cast<size_t>(width), ' ');
  out.append(padded, 0, static_cast<size_t>(width));
}

void EndLine(std::string& out, size_t line_start) {
  size_t end = out.size();
  while (end > line_start && (out[end - 1] == ' ' || out[end - 1] == '\t')) --end;
  out.resize(end);
  out += "\r\n";
}

}  // namespace

int ExportColumnCharacters(int pixels, DialogBaseUnits units) {
  if (pixels <= 0 || units.x <= 0) return 0;
  // Truncating on purpose: the text keeps to the room the column has on the screen.
  const int dialog_units = pixels * 4 / units.x;
  return static_cast<int>(static_cast<double>(dialog_units) * 0.4);
}

std::string ExportListText(ResultList& list, DialogBaseUnits units) {
  std::array<int, kResultColumns> widths{};
  std::string out;
  size_t line_start = 0;
  for (int column = 0; column < kResultColumns; ++column) {
    widths[column] = ExportColumnCharacters(list.ColumnWidth(column), units);
    AppendCell(out, LoadString(kFirstColumnTitle + column), widths[column]);
  }
  EndLine(out, line_start);
  const int rows = list.RowCount();
  for (int row = 0; row < rows; ++row) {
    line_start = out.size();
    for (int column = 0; column < kResultColumns; ++column) {
      AppendCell(out, list.CellText(row, column), widths[column]);
    }
    EndLine(out, line_start);
  }
  return out;
}

}  // namespace zl
