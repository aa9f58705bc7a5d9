// The Route view of a day of a traced route (screenshots/route_record.h) in a window of its own
// on the screen there is, until it is closed: for looking at it under Xvfb at 1x and 2x, and for
// its pictures in docs/screenshots.
//   zl_route_view_window [WIDTH HEIGHT [HOPS]]   (QT_SCALE_FACTOR=2 for 2x)
#include <QApplication>
#include <QDateTime>
#include <QTemporaryDir>

#include "history/ui/latency_history_window.h"
#include "history/ui/route_history_view.h"
#include "screenshots/route_record.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QTemporaryDir files;
  if (!files.isValid()) return 1;
  const std::string record = files.filePath(QStringLiteral("route.sqlite")).toStdString();
  const int64_t now = QDateTime::currentMSecsSinceEpoch();
  const int hops = argc > 3 ? QString(argv[3]).toInt() : 12;
  zl::test::WriteRouteDay(record, now, hops > 0 ? hops : 12);
  zl::LatencyHistoryWindow window(QStringLiteral("Iron Coast"), {}, nullptr);
  window.setAttribute(Qt::WA_DeleteOnClose, false);
  const int width = argc > 2 ? QString(argv[1]).toInt() : 1280;
  const int height = argc > 2 ? QString(argv[2]).toInt() : 760;
  window.resize(width, height);
  window.move(0, 0);
  window.show();
  window.ShowRoute(record, zl::test::kRouteTarget);
  window.Route()->SetCursorTime(now - 5 * zl::kHourMs);
  return app.exec();
}
