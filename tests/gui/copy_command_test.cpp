// Edit > Copy of the main window on the offscreen platform: the result list on the system
// clipboard, laid out by the export (core/export_list_text) at the columns' widths on screen.
// How the export lays out a list, its tests say.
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
    window->Command(CommandId::kAdvanced);
  }
  // Column `column` as wide as `characters` characters of the export.
  void SetCharacters(int column, int characters) {
    // 0.4 characters per dialog unit; the middle of the range that gives `characters`.
    const int dialog_units = characters == 0 ? 0 : (characters * 5 + 2) / 2;
    const int pixels = (dialog_units * window->ListUnits().x + 3) / 4;
    window->ResultTree()->setColumnWidth(column, pixels);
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

TEST_F(CopyCommandTest, PutsTheListAtItsWidthsOnScreenOnTheClipboard) {
  // Two columns of ten characters; the others narrowed until they drop out.
  for (int c = 0; c < kResultColumns; ++c) SetCharacters(c, 0);
  SetCharacters(kColHostName, 10);
  SetCharacters(kColAddress, 10);
  ResultList& list = window->List();
  list.AppendRow(test::HostRow("caf\xc3\xa9.example", "192.0.2.9", 3));
  QApplication::clipboard()->setText("stale");

  ASSERT_NE(CopyItem(), nullptr);
  CopyItem()->trigger();
  // Characters, not bytes, from the window's list to the clipboard: "café.examp" is ten of
  // them in eleven bytes.
  EXPECT_EQ(QApplication::clipboard()->text(),
            QString::fromUtf8("Host Name IP Address\r\ncaf\xc3\xa9.examp192.0.2.9\r\n"));
  // The list itself is as it was.
  EXPECT_EQ(list.RowCount(), 1);
  EXPECT_EQ(list.CellText(0, kColHostName), "caf\xc3\xa9.example ");
}

}  // namespace
}  // namespace zl
