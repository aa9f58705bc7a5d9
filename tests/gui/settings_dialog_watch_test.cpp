// The settings dialog's route watch part: its fields read and write the [Watch] settings, a value
// outside its limits is refused with the rest, and the part fits beside the others.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <vector>

#include "app/ui/settings_dialog.h"
#include "widgets/dialog_units.h"

namespace zl {
namespace {

// Fixes the probe settings every case starts from, so that a difference between cases comes from
// the watch fields alone.
void Usual(ProbeSettings& settings) { settings.Restore({1500, 64, 32, 500, 3, 20, 1, 0}); }

TEST(SettingsDialogWatchTest, ShowsAndStoresTheWatchsSettings) {
  ProbeSettings settings;
  Usual(settings);
  // In order: interval in milliseconds, alert loss in percent, alert rating, notifications, start
  // at login. The dialog shows the interval in seconds, so 250 reads "0.25", and rating 4 reads
  // "poor".
  WatchSettings watch{250, 5, 4, false, true};
  SettingsDialog dialog(nullptr, settings, {}, {}, nullptr, &watch);
  EXPECT_EQ(dialog.watch_interval_edit()->text(), "0.25");
  EXPECT_EQ(dialog.alert_loss_edit()->text(), "5");
  EXPECT_EQ(dialog.alert_rating_box()->currentText(), "poor");
  EXPECT_EQ(dialog.alert_rating_box()->count(), 6);
  EXPECT_FALSE(dialog.notifications_box()->isChecked());
  EXPECT_TRUE(dialog.start_at_login_box()->isChecked());

  // A comma serves as the decimal mark too: "1,5" is stored as 1500 ms.
  dialog.watch_interval_edit()->setText("1,5");
  dialog.alert_loss_edit()->setText("10");
  // Picked by its text, so the stored rating 3 checks that the caption and the number belong
  // together.
  dialog.alert_rating_box()->setCurrentIndex(dialog.alert_rating_box()->findText("below average"));
  dialog.notifications_box()->setChecked(true);
  dialog.start_at_login_box()->setChecked(false);
  dialog.ok_button()->click();
  EXPECT_TRUE(dialog.Stored());
  EXPECT_EQ(watch, (WatchSettings{1500, 10, 3, true, false}));
}

TEST(SettingsDialogWatchTest, RefusesAnIntervalOrLossOutsideItsLimitsAndStoresNothing) {
  // Both limits are inclusive: 200 to 60000 ms and 1 to 100 percent. "0.199" and "60.001" each
  // miss by a single millisecond, and an empty field is refused rather than read as a default.
  const struct {
    const char* interval;
    const char* loss;
    bool stored;
    int interval_ms;
  } cases[] = {
      {"0.2", "1", true, 200},   {"60", "100", true, 60000}, {"0.199", "2", false, 0},
      {"60.001", "2", false, 0}, {"", "2", false, 0},        {"1", "0", false, 0},
      {"1", "101", false, 0},    {"1", "", false, 0},        {"0.5", "2", true, 500},
      {"2.", "2", true, 2000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.interval) + " s, " + c.loss + " %");
    ProbeSettings settings;
    Usual(settings);
    WatchSettings watch;
    int refusals = 0;
    // The callback stands in for the message to the user, so a refusal is counted without a box
    // that would block the test.
    SettingsDialog dialog(
        nullptr, settings, [&](QWidget*, const QString&) { ++refusals; }, {}, nullptr, &watch);
    dialog.watch_interval_edit()->setText(c.interval);
    dialog.alert_loss_edit()->setText(c.loss);
    // A valid change beside the bad one: had a refused dialog stored it, the comparison with the
    // defaults below would fail.
    dialog.notifications_box()->setChecked(false);
    dialog.ok_button()->click();
    EXPECT_EQ(dialog.Stored(), c.stored);
    EXPECT_EQ(refusals, c.stored ? 0 : 1);
    if (c.stored) {
      EXPECT_EQ(watch.interval_ms, c.interval_ms);
      EXPECT_FALSE(watch.notifications);
    } else {
      EXPECT_EQ(watch, WatchSettings{});
    }
  }
}

TEST(SettingsDialogWatchTest, SecondsTextReadsBackAsItsMilliseconds) {
  // 1001 and 59999 need all three decimals; text rounded to two would not read back the same.
  for (int ms : {200, 250, 1000, 1001, 1500, 59999, 60000})
    EXPECT_EQ(IntervalFromSecondsText(IntervalSecondsText(ms)), ms) << ms;
  EXPECT_EQ(IntervalSecondsText(1500), "1.5");
  EXPECT_EQ(IntervalFromSecondsText(" 3 "), 3000);
  // A digit must stand before the point, though "2." above shows none is needed after it. A fourth
  // decimal would be finer than a millisecond.
  for (const char* bad : {"", ".5", "1.2345", "1e3", "-1", "1..2"})
    EXPECT_FALSE(IntervalFromSecondsText(bad)) << bad;
}

// With every part, each control lies whole inside the dialog, clear of the others, wide enough
// for its caption, and named.
TEST(SettingsDialogWatchTest, EveryControlFitsWithTheWatchsPart) {
  ProbeSettings settings;
  Usual(settings);
  RecordSettings record;
  NetworkSettings network;
  WatchSettings watch;
  SettingsDialog dialog(nullptr, settings, {}, {&record, {}, {}}, &network, &watch);
  EXPECT_EQ(dialog.height(), DialogUnits(dialog.font()).Y(146 + 62));
  std::vector<QWidget*> controls;
  // Direct children only, as their geometry is in the dialog's coordinates; a control's inner
  // widgets would also count as overlapping it.
  for (QWidget* control : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    // Popups are windows of their own and take no room in the dialog.
    if (control->isWindow()) continue;
    controls.push_back(control);
    EXPECT_TRUE(dialog.rect().contains(control->geometry()))
        << control->accessibleName().toStdString();
    if (qobject_cast<QLabel*>(control) || qobject_cast<QAbstractButton*>(control)) {
      EXPECT_GE(control->width(), control->sizeHint().width())
          << control->accessibleName().toStdString();
    }
    if (!qobject_cast<QLabel*>(control)) {
      EXPECT_FALSE(control->accessibleName().isEmpty());
    }
  }
  // Starting at i + 1 compares each pair once and no control with itself.
  for (size_t i = 0; i < controls.size(); ++i)
    for (size_t j = i + 1; j < controls.size(); ++j)
      EXPECT_FALSE(controls[i]->geometry().intersects(controls[j]->geometry()))
          << controls[i]->accessibleName().toStdString() << " / "
          << controls[j]->accessibleName().toStdString();
  // Without watch settings the part is not built, so its accessors give null.
  EXPECT_EQ(SettingsDialog(nullptr, settings).watch_interval_edit(), nullptr);
}

}  // namespace
}  // namespace zl
