// The yardstick for the window rows of scripts/bench.sh: a bare Qt main window, shown as
// Zephlink's is, with nothing in it.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.setWindowTitle("bare");
  window.resize(640, 400);
  window.show();
  return app.exec();
}
