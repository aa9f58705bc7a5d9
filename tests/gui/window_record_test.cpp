// The main window's record of polling: what polling probed is in record.sqlite beside the
// window's ZEPHLINK.INI once the window has closed, between the marks of polling.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/ui/main_window.h"
#include "app/ui/settings_dialog.h"
#include "core/command_ids.h"
#include "gui/window_fixture.h"
#include "history/ui/latency_history_window.h"
#include "record/record_reader.h"
#include "support/fakes.h"

namespace zl {
namespace {

using test::Until;

class WindowRecordTest : public test::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    resolver.AddHost("game.example", "game.example", {"203.0.113.9"});
    // Every third echo is lost; the others take 40, 41, 42 ... ms.
    echo.SetScript([this](const EchoOptions& o) -> EchoReply {
      const int n = ++echoes;
      if (n % 3 == 0) return {IpAddress{}, 11010, 0};
      return {o.destination, 0, static_cast<uint32_t>(40 + n)};
    });
  }
  // Pings the game server, polls it until `polls` probes counted, and closes the window.
  void PollAndClose(uint32_t polls) {
    Open();
    window->HostDropDown()->setEditText("game.example");
    window->Command(CommandId::kPing);
    ASSERT_EQ(window->ResultTree()->topLevelItemCount(), 1);
    window->Command(CommandId::kPoll);
    ASSERT_TRUE(Until([&] { return window->List().Row(0).polls.probes_sent >= polls; }));
    window->close();
    window.reset();
  }
  std::string RecordPath() const { return (dir / "record.sqlite").string(); }
  std::atomic<int> echoes{0};
};

TEST_F(WindowRecordTest, ThePolledProbesAreInTheRecordWithThePollingSpan) {
  const int64_t before = UtcNowMs();
  PollAndClose(6);
  const int64_t after = UtcNowMs();
  ASSERT_TRUE(std::filesystem::exists(RecordPath()));
  RecordReader reader;
  ASSERT_EQ(reader.Open(RecordPath(), RecordReadMode::kUntouched), RecordOpenResult::kOk);
  // The fake resolver names no address, so the row is "* Unknown Host *": found by its address.
  auto range = reader.Range("203.0.113.9", before - 1000, after + 1000, RangeDetail::kFinest);
  ASSERT_TRUE(range.has_value()) << reader.ErrorMessage();
  ASSERT_EQ(range->series.size(), 1u);
  EXPECT_EQ(range->series[0].key.address, "203.0.113.9");
  // Named as the row names it, without the cell's trailing blank, so it is found by that name.
  EXPECT_EQ(range->series[0].key.host, "* Unknown Host *");
  EXPECT_EQ(range->series[0].key.hop, 0);
  ASSERT_GE(range->samples.size(), 6u);
  // The ping's own echo is not polling's: the record's first sample is the first poll, the
  // second echo; every third echo was lost.
  int lost = 0;
  for (size_t i = 0; i < range->samples.size(); ++i) {
    const RangeSample& s = range->samples[i];
    const int n = static_cast<int>(i) + 2;
    if (n % 3 == 0) {
      EXPECT_FALSE(s.rtt_us.has_value()) << i;
      EXPECT_EQ(s.status, 11010u) << i;
      ++lost;
    } else {
      ASSERT_TRUE(s.rtt_us.has_value()) << i;
      EXPECT_EQ(*s.rtt_us, 1000u * (40 + n)) << i;
    }
    EXPECT_GE(s.time_ms, before);
    EXPECT_LE(s.time_ms, after);
  }
  EXPECT_GT(lost, 0);
  // Polling ran only inside the window's life: the record has gaps before and after it and
  // none among the samples.
  ASSERT_FALSE(range->gaps.empty());
  for (const TimeSpan& gap : range->gaps) {
    EXPECT_TRUE(gap.to_ms <= range->samples.front().time_ms ||
                gap.from_ms > range->samples.back().time_ms)
        << gap.from_ms << ".." << gap.to_ms;
  }
}

TEST_F(WindowRecordTest, RecordsNothingWhenTheSettingsSayNo) {
  std::ofstream(files.settings_file) << "[Record]\nEnabled=0\n";
  PollAndClose(3);
  EXPECT_FALSE(std::filesystem::exists(RecordPath()));
}

// The threads of this process named name (as /proc lists them).
int ThreadsNamed(const std::string& name) {
  int n = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string line;
    if (std::getline(comm, line) && line == name) ++n;
  }
  return n;
}

