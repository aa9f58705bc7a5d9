// Saving the support desk's report from the windows: the span a watch's report holds, the
// question that chooses it, the tray's and the route view's commands, the Link Test's results
// dialog with the mail beside it, and what the user is told when the file cannot be written.
// The file dialog and the desktop's folder are fakes; the record is a small fixed one.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <set>

#include "evidence/evidence_fixture.h"
#include "evidence/ui/report_saver.h"
#include "evidence/ui/report_span_dialog.h"
#include "gui/in_process_history_factory.h"
#include "gui/watch_fakes.h"
#include "gui/window_fixture.h"
#include "linktest/link_report.h"
#include "linktest/ui/mail_failure_box.h"
#include "linktest/ui/results_dialog.h"
#include "probe/rating_scale.h"
#include "record/record_reader.h"
#include "report/evidence_command.h"
#include "support/fakes.h"
#include "support/file_facts.h"
#include "watch/ui/route_view_window.h"
#include "watch/ui/watch_session.h"
#include "watch/ui/watch_tray.h"
#include "widgets/dialog_units.h"

namespace zl {
namespace {

constexpr int64_t kMinute = 60'000;

// The desktop a save sees: a file dialog that answers `answer` (and keeps what it was offered),
// a folder opener that keeps what it was asked to open, and a clock the test sets.
struct FakeDesktop {
  QString answer;
  std::vector<QString> offered;
  std::vector<QUrl> opened;
  int64_t now = test::kReportEnd;

  ReportSaveDesktop Desktop() {
    return {[this](QWidget*, const QString& suggested) {
              offered.push_back(suggested);
              return answer;
            },
            [this](const QUrl& folder) { opened.push_back(folder); }, [this] { return now; }};
  }
};

constexpr int kRatingPoor = 4;  // "poor"

class NoStatusLine : public StatusLine {
 public:
  void SetStatusText(const std::string&, bool) override {}
};

// Waits, serving the window's events, until the save has come back to the window.
::testing::AssertionResult SaveEnded(const ReportSaver* saver) {
  if (QTest::qWaitFor([saver] { return !saver->Busy(); }, 10000))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the save never came back";
}

QPushButton* ButtonNamed(QMessageBox* box, const QString& name) {
  for (QAbstractButton* button : box->buttons())
    if (button->accessibleName() == name) return qobject_cast<QPushButton*>(button);
  return nullptr;
}

class ReportSaveTest : public ::testing::Test {
 protected:
  ReportSaveTest() {
    record_file = dir.filePath("record.sqlite").toStdString();
    test::WriteReportRecord(record_file);
    desktop.answer = dir.filePath("report.html");
  }
  ReportRecordFinder Record() {
    return [this] { return ReportRecord{record_file, nullptr}; };
  }
  std::string Saved() const { return test::Slurp(desktop.answer.toStdString()); }
  // The folder's files but the record's own (its log beside it comes and goes with readers).
  std::set<std::string> Listing() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path().toStdString())) {
      const std::string name = entry.path().filename().string();
      if (!name.starts_with("record.sqlite")) names.insert(name);
    }
    return names;
  }

  QTemporaryDir dir;
  std::string record_file;
  FakeDesktop desktop;
};

TEST(ReportSpanTest, TheWholeWatchOrItsLastMinutesNeverBeforeItBeganNorPastADay) {
  constexpr int64_t kDay = 24 * 60 * kMinute;
  struct Case {
    const char* what;
    ReportSpanChoice choice;
    int64_t watch_ms;      // how long the watch ran
    int64_t from_back_ms;  // the span's start, this long before the watch's end
  } cases[] = {
      {"a short watch, whole", {true, 30}, 90 * kMinute, 90 * kMinute},
      {"a long watch, whole: its last day", {true, 30}, 3 * kDay, kDay},
      {"the last 10 minutes of an hour", {false, 10}, 60 * kMinute, 10 * kMinute},
      {"the last hour of a 10 minute watch", {false, 60}, 10 * kMinute, 10 * kMinute},
      {"no minutes at all: one", {false, 0}, 60 * kMinute, kMinute},
      {"more than a day of minutes: a day", {false, 5000}, 3 * kDay, kDay},
  };
  const int64_t end = test::kReportEnd;
  for (const Case& c : cases) {
    const ReportSpanMs span = ReportSpanOf(c.choice, end - c.watch_ms, end);
    EXPECT_EQ(span.to_ms, end + 1) << c.what;  // the end itself is in it
    EXPECT_EQ(span.from_ms, end + 1 - c.from_back_ms + (c.from_back_ms == c.watch_ms ? -1 : 0))
        << c.what;
  }
}

