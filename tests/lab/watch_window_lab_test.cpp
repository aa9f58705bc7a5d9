// The route watch in the main window over the lab's real network: the Watch command on the
// drop-down's server, the route's view filled by the machine's engine, and the alert when r2
// starts dropping echoes, through a notifier of the test's.
#include <gtest/gtest.h>

#include <QTreeWidget>
#include <memory>

#include "gui/watch_fakes.h"
#include "lab/lab_window_fixture.h"
#include "support/scoped_env.h"
#include "watch/ui/route_view_window.h"

namespace zl::lab {
namespace {

class WatchWindowLabTest : public LabWindowFixture {};

TEST_F(WatchWindowLabTest, TheWindowsWatchShowsTheRouteAndAlertsOnLoss) {
  if (IsSkipped()) return;
  // The one-watch lock in a folder of this test's, apart from any other watch of this user.
  const std::string runtime =
      (std::filesystem::temp_directory_path() / ("zl-watchwin-" + std::to_string(getpid())))
          .string();
  std::filesystem::create_directories(runtime);
  const test::ScopedEnv runtime_env("XDG_RUNTIME_DIR", runtime);
  auto* notifier = new test::FakeNotifier;  // owned by the window once made
  watch_options_.make_tray = [] { return std::make_unique<test::FakeTray>(); };
  watch_options_.make_notifier = [notifier] { return std::unique_ptr<DesktopNotifier>(notifier); };
  OpenWindow("watch-window", 1000);
  ASSERT_TRUE(WriteProfileString(dir_.string() + "/ZEPHLINK.INI", "Watch", "Interval", "200"));
  window_->HostDropDown()->setEditText(kServer);
  window_->Command(CommandId::kWatch);
  ASSERT_TRUE(window_->Watching().Running()) << window_->StatusText().toStdString();

  // Three rows: r1, r2 and the server, each by the address that answered there.
  QTreeWidget* table = window_->Watching().Session().view()->table();
  const auto address = [&](int row) {
    return table->topLevelItem(row)->text(RouteViewWindow::kAddressColumn).toStdString();
  };
  ASSERT_TRUE(Until([&] { return table->topLevelItemCount() == 3 && address(2) == kServer; }))
      << table->topLevelItemCount();
  EXPECT_EQ(address(0), kRouter1);
  EXPECT_EQ(address(1), kRouter2);
  EXPECT_TRUE(notifier->told.empty());

  // r2 drops a third of what enters it: the server's loss is past 2 %, and the user is told.
  ASSERT_TRUE(lab_->SetLoss(2, 35));
  ASSERT_TRUE(Until([&] { return !notifier->told.empty(); }, 60)) << "no alert";
  EXPECT_EQ(notifier->told[0].first.toStdString(), std::string("Loss on the route to ") + kServer);
  ASSERT_TRUE(lab_->SetLoss(2, 0));

  window_->Command(CommandId::kExit);
  EXPECT_FALSE(window_->Watching().Running());
  std::filesystem::remove_all(runtime);
}

}  // namespace
}  // namespace zl::lab
