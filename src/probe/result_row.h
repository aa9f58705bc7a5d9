// How probe rows enter the result list: their cells in column order, each taken as it is, and
// names from the network made printable before they become a cell.
#pragma once

#include <string>
#include <vector>

#include "core/result_list.h"

namespace zl {

inline constexpr char kUnknownHost[] = "* Unknown Host *";

// Splits at tabs: leading tabs skipped, a run of tabs is one separator, a trailing tab ends the
// last cell.
std::vector<std::string> SplitRowText(const std::string& text);

// Appends a row with these cells, in column order (cells beyond the list's eight are dropped,
// missing ones stay empty), and the rating as its image (kNoImage for none). A cell is never
// split: a tab in a name stays in its cell.
void AddResultRow(ResultList& list, const std::vector<std::string>& cells, int rating);
// The same from one tab-separated text of the program's own (never one holding a name from the
// network, whose tabs would move the cells after it).
void AddResultRow(ResultList& list, const std::string& text, int rating);

// A name from the network (a reverse lookup's, a canonical name) as a cell shows it: each byte
// of a control character (C0, DEL, and C1 in UTF-8) written as a backslash and three decimal
// digits, as DNS's own texts write bytes ("a\009b"), so that it shows, copies and exports as one
// line of printable text.
std::string PrintableName(const std::string& name);

// The name shown for a probe answer, made printable: "* Unknown Host *" when there is none.
std::string DisplayName(bool has_name, const std::string& name);

}  // namespace zl
