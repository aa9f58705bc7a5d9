#include "core/export_list_text.h"

#include <array>
#include <cstdint>
#include <string_view>

#include "core/string_table.h"
#include "platform/utf8_text.h"

namespace zl {

namespace {

constexpr int kFirstColumnTitle = 1;

// Whether the character of `length` bytes at text[i] would break a line or steer a terminal or
// a text view: a control character other than the tab (C0, DEL, C1) or the line and paragraph
// separators.
bool IsLayoutBreaking(std::string_view text, size_t i, size_t length) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[i + k]); };
  if (length == 1) return (byte(0) < 0x20 && byte(0) != '\t') || byte(0) == 0x7F;
  if (length == 2) return byte(0) == 0xC2 && byte(1) < 0xA0;
  return length == 3 && byte(0) == 0xE2 && byte(1) == 0x80 && (byte(2) == 0xA8 || byte(2) == 0xA9);
}

// A cell as the table shows it: valid UTF-8 (a stray byte becomes U+FFFD, so one odd name cannot
// make the whole report undecodable), a layout-breaking character a blank, one for one, so that
// every line of the table stays one line and the columns keep their character counts.
std::string TableText(std::string_view cell) {
  const std::string valid = ValidUtf8(cell);
  std::string out;
  out.reserve(valid.size());
  for (size_t i = 0; i < valid.size();) {
    const size_t length = Utf8SequenceLength(valid, i);
    if (IsLayoutBreaking(valid, i, length))
      out += ' ';
    else
      out.append(valid, i, length);
    i += length;
  }
  return out;
}

// The cell cut or padded with blanks to `width` characters; a cut never splits a character.
void AppendCell(std::string& out, const std::string& cell, int width) {
  const std::string text = TableText(cell);
  const std::string_view cut = Utf8Prefix(text, static_cast<size_t>(width));
  out.append(cut);
  out.append(static_cast<size_t>(width) - Utf8Characters(cut), ' ');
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
  const int64_t dialog_units = int64_t{pixels} * 4 / units.x;
  return static_cast<int>(static_cast<double>(dialog_units) * 0.4);
}

namespace {

// The title line and then each row that next_row gives, until it gives none.
template <typename NextRow>
std::string ExportTable(const std::array<int, kResultColumns>& pixels, DialogBaseUnits units,
                        NextRow next_row) {
  std::array<int, kResultColumns> widths{};
  std::string out;
  size_t line_start = 0;
  for (int column = 0; column < kResultColumns; ++column) {
    widths[column] = ExportColumnCharacters(pixels[column], units);
    AppendCell(out, LoadString(kFirstColumnTitle + column), widths[column]);
  }
  EndLine(out, line_start);
  while (const RowTexts* cells = next_row()) {
    line_start = out.size();
    for (int column = 0; column < kResultColumns; ++column)
      AppendCell(out, (*cells)[column], widths[column]);
    EndLine(out, line_start);
  }
  return out;
}

}  // namespace

std::string ExportRowsText(const std::vector<RowTexts>& rows,
                           const std::array<int, kResultColumns>& pixels, DialogBaseUnits units) {
  size_t next = 0;
  return ExportTable(pixels, units, [&]() -> const RowTexts* {
    return next < rows.size() ? &rows[next++] : nullptr;
  });
}

std::string ExportListText(ResultList& list, DialogBaseUnits units) {
  // The widths are read once, before the rows.
  std::array<int, kResultColumns> pixels{};
  for (int column = 0; column < kResultColumns; ++column) pixels[column] = list.ColumnWidth(column);
  int row = 0;
  RowTexts cells;
  return ExportTable(pixels, units, [&]() -> const RowTexts* {
    const std::optional<ListedRow> listed = list.RowAt(row++);
    if (!listed) return nullptr;
    cells = RowCells(*listed);
    return &cells;
  });
}

}  // namespace zl