TEST(ReportSpanTest, TheQuestionOffersTheWholeWatchFirstAndMinutesWithinADay) {
  QWidget owner;
  ReportSpanDialog dialog(&owner, QStringLiteral("<b>ironcoast</b>"));
  EXPECT_TRUE(dialog.whole_button()->isChecked());
  EXPECT_FALSE(dialog.minutes_box()->isEnabled());
  EXPECT_EQ(dialog.minutes_box()->value(), kReportMinutesDefault);
  EXPECT_EQ(dialog.minutes_box()->minimum(), 1);
  EXPECT_EQ(dialog.minutes_box()->maximum(), 24 * 60);
  EXPECT_EQ(dialog.Choice(), (ReportSpanChoice{true, 30}));
  // The host is shown as the text it is.
  bool named = false;
  for (QLabel* label : dialog.findChildren<QLabel*>())
    named |= label->text().contains("<b>ironcoast</b>") && label->textFormat() == Qt::PlainText;
  EXPECT_TRUE(named);

  // From the keyboard: the arrow moves to "The last", whose minutes come on and take the Tab.
  dialog.show();
  dialog.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  ASSERT_EQ(QApplication::focusWidget(), dialog.whole_button());
  QTest::keyClick(dialog.whole_button(), Qt::Key_Down);
  EXPECT_TRUE(dialog.last_button()->isChecked());
  EXPECT_TRUE(dialog.minutes_box()->isEnabled());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), dialog.minutes_box());
  dialog.minutes_box()->setValue(45);
  EXPECT_EQ(dialog.Choice(), (ReportSpanChoice{false, 45}));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), dialog.save_button());
  for (QWidget* control : std::initializer_list<QWidget*>{
           dialog.whole_button(), dialog.last_button(), dialog.minutes_box(), dialog.save_button()})
    EXPECT_FALSE(control->accessibleName().isEmpty());
}

TEST(ReportTrayTest, TheTraysMenuOffersTheRoutesHistoryAndAReportBesideItsOtherItems) {
  QtWatchTray tray;
  std::vector<std::string> chosen;
  tray.SetHandlers({[&] { chosen.push_back("open"); }, [&] { chosen.push_back("history"); },
                    [&] { chosen.push_back("report"); }, [&] { chosen.push_back("stop"); },
                    [&] { chosen.push_back("quit"); }});
  QStringList texts;
  for (QAction* action : tray.menu()->actions()) {
    if (action->isSeparator()) continue;
    texts << action->text();
    action->trigger();
  }
  EXPECT_EQ(texts, (QStringList{"&Open", "Route &History...", "Save a &report...", "&Stop Watching",
                                "&Quit"}));
  EXPECT_EQ(chosen, (std::vector<std::string>{"open", "history", "report", "stop", "quit"}));
}

// A watch of the fixture's server with the report's parts faked, its clock at the record's
// start when it starts.
struct WatchRig {
  test::FakeWatchEngine engine;
  test::FakeTray* tray = nullptr;
  std::vector<std::optional<ReportSpanChoice>> answers;  // what the span question answers, in turn
  int asked = 0;
  std::unique_ptr<WatchSession> session;

