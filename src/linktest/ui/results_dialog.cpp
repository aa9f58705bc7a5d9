#include "linktest/ui/results_dialog.h"

namespace zl {

void RunResultsDialog(QWidget*, StatusLine&, const Resolver&,
                      const std::function<void(const QString&)>&, const std::string&, ResultList&,
                      const std::string&, DialogBaseUnits) {}

}  // namespace zl
