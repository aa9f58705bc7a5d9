// Edit > Copy of the main window on the offscreen platform: the result list as aligned text on
// the system clipboard.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMenuBar>

#include "app/ui/main_window.h"
#include "core/command_ids.h"
#include "gui/window_fixture.h"

namespace zl {
namespace {

class CopyCommandTest : public test::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    Open();
    window->Command(kCmdAdvanced);
  }
  // Column `column` as wide as `characters` characters of the export.
  void SetCharacters(int column, int characters) {
    // 0.4 characters per dialog unit; the middle of the range that gives `characters`.
    const int dialog_units = characters == 0 ? 0 : (characters * 5 + 2) / 2;
    const int pixels = (dialog_units * window->ListUnits().x + 3) / 4;
    window->ResultTree()->setColumnWidth(column, pixels);
  }
  void AddRow(const std::string& name, const std::string& address, const std::string& average) {
    ResultList& list = window->List();
    const int row = list.AppendRow(name, 3);
    list.SetCellText(row, kColAddress, address);
    list.SetCellText(row, kColPingAvg, average);
  }
  QAction* CopyItem() {
    for (QAction* top : window->menuBar()->actions()) {
      if (top->menu() == nullptr) continue;
      for (QAction* item : top->menu()->actions())
        if (item->text() == "&Copy") return item;
    }
    return nullptr;
  }
};

TEST_F(CopyCommandTest, PutsTheListOnTheClipboardInItsColumnsWithCrLf) {
  for (int c = 0; c < kResultColumns; ++c) SetCharacters(c, 0);
  SetCharacters(0, 10);
  SetCharacters(1, 10);
  SetCharacters(4, 9);
  AddRow("gw.lab.example ", "198.51.100.1 ", "120 ");
  AddRow("caf\xc3\xa9.example ", "192.0.2.9 ", "120 ");
  AddRow(" ", " ", " ");
  QApplication::clipboard()->setText("stale");

  ASSERT_NE(CopyItem(), nullptr);
  CopyItem()->trigger();
  // The columns count characters: "café.examp" is ten of them in eleven bytes.
  EXPECT_EQ(QApplication::clipboard()->text(),
            QString::fromUtf8("Host Name IP AddressPing Avg\r\n"
                              "gw.lab.exa198.51.100120\r\n"
                              "caf\xc3\xa9.examp192.0.2.9 120\r\n"
                              "\r\n"));
  // The list itself is as it was.
  EXPECT_EQ(window->List().RowCount(), 3);
  EXPECT_EQ(window->List().CellText(0, kColHostName), "gw.lab.example ");
}

TEST_F(CopyCommandTest, AnEmptyListGivesTheTitleLineAlone) {
  QApplication::clipboard()->setText("stale");
  window->Command(kCmdCopy);
  const QString text = QApplication::clipboard()->text();
  EXPECT_TRUE(text.startsWith("Host Name")) << text.toStdString();
  EXPECT_TRUE(text.endsWith("Ping best/worst\r\n")) << text.toStdString();
  EXPECT_EQ(text.count("\r\n"), 1);
}

}  // namespace
}  // namespace zl
