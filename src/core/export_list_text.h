// The result list as plain text in columns of fixed character width: a title line, then one
// line per row, every line ending in CR LF. A column's character width follows its width on the
// screen, so a column dragged down to nothing drops out of the text. Used by Edit > Copy and by
// the Link Test's report.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "core/dialog_unit_conversion.h"
#include "core/result_list.h"
#include "core/row_cells.h"

namespace zl {

// Characters of a column `pixels` wide: pixels to dialog units (truncated), times 0.4
// (truncated). A column under 3 dialog units gives 0.
int ExportColumnCharacters(int pixels, DialogBaseUnits units);

// The whole list as text, in UTF-8. The widths are read once, with the titles, and used for
// every line. Each cell is padded with blanks and cut to its width in characters, never inside
// one; a byte that is no UTF-8 becomes U+FFFD, and a control character other than the tab (CR and
// LF among them) a blank, so that a row is always one line. Blanks and tabs at a line's end are
// dropped.
std::string ExportListText(ResultList& list, DialogBaseUnits units);

// The same for rows' cells laid out at the given column widths in pixels, not the list's: the
// Link Test's report takes its rows and widths from the test itself.
std::string ExportRowsText(const std::vector<RowTexts>& rows,
                           const std::array<int, kResultColumns>& pixels, DialogBaseUnits units);

}  // namespace zl
