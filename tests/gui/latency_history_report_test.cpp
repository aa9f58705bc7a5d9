// The Latency History window's report for a support desk: the file it saves and the text it
// copies are those `zephlink --record HOST --html` and `--text` write of the same span, in the
// host's view and the Route view; the default file name; a span with nothing recorded; a file
// that cannot be written and a record that is not there, each said in a box.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/command_line.h"
#include "evidence/evidence_fixture.h"
#include "evidence/evidence_words.h"
#include "history/ui/latency_history_window.h"
#include "report/record_command.h"

namespace zl {
namespace {

using test::kReportEnd;
using test::kReportEntry;
using test::kReportStart;
using test::kReportTarget;

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The two are the same, line for line, but for the one line each that says when it was made.
void ExpectSameButWhenMade(const std::string& window, const std::string& command) {
  ASSERT_FALSE(window.empty());
  const std::vector<std::string> a = Lines(window), b = Lines(command);
  ASSERT_EQ(a.size(), b.size());
  int made = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].find("Made ") != std::string::npos && b[i].find("Made ") != std::string::npos) {
      ++made;
      continue;
    }
    EXPECT_EQ(a[i], b[i]) << "line " << i + 1;
  }
  EXPECT_EQ(made, 1);
}

// Answers the boxes that open with OK, keeping their titles and texts; bounded.
class BoxAnswerer {
 public:
  BoxAnswerer() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        titles.push_back(box->windowTitle());
        texts.push_back(box->text());
        box->button(QMessageBox::Ok)->click();
      }
    });
    timer_.start(10);
  }
  std::vector<QString> titles, texts;

 private:
  QTimer timer_;
};

class ReportWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(test::WriteReportRecord(record_)); }

  LatencyHistoryWindow* Show(bool route) {
    window_ = std::make_unique<LatencyHistoryWindow>(QString::fromUtf8(kReportTarget),
                                                     HistoryWindow::Source{}, nullptr);
    window_->resize(900, 500);
    window_->show();
    if (route)
      window_->ShowRoute(record_, kReportEntry);
    else
      window_->ShowRecord(record_, kReportTarget, false);
    return window_.get();
  }
  // Waits until the window has its report (the gathering is off its thread).
  static bool Done(LatencyHistoryWindow* w) {
    return QTest::qWaitFor([w] { return !w->ReportBusy(); }, 10'000);
  }
  // What `zephlink --record HOST --since 30m FORM -o FILE` writes at the record's end.
  std::string Command(const std::string& host, const char* form) {
    const std::string out = dir_.File(std::string("command") + form);
    const CommandLine line =
        ParseCommandLine({"--record", host, "--since", "30m", form, "-o", out});
    EXPECT_EQ(line.mode, CommandLine::Mode::kRecord) << line.error;
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunRecord(line, record_, kReportEnd), kExitRecordPrinted);
    testing::internal::GetCapturedStderr();
    return FileText(out);
  }
  QString Status(LatencyHistoryWindow* w) const {
    for (QLabel* label : w->findChildren<QLabel*>())
      if (label->isVisible() && label->text().startsWith(QStringLiteral("The report")))
        return label->text();
    return {};
  }

  test::ScratchDir dir_;
  std::string record_ = dir_.File("record.sqlite");
  std::unique_ptr<LatencyHistoryWindow> window_;
};

