// The results dialog of the Link Test's extended diagnostics: the hops that answered below
// average or worse, a warning for a long route, and the report to read or to mail.
#pragma once

#include <QString>
#include <functional>
#include <string>

#include "core/dialog_unit_conversion.h"
#include "core/result_list.h"
#include "core/status_line.h"
#include "platform/resolver.h"

class QWidget;

namespace zl {

// Shows the dialog modally over `owner` (the main window) and returns when it is closed.
// `main_list` is the main window's list, read once when the dialog opens; `chosen_host` is the
// host of the drop-down; the mail goes to the desktop's mail program through `open_url`; Who Is
// reports in `status` and asks `resolver`.
void RunResultsDialog(QWidget* owner, StatusLine& status, const Resolver& resolver,
                      const std::function<void(const QString&)>& open_url,
                      const std::string& report, ResultList& main_list,
                      const std::string& chosen_host, DialogBaseUnits units);

}  // namespace zl
