#include "app/ui/application.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "app/ui/artwork.h"
#include "app/ui/main_window.h"

namespace zl {
namespace {

bool HasDisplay() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform && *platform) return true;
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wayland && *wayland);
}

}  // namespace

int RunZephlink(int argc, char** argv) {
  if (!HasDisplay()) {
    std::fprintf(stderr,
                 "Zephlink needs a graphical display, and none was found (DISPLAY and "
                 "WAYLAND_DISPLAY are not set).\n"
                 "Start it from a desktop session, or under a virtual display:\n"
                 "  xvfb-run -a %s\n",
                 argc > 0 ? argv[0] : "build/zephlink");
    return 1;
  }
  QApplication app(argc, argv);
  InitResources();
  QApplication::setApplicationName("Zephlink");
  MainWindow window(MainWindow::DefaultOptions());
  window.Start();
  window.show();
  return app.exec();
}

}  // namespace zl