TEST_F(ReportWindowTest, TheFileAndTheTextAreThoseOfTheCommandLineForTheSameSpan) {
  const struct {
    const char* view;
    bool route;
    const char* host;  // as the command line is given it
  } cases[] = {{"host", false, kReportTarget}, {"route", true, kReportEntry}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.view);
    LatencyHistoryWindow* w = Show(c.route);
    ASSERT_EQ(w->RouteShown(), c.route);
    // The command line's span: the last 30 minutes up to its now, and that millisecond.
    w->ZoomTo(kReportEnd - 30 * 60'000, kReportEnd + 1);
    const std::string saved = dir_.File(std::string("window-") + c.view + ".html");
    w->SaveReport(QString::fromStdString(saved));
    ASSERT_TRUE(Done(w));
    ExpectSameButWhenMade(FileText(saved), Command(c.host, "--html"));
    EXPECT_EQ(std::filesystem::status(saved).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_TRUE(Status(w).contains(QFileInfo(QString::fromStdString(saved)).absoluteFilePath()))
        << Status(w).toStdString();

    QGuiApplication::clipboard()->clear();
    w->CopyReport();
    ASSERT_TRUE(Done(w));
    ExpectSameButWhenMade(QGuiApplication::clipboard()->text().toStdString(),
                          Command(c.host, "--text"));
    EXPECT_TRUE(Status(w).contains(QStringLiteral("clipboard")));
  }
}

TEST_F(ReportWindowTest, ASpanWithNothingRecordedSaysSoInTheFileAndTheStatus) {
  LatencyHistoryWindow* w = Show(false);
  w->ZoomTo(kReportStart - 60 * 60'000, kReportStart - 30 * 60'000);
  const std::string saved = dir_.File("empty.html");
  w->SaveReport(QString::fromStdString(saved));
  ASSERT_TRUE(Done(w));
  const std::string page = FileText(saved);
  EXPECT_NE(page.find("Nothing"), std::string::npos);
  EXPECT_EQ(page.find("<svg"), std::string::npos) << "no empty pictures";
  EXPECT_TRUE(Status(w).contains(QStringLiteral("nothing was recorded")));
}

TEST_F(ReportWindowTest, WhatCannotBeMadeOrWrittenIsSaidInABoxAndLeavesNoFile) {
  // A folder that is a file: not even root writes there.
  { std::ofstream(dir_.File("plain")) << "x"; }
  const struct {
    const char* name;
    std::string path;
    bool record_gone;
    const char* said;
  } cases[] = {
      {"unwritable", dir_.File("plain/report.html"), false, "could not be saved to"},
      {"no record", dir_.File("report.html"), true, "nothing is recorded yet"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LatencyHistoryWindow* w = Show(false);
    if (c.record_gone)
      for (const char* tail : {"", "-wal", "-shm"}) std::filesystem::remove(record_ + tail);
    BoxAnswerer boxes;
    w->SaveReport(QString::fromStdString(c.path));
    ASSERT_TRUE(Done(w));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.texts.empty(); }, 10'000));
    EXPECT_EQ(boxes.titles[0], "Save Report");
    EXPECT_TRUE(boxes.texts[0].contains(QString::fromUtf8(c.said))) << boxes.texts[0].toStdString();
    EXPECT_FALSE(std::filesystem::exists(c.path));
    EXPECT_TRUE(Status(w).isEmpty()) << "a failure is not shown as a result";
    // Nothing half-written beside it either.
    for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
      EXPECT_EQ(e.path().filename().string().find("report"), std::string::npos) << e.path();
  }
}

TEST_F(ReportWindowTest, SaveReportOffersTheReportsOwnNameAndTheButtonsCanBeReached) {
  const struct {
    std::string host;
    const char* named;  // the host as the name has it
  } cases[] = {{kReportTarget, "ironcoast.morvane.example"},
               // A blank, a slash, a two-byte letter and markup: each byte but . and - made _.
               {"a b/\xC3\xA9<x>.example", "a_b____x_.example"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named);
    window_ = std::make_unique<LatencyHistoryWindow>(QStringLiteral("x"), HistoryWindow::Source{},
                                                     nullptr);
    LatencyHistoryWindow* w = window_.get();
    w->resize(900, 500);
    w->show();
    w->ShowRecord(record_, c.host, false);
    for (QPushButton* button : {w->SaveReportButton(), w->CopyReportButton()}) {
      EXPECT_TRUE(button->isVisible());
      EXPECT_FALSE(button->accessibleName().isEmpty());
      EXPECT_TRUE(button->text().contains(QLatin1Char('&'))) << button->text().toStdString();
      EXPECT_GE(button->width(), button->sizeHint().width()) << "its caption is cut";
    }
    // The dialog's proposal is read, then the dialog is cancelled.
    QString proposed;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
      if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
        answer.stop();
        const QStringList chosen = dialog->selectedFiles();
        proposed = chosen.isEmpty() ? QString() : QFileInfo(chosen.front()).fileName();
        dialog->reject();
      }
    });
    answer.start(10);
    const int64_t before = QDateTime::currentMSecsSinceEpoch();
    w->SaveReportButton()->click();
    const int64_t after = QDateTime::currentMSecsSinceEpoch();
    EXPECT_TRUE(proposed.startsWith(QStringLiteral("zephlink-report-") + c.named + "-"))
        << proposed.toStdString();
    // Made now, in UTC, to the minute.
    EXPECT_TRUE(proposed == QString::fromStdString(EvidenceFileName(c.host, before)) ||
                proposed == QString::fromStdString(EvidenceFileName(c.host, after)))
        << proposed.toStdString();
    EXPECT_FALSE(w->ReportBusy()) << "a cancelled dialog makes nothing";
  }
}

TEST_F(ReportWindowTest, AReportAskedForWhileOneIsGatheredIsNotStartedAndAClosedWindowGoesQuietly) {
  LatencyHistoryWindow* w = Show(true);
  const std::string saved = dir_.File("closing.html");
  w->SaveReport(QString::fromStdString(saved));
  // Its end comes through this thread's events, which nothing has served yet.
  ASSERT_TRUE(w->ReportBusy());
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  w->CopyReport();
  // Closed before the answer is in: the worker ends, its answer is dropped with the window.
  window_.reset();
  QTest::qWait(0);
  QCoreApplication::processEvents();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
}

}  // namespace
}  // namespace zl
