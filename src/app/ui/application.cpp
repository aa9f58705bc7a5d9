#include "app/ui/application.h"

#include <QApplication>

namespace zl {

int RunZephlink(int argc, char** argv) {
  QApplication app(argc, argv);
  return 0;
}

}  // namespace zl