// A window that has polled nothing has no record open: no file made, no writer thread, though
// a ping ran and a chart of the host read the record; the first poll opens it.
TEST_F(WindowRecordTest, TheRecordOpensWithTheFirstProbeToRecord) {
  Open();
  window->HostDropDown()->setEditText("game.example");
  window->Command(CommandId::kPing);
  ASSERT_EQ(window->ResultTree()->topLevelItemCount(), 1);
  window->Command(CommandId::kLatencyHistory);
  ASSERT_EQ(window->HistoryWindows().size(), 1u);
  QCoreApplication::processEvents();
  ASSERT_NE(window->Record(), nullptr) << "recording is on";
  EXPECT_EQ(ThreadsNamed("zl-record"), 0);
  EXPECT_EQ(window->Record()->Status(), RecordStatus::kOff);
  EXPECT_FALSE(std::filesystem::exists(RecordPath()));
  EXPECT_FALSE(std::filesystem::exists(RecordPath() + "-wal"));

  window->Command(CommandId::kPoll);
  ASSERT_TRUE(Until([&] { return window->Record()->Status() == RecordStatus::kRecording; }));
  EXPECT_EQ(ThreadsNamed("zl-record"), 1);
  EXPECT_TRUE(std::filesystem::exists(RecordPath()));
  window->close();
  window.reset();
  EXPECT_EQ(ThreadsNamed("zl-record"), 0);
}

// A damaged record is left as it is until the first probe is to be recorded; then it is moved
// aside and the window says where it went, once.
TEST_F(WindowRecordTest, ADamagedRecordIsMovedAsideWithTheFirstProbeAndTheWindowSaysSo) {
  const std::string damaged = "not a database, not at all";
  std::ofstream(RecordPath(), std::ios::binary) << damaged;
  std::vector<QString> notices;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      notices.push_back(box->text());
      box->accept();
    }
  });
  answer.start(5);
  Open();
  window->HostDropDown()->setEditText("game.example");
  window->Command(CommandId::kPing);
  QCoreApplication::processEvents();
  EXPECT_TRUE(notices.empty());
  std::ifstream in(RecordPath(), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), damaged) << "untouched";

  window->Command(CommandId::kPoll);
  ASSERT_TRUE(Until([&] { return !notices.empty(); }));
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_TRUE(notices[0].contains("was damaged")) << notices[0].toStdString();
  EXPECT_TRUE(notices[0].contains("record.sqlite.damaged-")) << notices[0].toStdString();
  EXPECT_EQ(window->Record()->Status(), RecordStatus::kRecording);
  window->Command(CommandId::kPoll);
  window->close();
  window.reset();
  EXPECT_EQ(notices.size(), 1u);
}

// The settings dialog's record part: "Clear the record..." asks first and clears only on yes; a
// number of days outside 1 to 365 is refused; OK saves [Record] beside the file's other keys and
// turns recording off at once.
TEST_F(WindowRecordTest, TheSettingsClearAfterAskingRefuseBadDaysAndSaveTheRecordSection) {
  std::ofstream(files.settings_file) << "[Other]\nKey=kept\n";
  std::vector<QString> asked_texts;
  bool answer = false;
  options.ask_clear_record = [&](QWidget*, const QString& text) {
    asked_texts.push_back(text);
    return answer;
  };
  Open();
  window->HostDropDown()->setEditText("game.example");
  window->Command(CommandId::kPing);
  window->Command(CommandId::kPoll);
  ASSERT_TRUE(Until([&] { return window->List().Row(0).polls.probes_sent >= 3; }));
  window->Command(CommandId::kPoll);
  ASSERT_NE(window->Record(), nullptr);
  window->Record()->Flush();
  ASSERT_GT(window->Record()->WrittenSamples(), 0u);

  QString refusal;
  bool dialog_seen = false;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<SettingsDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    dialog_seen = true;
    ASSERT_NE(dialog->record_box(), nullptr);
    EXPECT_TRUE(dialog->record_box()->isChecked());
    EXPECT_EQ(dialog->keep_days_edit()->text(), "30");
    // No: the record keeps its samples.
    dialog->clear_record_button()->click();
    EXPECT_EQ(asked_texts.size(), 1u);
    RecordReader reader;
    ASSERT_EQ(reader.Open(RecordPath(), RecordReadMode::kBesideWriter), RecordOpenResult::kOk);
    auto kept = reader.Range("203.0.113.9", 0, UtcNowMs() + 1000, RangeDetail::kFinest);
    ASSERT_TRUE(kept.has_value());
    EXPECT_FALSE(kept->samples.empty());
    reader.Close();
    // Yes: cleared.
    answer = true;
    dialog->clear_record_button()->click();
    EXPECT_EQ(asked_texts.size(), 2u);
    // 0 days is refused, and nothing is stored.
    dialog->record_box()->setChecked(false);
    dialog->keep_days_edit()->setText("0");
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      refusal = box->text();
      box->accept();
    });
    dialog->ok_button()->click();
    EXPECT_TRUE(dialog->isVisible());
    dialog->keep_days_edit()->setText("90");
    dialog->ok_button()->click();
  });
  window->Command(CommandId::kSettings);
  ASSERT_TRUE(dialog_seen);
  EXPECT_TRUE(refusal.contains("Keep it for N days: 0 (from 1 to 365)")) << refusal.toStdString();
  EXPECT_EQ(window->Record(), nullptr);  // recording is off at once
  ProfileFile ini;
  ASSERT_TRUE(ReadProfileFile(files.settings_file, &ini));
  EXPECT_EQ(ini.Find("Record", "Enabled"), "0");
  EXPECT_EQ(ini.Find("Record", "KeepDays"), "90");
  EXPECT_EQ(ini.Find("Other", "Key"), "kept");
  window->close();
  window.reset();
  RecordReader reader;
  ASSERT_EQ(reader.Open(RecordPath(), RecordReadMode::kUntouched), RecordOpenResult::kOk);
  auto range = reader.Range("203.0.113.9", 0, UtcNowMs() + 1000, RangeDetail::kFinest);
  ASSERT_TRUE(range.has_value());
  EXPECT_TRUE(range->samples.empty());  // the yes cleared it
}

