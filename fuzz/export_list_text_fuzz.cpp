// The table export: any cells (host names are outside text, in UTF-8 or not) in any column
// widths give lines that end in CR LF and nowhere else, valid UTF-8, and columns that keep
// their character counts: each cell cut or padded to its column's width in whole characters.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/dialog_unit_conversion.h"
#include "core/export_list_text.h"
#include "core/string_table.h"
#include "fuzz_check.h"
#include "platform/utf8_text.h"

namespace {

constexpr zl::DialogBaseUnits kBase{8, 16};

// A cell's characters as the table must show them, decoded on their own: a stray byte is
// U+FFFD, a control character other than the tab (C0, DEL, C1) or a line or paragraph separator
// a blank. Each element is one character's UTF-8.
std::vector<std::string> ShownCharacters(const std::string& cell) {
  std::vector<std::string> characters;
  for (size_t i = 0; i < cell.size();) {
    const size_t length = zl::Utf8SequenceLength(cell, i);
    if (length == 0) {
      characters.push_back("\xEF\xBF\xBD");
      ++i;
      continue;
    }
    std::string character = cell.substr(i, length);
    uint32_t code = static_cast<unsigned char>(character[0]);
    if (length == 2)
      code = ((code & 0x1F) << 6) | (static_cast<unsigned char>(character[1]) & 0x3F);
    if (length == 3) {
      code = ((code & 0x0F) << 12) | ((static_cast<unsigned char>(character[1]) & 0x3F) << 6) |
             (static_cast<unsigned char>(character[2]) & 0x3F);
    }
    const bool control = (code < 0x20 && code != '\t') || (code >= 0x7F && code < 0xA0) ||
                         code == 0x2028 || code == 0x2029;
    characters.push_back(control ? std::string(" ") : character);
    i += length;
  }
  return characters;
}

std::string ExpectedLine(const std::vector<std::string>& cells, const std::vector<int>& widths) {
  std::string line;
  for (size_t column = 0; column < cells.size(); ++column) {
    const std::vector<std::string> shown = ShownCharacters(cells[column]);
    for (int k = 0; k < widths[column]; ++k)
      line += static_cast<size_t>(k) < shown.size() ? shown[static_cast<size_t>(k)] : " ";
  }
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  std::array<int, zl::kResultColumns> pixels{};
  std::vector<int> widths;
  for (int column = 0; column < zl::kResultColumns; ++column) {
    // Up to 160 dialog units: a column of 0 to 64 characters.
    const int units = input.ConsumeIntegralInRange<int>(0, 160);
    pixels[column] = zl::DialogUnitsToPixelsX(static_cast<uint32_t>(units), kBase);
    widths.push_back(zl::ExportColumnCharacters(pixels[column], kBase));
    ZL_FUZZ_CHECK(widths.back() >= 0 && widths.back() <= units);
  }
  // Cells of any bytes: a name from the network reaches a cell as it came.
  const int rows = input.ConsumeIntegralInRange<int>(0, 6);
  std::vector<zl::RowTexts> table(static_cast<size_t>(rows));
  for (zl::RowTexts& cells : table)
    for (std::string& cell : cells) cell = input.ConsumeRandomLengthString(300);

  const std::string text = zl::ExportRowsText(table, pixels, kBase);

  ZL_FUZZ_CHECK(zl::IsUtf8(text));
  // Every line, the last one included, ends in CR LF, and no CR or LF stands anywhere else.
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      ZL_FUZZ_CHECK(i + 1 < text.size() && text[i + 1] == '\n');
      lines.push_back(text.substr(start, i - start));
      start = i + 2;
      ++i;
    } else {
      ZL_FUZZ_CHECK(text[i] != '\n');
    }
  }
  ZL_FUZZ_CHECK(start == text.size());
  ZL_FUZZ_CHECK(lines.size() == static_cast<size_t>(rows) + 1);

  std::vector<std::string> titles;
  for (int column = 0; column < zl::kResultColumns; ++column)
    titles.push_back(zl::LoadString(1 + column));
  ZL_FUZZ_CHECK(lines[0] == ExpectedLine(titles, widths));
  for (int row = 0; row < rows; ++row) {
    const std::vector<std::string> cells(table[static_cast<size_t>(row)].begin(),
                                         table[static_cast<size_t>(row)].end());
    const std::string& line = lines[static_cast<size_t>(row) + 1];
    // The line's characters stand where the columns' widths put them, none of them cut.
    ZL_FUZZ_CHECK(line == ExpectedLine(cells, widths));
    ZL_FUZZ_CHECK(line.empty() || (line.back() != ' ' && line.back() != '\t'));
  }
  return 0;
}
