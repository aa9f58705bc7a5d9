// How probe rows enter the result list: one tab-separated text, cells in column order.
#pragma once

#include <string>
#include <vector>

#include "core/result_list.h"

namespace zl {

inline constexpr char kUnknownHost[] = "* Unknown Host *";

// Splits at tabs: leading tabs skipped, a run of tabs is one separator, a trailing tab ends the
// last cell.
std::vector<std::string> SplitRowText(const std::string& text);

// Appends a row with the text's cells and the rating as its image (kNoImage for none).
void AddResultRow(ResultList& list, const std::string& text, int rating);

// The name shown for a probe answer: "* Unknown Host *" when there is none.
std::string DisplayName(bool has_name, const std::string& name);

}  // namespace zl
