// The second yardstick for the window rows of scripts/bench.sh: a plain Qt main window of the
// same kinds of widgets as Zephlink's (menus, a captioned toolbar with an editable drop-down, an
// eight-column list, a status line), made the plain way, with nothing behind it: what a program
// of Zephlink's shape costs.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QTreeWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.setWindowTitle("same widgets");
  for (const char* title : {"&File", "&Edit", "&View", "&Options", "&Help"}) {
    QMenu* menu = window.menuBar()->addMenu(title);
    for (int i = 1; i <= 6; ++i) menu->addAction(QString("Item %1").arg(i));
  }
  QToolBar* toolbar = window.addToolBar("Commands");
  toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  auto* combo = new QComboBox;
  combo->setEditable(true);
  combo->addItems({"Iron Coast (ironcoast.morvane.example)",
                   "Ash Fields (ashfields.morvane.example)",
                   "Salt Reach (saltreach.morvane.example)"});
  toolbar->addWidget(combo);
  const QStyle::StandardPixmap icons[] = {
      QStyle::SP_MediaPlay, QStyle::SP_MediaStop, QStyle::SP_BrowserReload,
      QStyle::SP_FileDialogDetailedView, QStyle::SP_DialogHelpButton};
  for (int i = 0; i < 5; ++i)
    toolbar->addAction(window.style()->standardIcon(icons[i]), QString("Command %1").arg(i + 1));
  auto* list = new QTreeWidget;
  list->setColumnCount(8);
  list->setHeaderLabels({"Host", "Address", "Hop", "Sent", "Recv", "Loss", "Ping", "Average"});
  list->setRootIsDecorated(false);
  window.setCentralWidget(list);
  window.statusBar()->addWidget(new QLabel("Ready"), 1);
  window.resize(640, 400);
  window.show();
  return app.exec();
}