  WatchRig(ReportRecordFinder record, FakeDesktop& desktop) {
    WatchSession::Parts parts;
    parts.start_run = engine.Factory();
    auto fake_tray = std::make_unique<test::FakeTray>();
    tray = fake_tray.get();
    parts.tray = std::move(fake_tray);
    parts.notifier = std::make_unique<test::FakeNotifier>();
    parts.record = std::move(record);
    parts.history_factory = test::InProcessHistoryFactory();
    parts.ask_span = [this](QWidget*, const QString&) -> std::optional<ReportSpanChoice> {
      const size_t at = static_cast<size_t>(asked++);
      return at < answers.size() ? answers[at] : std::nullopt;
    };
    parts.report_desktop = desktop.Desktop();
    session = std::make_unique<WatchSession>(std::move(parts));
  }
  void Start(FakeDesktop& desktop) {
    desktop.now = test::kReportStart;
    WatchOptions options;
    options.host = test::kReportTarget;
    ASSERT_TRUE(session->Start(options, {}));
  }
};

TEST_F(ReportSaveTest, TheTraySavesTheWatchOrItsLastMinutesOffTheWindowsThread) {
  WatchRig rig(Record(), desktop);
  rig.Start(desktop);
  desktop.now = test::kReportEnd;
  rig.answers = {ReportSpanChoice{true, 30}, ReportSpanChoice{false, 4}, std::nullopt};

  // The whole watch: the Link Test of 19:25 is in it. The file's name is the host's and now's.
  rig.tray->handlers.save_report();
  ASSERT_EQ(desktop.offered.size(), 1u);
  EXPECT_EQ(QFileInfo(desktop.offered[0]).fileName(),
            "zephlink-report-ironcoast.morvane.example-20261219T1930Z.html");
  ReportSaver* saver = rig.session->report_saver();
  // Back at once: the record is read and the page written on the saver's own thread.
  EXPECT_TRUE(saver->Busy());
  ASSERT_TRUE(SaveEnded(saver));
  const std::string whole = Saved();
  EXPECT_NE(whole.find("ironcoast.morvane.example"), std::string::npos);
  EXPECT_EQ(whole.find("No Link Test ran in this span."), std::string::npos);
  EXPECT_EQ(test::ModeOf(desktop.answer.toStdString()), 0600u);

  // Its box says where the file is and opens its folder.
  QMessageBox* box = saver->outcome_box();
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->isVisible());
  EXPECT_TRUE(box->text().contains(desktop.answer)) << box->text().toStdString();
  QPushButton* open = ButtonNamed(box, "Open Folder");
  ASSERT_NE(open, nullptr);
  open->click();
  ASSERT_EQ(desktop.opened.size(), 1u);
  EXPECT_EQ(desktop.opened[0], QUrl::fromLocalFile(dir.path()));

  // The last 4 minutes, 19:26 to 19:30, hold no Link Test; the next dialog starts in the folder
  // the last report went to.
  rig.tray->handlers.save_report();
  ASSERT_EQ(desktop.offered.size(), 2u);
  EXPECT_EQ(QFileInfo(desktop.offered[1]).absolutePath(), dir.path());
  ASSERT_TRUE(SaveEnded(saver));
  EXPECT_NE(Saved().find("No Link Test ran in this span."), std::string::npos);
  EXPECT_NE(Saved(), whole);

  // Cancelled at the question: no file dialog, nothing saved.
  rig.tray->handlers.save_report();
  EXPECT_EQ(desktop.offered.size(), 2u);
  EXPECT_FALSE(saver->Busy());
}

TEST_F(ReportSaveTest, TheViewOffersTheReportOnceTheWatchHasEnded) {
  WatchRig rig(Record(), desktop);
  rig.Start(desktop);
  RouteViewWindow* view = rig.session->view();
  QPushButton* save = view->save_report_button();
  EXPECT_EQ(save->text(), "Save a &report...");
  EXPECT_EQ(save->accessibleName(), "Save a report");
  EXPECT_FALSE(save->isEnabled());
  // Tab goes Stop Watching, Save a report..., Close.
  EXPECT_EQ(view->stop_button()->nextInFocusChain(), save);

  desktop.now = test::kReportStart + 10 * kMinute;
  view->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(view));
  view->stop_button()->setFocus();
  view->stop_button()->click();
  EXPECT_TRUE(save->isEnabled());
  // The focus, on the button that went grey, moves to the one that came on.
  EXPECT_TRUE(save->hasFocus());
  // Later saves still end where the watch ended: the 10 minutes it ran hold no Link Test.
  desktop.now = test::kReportEnd + 60 * kMinute;
  rig.answers = {ReportSpanChoice{true, 30}};
  save->click();
  ASSERT_EQ(rig.asked, 1);
  ASSERT_TRUE(SaveEnded(rig.session->report_saver()));
  EXPECT_NE(Saved().find("No Link Test ran in this span."), std::string::npos);

  // A new watch: the button waits for its end.
  rig.Start(desktop);
  EXPECT_FALSE(save->isEnabled());
}

