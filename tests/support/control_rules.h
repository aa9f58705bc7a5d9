// The rules that every result list and host drop-down keeps, the window's and the in-memory one
// alike, as tables of cases: letter case in the drop-down's search, the 259-character cut, and
// what an index outside the entries or rows does. The test of each runs the same tables on it,
// so the two cannot drift apart.
#pragma once

#include <functional>
#include <string>

#include "core/host_combo.h"
#include "core/result_list.h"

namespace zl::test {

// type puts text into combo's edit field as the user's typing would, with no entry selected.
void ExpectDropDownRules(HostCombo& combo, const std::function<void(const std::string&)>& type);

void ExpectResultListRules(ResultList& list);

}  // namespace zl::test
