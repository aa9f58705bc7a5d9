/*
 * Hangs a finder on a window as a child object, and finds it again by climbing from a widget
 * through its parents, looking only among the direct children of each, so the nearest one wins.
 */
#include "evidence/ui/report_record.h"

#include <utility>

namespace zl {

ReportRecordSource::ReportRecordSource(QObject* window, ReportRecordFinder find)
    : QObject(window), find_(std::move(find)) {}

void ReportRecordSource::Attach(QObject* window, ReportRecordFinder find) {
  new ReportRecordSource(window, std::move(find));  // owned by the window
}

ReportRecordFinder ReportRecordSource::Of(const QObject* widget) {
  for (const QObject* at = widget; at; at = at->parent()) {
    if (const auto* source =
            at->findChild<ReportRecordSource*>(QString(), Qt::FindDirectChildrenOnly))
      return source->find_;
  }
  return {};
}

}  // namespace zl