TEST_F(ReportSaveTest, TheTraysRouteHistoryOpensTheRouteViewOfTheWatchedServer) {
  WatchRig rig(Record(), desktop);
  rig.Start(desktop);
  HistoryWindow* window = rig.session->OpenRouteHistory();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->windowTitle().contains(test::kReportTarget))
      << window->windowTitle().toStdString();
  window->close();
}

// The window's file and `--record HOST --since D --html -o FILE` of the same span are the same
// page but for the line that says when it was made.
TEST_F(ReportSaveTest, TheWindowsFileIsTheTerminalsButForWhenItWasMade) {
  const auto without_made = [](std::string page) {
    const size_t made = page.find("<p class=\"made\">");
    if (made != std::string::npos) page.erase(made, page.find('\n', made) - made);
    return page;
  };
  QWidget owner;
  ReportSaver saver(&owner, desktop.Desktop());
  const int64_t now = test::kReportEnd;
  desktop.now = now + 90'000;  // made a minute and a half later than the terminal's
  ReportSaveJob job{ReportRecord{record_file, nullptr},
                    {test::kReportTarget, TimeSpan{now - 20 * kMinute, now + 1}, ReportVersion()},
                    {}};
  ASSERT_TRUE(saver.Save(job));
  ASSERT_TRUE(SaveEnded(&saver));
  ASSERT_TRUE(saver.outcome_box()->text().startsWith("The report is saved"));

  CommandLine line;
  line.host = test::kReportTarget;
  line.since_ms = 20 * kMinute;
  line.since_text = "20m";
  line.html = true;
  line.output_file = dir.filePath("terminal.html").toStdString();
  RecordReader reader;
  ASSERT_EQ(reader.Open(record_file, RecordReadMode::kUntouched), RecordOpenResult::kOk);
  RunEvidence(line, reader, record_file, now);
  const std::string terminal = test::Slurp(line.output_file);
  ASSERT_FALSE(terminal.empty());
  EXPECT_NE(Saved(), terminal);
  EXPECT_EQ(without_made(Saved()), without_made(terminal));
}

TEST_F(ReportSaveTest, FailuresAreSaidWithTheirReasonAndLeaveNoFileBehind) {
  const std::string not_a_folder = dir.filePath("plain").toStdString();
  test::Spit(not_a_folder, std::string(8192, 'x'));
  struct Case {
    const char* what;
    std::string record;  // the record's file
    std::string path;    // where the report goes
    const char* reason;  // what the box says
  } cases[] = {
      {"a folder that is a file", record_file, not_a_folder + "/report.html", "Not a directory"},
      {"no record yet", dir.filePath("none.sqlite").toStdString(),
       dir.filePath("r2.html").toStdString(), "nothing has been recorded yet"},
      {"no record kept", "", dir.filePath("r3.html").toStdString(), "keeps no record"},
      {"a record that is no database", not_a_folder, dir.filePath("r4.html").toStdString(),
       "damaged"},
  };
  QWidget owner;
  const std::set<std::string> before = Listing();
  for (const Case& c : cases) {
    ReportSaver saver(&owner, desktop.Desktop());
    desktop.answer = QString::fromStdString(c.path);
    ReportSaveJob job;
    job.record.file = c.record;
    job.request = {test::kReportTarget, TimeSpan{test::kReportStart, test::kReportEnd},
                   ReportVersion()};
    std::optional<ReportSaveOutcome> told;
    ASSERT_TRUE(saver.Save(job, [&](const ReportSaveOutcome& o) { told = o; })) << c.what;
    ASSERT_TRUE(SaveEnded(&saver)) << c.what;
    ASSERT_TRUE(told) << c.what;
    EXPECT_FALSE(told->saved()) << c.what;
    ASSERT_NE(saver.outcome_box(), nullptr) << c.what;
    const QString text = saver.outcome_box()->text();
    EXPECT_TRUE(text.contains(c.reason)) << c.what << ": " << text.toStdString();
    EXPECT_EQ(ButtonNamed(saver.outcome_box(), "Open Folder"), nullptr) << c.what;
    EXPECT_FALSE(std::filesystem::exists(c.path)) << c.what;
    // Nor a temporary file beside it.
    EXPECT_EQ(Listing(), before) << c.what;
  }
}

