// The latency history of a traced route, polled in the lab with a lossy link: the charts show
// lost probes on the hops behind the link, in the share the link drops, and none before it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QThread>
#include <cmath>
#include <filesystem>

#include "app/ui/main_window.h"
#include "core/command_ids.h"
#include "gui/in_process_history_factory.h"
#include "lab/lab_window_fixture.h"
#include "platform/net_services.h"

namespace zl::lab {
namespace {

constexpr int kDropPercent = 30;
constexpr uint32_t kProbesPerHop = 120;

class LatencyHistoryLabTest : public LabWindowFixture {
 protected:
  void SetUp() override {
    LabTestFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    OpenWindow("history", 200);
    window_->Settings().Set(kPingPause, 0);
    window_->show();
  }
  uint32_t Probes(int row) {
    return window_->ResultTree()->topLevelItem(row)->text(6).section('/', 1).trimmed().toUInt();
  }
};

TEST_F(LatencyHistoryLabTest, TheLossyLinksHopsShowLostProbesInTheShareItDrops) {
  // Trace first, with every link sound: r1, r2, the server.
  window_->HostDropDown()->setEditText("203.0.113.10");
  window_->Command(CommandId::kTraceroute);
  ASSERT_TRUE(Until([&] { return window_->RunningTrace() == nullptr; }, 30));
  ASSERT_EQ(window_->ResultTree()->topLevelItemCount(), 3);
  std::vector<LatencyHistoryWindow*> charts;
  for (int row = 0; row < 3; ++row)
    charts.push_back(test::ChartOf(window_->OpenLatencyHistory(row)));

  // Then r2 drops a share of what comes in from r1: r2 itself and the server behind it lose
  // probes, r1 none.
  ASSERT_TRUE(lab_->SetLoss(2, kDropPercent));
  window_->Command(CommandId::kPoll);
  ASSERT_TRUE(Until(
      [&] {
        return Probes(0) >= kProbesPerHop && Probes(1) >= kProbesPerHop &&
               Probes(2) >= kProbesPerHop;
      },
      120));
  window_->Command(CommandId::kPoll);
  ASSERT_FALSE(window_->Poll().On());

  for (int row = 0; row < 3; ++row) {
    SCOPED_TRACE("hop row " + std::to_string(row));
    auto history = window_->History().Row(row);
    ASSERT_NE(history, nullptr);
    const uint32_t probes = Probes(row);
    ASSERT_EQ(history->samples().size(), probes);
    // The chart draws every probe the row counted, its losses as markers.
    ASSERT_TRUE(Until(
        [&] {
          return static_cast<uint32_t>(charts[row]->ReplyPoints() + charts[row]->LossPoints()) ==
                 probes;
        },
        5));
    const int lost = charts[row]->LossPoints();
    EXPECT_EQ(static_cast<size_t>(lost), history->LostCount());
    EXPECT_EQ(history->figures().probes_sent - history->figures().replies,
              static_cast<uint32_t>(lost));
    if (row == 0) {
      EXPECT_EQ(lost, 0);
      continue;
    }
    // A binomial share: within four and a half standard deviations of the drop rate.
    const double p = kDropPercent / 100.0;
    const double sd = std::sqrt(probes * p * (1 - p));
    EXPECT_NEAR(lost, probes * p, 4.5 * sd) << lost << " of " << probes;
    // Lost where they happened: between the replies, not bunched at one end.
    const auto& samples = history->samples();
    size_t first_half = 0;
    for (size_t i = 0; i < samples.size() / 2; ++i) first_half += samples[i].lost;
    EXPECT_GT(first_half, 0u);
    EXPECT_LT(first_half, static_cast<size_t>(lost));
  }
}

}  // namespace
}  // namespace zl::lab