// After a restart the past is there: with no row in the list, Options, Latency History opens the
// record of the drop-down's host as typed, and a polled row's chart offers the record beside its
// live line.
TEST_F(WindowRecordTest, TheChartOpensTheRecordOfTheDropDownsHostWithNoRow) {
  PollAndClose(6);
  Open();
  window->Command(CommandId::kAdvanced);
  ASSERT_EQ(window->ResultTree()->topLevelItemCount(), 0);
  window->HostDropDown()->setEditText("203.0.113.9");
  window->Command(CommandId::kLatencyHistory);
  ASSERT_EQ(window->HistoryWindows().size(), 1u);
  auto* chart = test::ChartOf(window->HistoryWindows()[0]);
  EXPECT_EQ(chart->RecordHost(), "203.0.113.9");
  EXPECT_EQ(chart->CurrentRange(), LatencyHistoryWindow::Range::kDay);
  ASSERT_FALSE(chart->RecordShown().empty());
  uint32_t probes = 0;
  for (const IntervalSummary& i : chart->RecordShown().intervals) probes += i.count;
  EXPECT_GE(probes, 6u);
  // The same command again raises that window rather than opening another.
  window->Command(CommandId::kLatencyHistory);
  EXPECT_EQ(window->HistoryWindows().size(), 1u);

  // A polled row's chart opens live, with the record's ranges beside it.
  window->HostDropDown()->setEditText("game.example");
  window->Command(CommandId::kPing);
  window->Command(CommandId::kLatencyHistory);
  ASSERT_EQ(window->HistoryWindows().size(), 2u);
  for (HistoryWindow* open : window->HistoryWindows()) {
    auto* c = test::ChartOf(open);
    if (c == chart) continue;
    EXPECT_EQ(c->CurrentRange(), LatencyHistoryWindow::Range::kLive);
    // Asked for by its address: rows without a name all share the unknown host's text.
    EXPECT_EQ(c->RecordHost(), "203.0.113.9");
    EXPECT_TRUE(c->RangeBox()->isVisibleTo(c));
  }
}

// The player picks a game server from the drop-down, pings and polls it, and closes the
// program. Started again, with no row in the list, Options, Latency History opens the record
// of the drop-down's host: found by the host in the entry, though the list named the row by its
// reverse name; and the Host list names it as the drop-down did.
TEST_F(WindowRecordTest, TheServerChosenIsFoundInTheRecordAfterARestart) {
  const std::string kEntry = "Iron Coast (ironcoast.morvane.example)";
  std::ofstream(files.server_file) << "[GameServers]\n0=" << kEntry << ",-5\n";
  resolver.AddHost("ironcoast.morvane.example", "ironcoast.morvane.example", {"203.0.113.5"});
  resolver.AddReverse("203.0.113.5", "gs1.servers.zlab.example");
  Open();
  window->HostDropDown()->setEditText(QString::fromStdString(kEntry));
  window->Command(CommandId::kPing);
  ASSERT_EQ(window->ResultTree()->topLevelItemCount(), 1);
  ASSERT_EQ(window->ResultTree()->topLevelItem(0)->text(kColHostName).trimmed(),
            "gs1.servers.zlab.example");
  window->Command(CommandId::kPoll);
  ASSERT_TRUE(Until([&] { return window->List().Row(0).polls.probes_sent >= 3; }));
  window->close();
  window.reset();

  Open();
  window->HostDropDown()->setEditText(QString::fromStdString(kEntry));
  ASSERT_EQ(window->ResultTree()->topLevelItemCount(), 0);
  window->Command(CommandId::kLatencyHistory);
  ASSERT_EQ(window->HistoryWindows().size(), 1u);
  auto* chart = dynamic_cast<LatencyHistoryWindow*>(window->HistoryWindows()[0]);
  ASSERT_NE(chart, nullptr);
  EXPECT_FALSE(chart->RecordShown().empty()) << "the host typed in the entry finds its record";
  QStringList offered;
  for (int i = 0; i < chart->HostBox()->count(); ++i) offered << chart->HostBox()->itemText(i);
  EXPECT_TRUE(offered.contains(QString::fromStdString(kEntry))) << offered.join(", ").toStdString();
  EXPECT_FALSE(offered.contains("gs1.servers.zlab.example")) << offered.join(", ").toStdString();
  // The entry itself, as the Host list offers it, finds the same.
  chart->SetRecordHost(kEntry);
  EXPECT_FALSE(chart->RecordShown().empty());
}

}  // namespace
}  // namespace zl