TEST_F(ReportSaveTest, ASpanWithNothingRecordedIsSavedAndSaysSo) {
  QWidget owner;
  ReportSaver saver(&owner, desktop.Desktop());
  ReportSaveJob job{
      ReportRecord{record_file, nullptr},
      {"quiet.example", TimeSpan{test::kReportStart, test::kReportEnd}, ReportVersion()},
      {}};
  ASSERT_TRUE(saver.Save(job));
  ASSERT_TRUE(SaveEnded(&saver));
  const QString text = saver.outcome_box()->text();
  EXPECT_TRUE(text.contains("Nothing of quiet.example was recorded")) << text.toStdString();
  EXPECT_NE(ButtonNamed(saver.outcome_box(), "Open Folder"), nullptr);
  EXPECT_TRUE(std::filesystem::exists(desktop.answer.toStdString()));
}

class ResultsReportTest : public ReportSaveTest {
 protected:
  std::unique_ptr<ResultsDialog> Open() {
    auto dialog = std::make_unique<ResultsDialog>(
        &owner, status, resolver,
        [this](const QString&, UrlOutcome outcome) {
          if (outcome) outcome(mail_taken);
        },
        SplitLinkReport(LinkReportHeader(5, "support@lab.example") + "The body.\r\n"), list,
        test::kReportTarget, DialogBaseUnits{7, 15});
    LinkTestEntry test{test::kReportEnd - kMinute, test::kReportTarget, "203.0.113.4", kRatingPoor,
                       std::string("The body.")};
    dialog->SetReportSaving({Record(), desktop.Desktop(), test});
    return dialog;
  }
  QWidget owner;
  NoStatusLine status;
  test::FakeResolver resolver;
  test::FakeResultList list;
  bool mail_taken = true;
};

TEST_F(ResultsReportTest, SaveReportSitsBesideTheMailAndTheOtherButtonsKeepTheirPlaces) {
  auto dialog = Open();
  QPushButton* save = dialog->save_button();
  EXPECT_EQ(save->text(), "&Save Report...");
  EXPECT_EQ(save->accessibleName(), "Save Report");
  // The units the dialog had before it had Save Report: its font's, widened where the other
  // captions need it. View at 5, E-Mail at 60, OK at 205 of them, as before; Save at 115.
  DialogUnits units(dialog->font());
  const auto caption = [](const QPushButton* b) {
    QStyleOptionButton option;
    option.initFrom(b);
    return b->fontMetrics().size(Qt::TextShowMnemonic, b->text()).width() +
           2 * b->style()->pixelMetric(QStyle::PM_ButtonMargin, &option, b) +
           2 * b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, b);
  };
  units.Widen(caption(dialog->view_button()), 50);
  units.Widen(caption(dialog->mail_button()), 50);
  units.Widen(caption(dialog->ok_button()), 40);
  EXPECT_EQ(dialog->view_button()->geometry(), units.Rect(5, 155, 50, 14));
  EXPECT_EQ(dialog->mail_button()->geometry(), units.Rect(60, 155, 50, 14));
  EXPECT_EQ(dialog->ok_button()->geometry(), units.Rect(205, 155, 40, 14));
  EXPECT_EQ(save->geometry(), units.Rect(115, 155, 60, 14));
  EXPECT_LT(dialog->mail_button()->geometry().right(), save->x());
  EXPECT_LT(save->geometry().right(), dialog->ok_button()->x());
  EXPECT_LE(save->fontMetrics().size(Qt::TextShowMnemonic, save->text()).width(), save->width());
  // Tab goes View, E-Mail, Save, OK.
  EXPECT_EQ(dialog->mail_button()->nextInFocusChain(), save);
  EXPECT_EQ(save->nextInFocusChain(), dialog->ok_button());
}

TEST_F(ResultsReportTest, TheFileHoldsTheLastHalfHourAndTheTestAndTheMailSaysWhereItIs) {
  auto dialog = Open();
  dialog->show();
  // Before a file is saved, a mail that a program took says nothing more.
  dialog->MailReport();
  EXPECT_EQ(dialog->attach_box(), nullptr);

  dialog->save_button()->click();
  ASSERT_EQ(desktop.offered.size(), 1u);
  ASSERT_TRUE(SaveEnded(dialog->report_saver()));
  EXPECT_EQ(dialog->saved_report(), desktop.answer);
  const std::string page = Saved();
  // The record's Link Test of 19:25 (rated average) and this one (poor), in time order.
  const size_t tests = page.find("<h2>Link Tests</h2>");
  ASSERT_NE(tests, std::string::npos);
  const size_t recorded = page.find("2026-12-19 19:25:00 UTC", tests);
  const size_t this_one = page.find("2026-12-19 19:29:00 UTC", tests);
  ASSERT_NE(recorded, std::string::npos);
  ASSERT_NE(this_one, std::string::npos);
  EXPECT_LT(recorded, this_one);
  EXPECT_NE(page.find(RatingName(kRatingPoor), recorded), std::string::npos);
  dialog->report_saver()->outcome_box()->close();

  // Now the mail is followed by a box that says where the file is, and opens its folder.
  dialog->MailReport();
  QMessageBox* attach = dialog->attach_box();
  ASSERT_NE(attach, nullptr);
  EXPECT_TRUE(attach->text().contains(desktop.answer)) << attach->text().toStdString();
  ButtonNamed(attach, "Open Folder")->click();
  ASSERT_EQ(desktop.opened.size(), 1u);
  EXPECT_EQ(desktop.opened[0], QUrl::fromLocalFile(dir.path()));
  attach->close();

  // The box for a mail no program took says it too.
  mail_taken = false;
  dialog->MailReport();
  MailFailureBox* failure = dialog->mail_failure_box();
  ASSERT_NE(failure, nullptr);
  ASSERT_NE(failure->saved_text(), nullptr);
  EXPECT_TRUE(failure->saved_text()->text().contains(desktop.answer));
  EXPECT_EQ(failure->saved_text()->accessibleName(), failure->saved_text()->text());
  ASSERT_NE(failure->folder_button(), nullptr);
  failure->folder_button()->click();
  EXPECT_EQ(desktop.opened.size(), 2u);
  failure->close();
}

TEST_F(ResultsReportTest, TheMailFailureBoxWithoutASavedFileIsAsItWas) {
  MailFailureBox box(&owner, SplitLinkReport(LinkReportHeader(5, "support@lab.example") + "x"));
  EXPECT_EQ(box.saved_text(), nullptr);
  EXPECT_EQ(box.folder_button(), nullptr);
}

class ReportRecordWindowTest : public test::WindowFixture {
 protected:
  NoStatusLine status;
  test::FakeResultList list;
};

// The results dialog is made for the window by the Link Test, which knows nothing of the
// record: the window names it on itself, for every dialog over it, with its writer to flush.
TEST_F(ReportRecordWindowTest, TheWindowNamesItsRecordForTheDialogsOverIt) {
  Start();
  QDialog over(window.get());
  QWidget elsewhere;
  const ReportRecordFinder found = ReportRecordSource::Of(&over);
  ASSERT_TRUE(found);
  EXPECT_EQ(found().file, window->RecordFile());
  EXPECT_FALSE(window->RecordFile().empty());
  EXPECT_FALSE(ReportRecordSource::Of(&elsewhere));

  // The results dialog's Save Report reads that record.
  ResultsDialog dialog(window.get(), status, resolver, {}, SplitLinkReport("x"), list, "h",
                       DialogBaseUnits{7, 15});
  EXPECT_EQ(dialog.report_saving().record().file, window->RecordFile());
}

}  // namespace
}  // namespace zl
