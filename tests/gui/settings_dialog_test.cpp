// The settings dialog on the offscreen platform: what OK and Cancel store.
#include "app/ui/settings_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QValidator>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "widgets/dialog_units.h"

namespace zl {
namespace {

using Values = std::array<uint32_t, kSettingCount>;
// MaxTimeout, TTL, PingBuff, PingPause, PingRetries, MaxHops, SkipFirst, MiscFlags
constexpr Values kUsual = {1500, 64, 32, 500, 3, 20, 1, 0};

struct SettingsCase {
  const char* name;
  Values before;
  std::map<SettingIndex, QString> typed;
  std::optional<bool> reverse_lookups;  // ticked or not; nullopt: left as shown
  std::optional<bool> skip_first_hop;
  bool ok;  // else Cancel
  Values after;
  // Fields OK refuses (and then stores nothing), with the text the refusal shows for each.
  std::vector<std::pair<SettingIndex, const char*>> refused = {};
};

class SettingsDialogTest : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(SettingsDialogTest, StoresWhatOkAndCancelMean) {
  const SettingsCase& c = GetParam();
  ProbeSettings settings;
  settings.Restore(c.before);
  std::vector<QString> refusals;
  SettingsDialog dialog(nullptr, settings,
                        [&](QWidget*, const QString& text) { refusals.push_back(text); });
  dialog.setResult(-1);
  for (const auto& [setting, text] : c.typed) dialog.edit(setting)->setText(text);
  if (c.reverse_lookups) dialog.reverse_lookups_box()->setChecked(*c.reverse_lookups);
  if (c.skip_first_hop) dialog.skip_first_hop_box()->setChecked(*c.skip_first_hop);
  (c.ok ? dialog.ok_button() : dialog.cancel_button())->click();
  EXPECT_EQ(settings.Snapshot(), c.after);
  if (c.refused.empty()) {
    EXPECT_TRUE(refusals.empty());
    EXPECT_EQ(dialog.result(), 0);
    return;
  }
  // Refused: one message naming every field and what it may hold; the dialog stays open on
  // the first of them.
  ASSERT_EQ(refusals.size(), 1u);
  for (const auto& [setting, line] : c.refused) EXPECT_TRUE(refusals[0].contains(line)) << line;
  EXPECT_EQ(refusals[0].count(QLatin1Char('\n')), static_cast<qsizetype>(c.refused.size()) + 1);
  EXPECT_EQ(dialog.result(), -1);
  EXPECT_EQ(dialog.focusWidget(), dialog.edit(c.refused.front().first));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsDialogTest,
    ::testing::Values(
        // The three counts are raised to 1 without a word; the time-out has no such rule.
        SettingsCase{"EmptyCountsAreOne",
                     kUsual,
                     {{kTtl, ""}, {kPingBuff, ""}, {kPingRetries, ""}, {kMaxHops, ""}},
                     {},
                     {},
                     true,
                     {1500, 1, 0, 500, 1, 1, 1, 0}},
        SettingsCase{"EmptyTimeoutIsRefused",
                     kUsual,
                     {{kTtl, ""}, {kMaxTimeout, ""}},
                     {},
                     {},
                     true,
                     kUsual,
                     {{kMaxTimeout,
                       "Operation Timeout (ms): empty (from 1 to 65535): a probe cannot carry "
                       "it"}}},
        SettingsCase{"EmptyDataSizeAndPauseAreZero",
                     kUsual,
                     {{kPingBuff, ""}, {kPingPause, ""}},
                     {},
                     {},
                     true,
                     {1500, 64, 0, 0, 3, 20, 1, 0}},
        // Never a wrapped number: 99999 bytes is not stored as its low 16 bits, 34463.
        SettingsCase{"AboveTheirLimits",
                     kUsual,
                     {{kMaxHops, "65536"},
                      {kPingPause, "70000"},
                      {kTtl, "256"},
                      {kPingBuff, "99999"},
                      {kMaxTimeout, "4294967296"}},
                     {},
                     {},
                     true,
                     kUsual,
                     {{kMaxTimeout, "Operation Timeout (ms): 4294967296 (from 1 to 65535)"},
                      {kPingPause, "Continuous ping delay (ms): 70000 (from 0 to 65535)"},
                      {kPingBuff, "Ping buffer (in bytes): 99999 (from 0 to 65507)"},
                      {kTtl, "Ping TTL: 256 (from 1 to 255)"},
                      {kMaxHops, "Traceroute max hops: 65536 (from 1 to 255)"}}},
        SettingsCase{"AtTheirUpperLimits",
                     kUsual,
                     {{kMaxTimeout, "65535"},
                      {kPingPause, "65535"},
                      {kPingBuff, "65507"},
                      {kTtl, "255"},
                      {kPingRetries, "65535"},
                      {kMaxHops, "255"}},
                     {},
                     {},
                     true,
                     {65535, 255, 65507, 65535, 65535, 255, 1, 0}},
        SettingsCase{"AtTheirLowerLimits",
                     kUsual,
                     {{kMaxTimeout, "1"},
                      {kPingPause, "0"},
                      {kPingBuff, "0"},
                      {kTtl, "001"},
                      {kPingRetries, "1"},
                      {kMaxHops, "1"}},
                     {},
                     {},
                     true,
                     {1, 1, 0, 0, 1, 1, 1, 0}},
        SettingsCase{"ZeroCountsAreOne",
                     kUsual,
                     {{kTtl, "0"}, {kPingRetries, "000"}, {kMaxHops, "0"}, {kPingPause, "0"}},
                     {},
                     {},
                     true,
                     {1500, 1, 32, 0, 1, 1, 1, 0}},
        // Raised or not, a count beside a refused field is stored no more than the others.
        SettingsCase{"AZeroCountBesideARefusal",
                     kUsual,
                     {{kTtl, "0"}, {kPingBuff, "70000"}},
                     {},
                     {},
                     true,
                     kUsual,
                     {{kPingBuff, "Ping buffer (in bytes): 70000 (from 0 to 65507)"}}},
        // A value written into the file by hand is shown as it is, and refused until mended.
        SettingsCase{"AHandEditedValueOutsideItsLimits",
                     {1500, 999, 32, 500, 3, 20, 1, 0},
                     {},
                     {},
                     {},
                     true,
                     {1500, 999, 32, 500, 3, 20, 1, 0},
                     {{kTtl, "Ping TTL: 999 (from 1 to 255)"}}},
        SettingsCase{"CancelAfterEditing",
                     kUsual,
                     {{kTtl, "5"}, {kMaxTimeout, ""}},
                     false,
                     true,
                     false,
                     kUsual},
        SettingsCase{"MiscFlagsTwoShowsUnticked",
                     {1500, 64, 32, 500, 3, 20, 1, 2},
                     {},
                     {},
                     {},
                     true,
                     {1500, 64, 32, 500, 3, 20, 1, 1}},
        SettingsCase{"SkipFirstThreeShowsTicked",
                     {1500, 64, 32, 500, 3, 20, 3, 0},
                     {},
                     {},
                     {},
                     true,
                     {1500, 64, 32, 500, 3, 20, 2, 0}},
        SettingsCase{"UnchangedWithoutEdits",
                     {900, 30, 64, 0, 2, 30, 2, 1},
                     {},
                     {},
                     {},
                     true,
                     {900, 30, 64, 0, 2, 30, 2, 1}},
        SettingsCase{
            "TickingBoxes", kUsual, {}, false, true, true, {1500, 64, 32, 500, 3, 20, 2, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

// The refusal as the player meets it: a warning over the dialog; after it, the dialog is still
// there to mend the value in.
TEST(SettingsDialogRefusalTest, AWarningOverTheDialogNamesTheValue) {
  ProbeSettings settings;
  settings.Restore(kUsual);
  SettingsDialog dialog(nullptr, settings);
  dialog.show();
  dialog.edit(kTtl)->setText("999");
  QString shown;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    shown = box->text();
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    EXPECT_EQ(box->windowTitle(), "Ping/Traceroute Options");
    box->accept();
  });
  dialog.ok_button()->click();
  EXPECT_TRUE(shown.contains("Ping TTL: 999 (from 1 to 255)")) << shown.toStdString();
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(settings.Get(kTtl), 64u);
  dialog.edit(kTtl)->setText("128");
  dialog.ok_button()->click();
  EXPECT_EQ(settings.Get(kTtl), 128u);
}

// Each refused field says why it is refused: the record's days are no value a probe carries, so
// the refusal of a year and a month speaks of the record, and of a probe only beside a probe's
// own field.
TEST(SettingsDialogRefusalTest, EachFieldGivesItsOwnReason) {
  const struct {
    const char* keep_days;
    const char* ttl;
    std::vector<QString> lines;  // the refusal's lines after its heading
  } cases[] = {
      {"400",
       "64",
       {"Keep it for N days: 400 (from 1 to 365): the record is kept a day at least and a year "
        "at most"}},
      {"",
       "64",
       {"Keep it for N days: empty (from 1 to 365): the record is kept a day at least and a "
        "year at most"}},
      {"0",
       "256",
       {"Ping TTL: 256 (from 1 to 255): a probe cannot carry it",
        "Keep it for N days: 0 (from 1 to 365): the record is kept a day at least and a year at "
        "most"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("keep ") + c.keep_days + ", TTL " + c.ttl);
    ProbeSettings settings;
    settings.Restore(kUsual);
    RecordSettings record;
    std::vector<QString> refusals;
    SettingsDialog dialog(nullptr, settings,
                          [&](QWidget*, const QString& text) { refusals.push_back(text); },
                          {&record, {}, {}});
    dialog.keep_days_edit()->setText(c.keep_days);
    dialog.edit(kTtl)->setText(c.ttl);
    dialog.ok_button()->click();
    ASSERT_EQ(refusals.size(), 1u);
    QStringList lines = refusals[0].split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[0], "These values cannot be used; please change them:");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(std::vector<QString>(lines.begin() + 2, lines.end()), c.lines);
    EXPECT_EQ(record.keep_days, 30);
    EXPECT_EQ(settings.Get(kTtl), 64u);
  }
}

TEST(SettingsDialogLayoutTest, ShowsTheSettingsInDigitOnlyFields) {
  ProbeSettings settings;
  settings.Restore({1500, 64, 32, 500, 3, 20, 2, 1});
  SettingsDialog dialog(nullptr, settings);
  const DialogUnits units(dialog.font());
  EXPECT_EQ(dialog.windowTitle(), "Ping/Traceroute Options");
  // Laid out in dialog units, widened where the font's captions need it.
  EXPECT_EQ(dialog.height(), units.Y(112));
  EXPECT_GE(dialog.width(), units.X(232));
  EXPECT_EQ(dialog.edit(kMaxTimeout)->geometry().top(), units.Y(10));
  EXPECT_EQ(dialog.ok_button()->height(), units.Y(14));
  for (QWidget* control : dialog.findChildren<QWidget*>()) {
    if (qobject_cast<QLabel*>(control) != nullptr || qobject_cast<QCheckBox*>(control) != nullptr) {
      EXPECT_GE(control->width(), control->sizeHint().width())
          << control->accessibleName().toStdString();
    }
    EXPECT_TRUE(dialog.rect().contains(control->geometry()))
        << control->accessibleName().toStdString();
  }
  EXPECT_TRUE(dialog.ok_button()->isDefault());
  EXPECT_EQ(dialog.edit(kPingPause)->text(), "500");
  EXPECT_EQ(dialog.edit(kPingRetries)->accessibleName(), "Traceroute ping retries");
  // Each field holds its largest number whole, between its frame and the margins a line edit
  // keeps inside it (two pixels a side).
  const int frame = dialog.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &dialog);
  for (SettingIndex setting : {kMaxTimeout, kPingPause, kPingBuff, kTtl, kPingRetries, kMaxHops}) {
    QLineEdit* edit = dialog.edit(setting);
    const QString largest = QString::number(setting == kTtl || setting == kMaxHops ? 255 : 65535);
    EXPECT_LE(edit->fontMetrics().horizontalAdvance(largest) + 2 * frame + 2 * 2, edit->width())
        << edit->accessibleName().toStdString();
  }
  // Each field says what it may hold, to the pointer and to a screen reader.
  EXPECT_EQ(dialog.edit(kTtl)->toolTip(), "From 1 to 255");
  EXPECT_EQ(dialog.edit(kPingBuff)->accessibleDescription(), "From 0 to 65507");
  EXPECT_EQ(dialog.edit(kSkipFirst), nullptr);
  EXPECT_TRUE(dialog.skip_first_hop_box()->isChecked());
  EXPECT_FALSE(dialog.reverse_lookups_box()->isChecked());

  const QValidator* digits = dialog.edit(kTtl)->validator();
  ASSERT_NE(digits, nullptr);
  for (const auto& [text, state] : {std::pair{QString("128"), QValidator::Acceptable},
                                    std::pair{QString(""), QValidator::Acceptable},
                                    std::pair{QString("12a"), QValidator::Invalid},
                                    std::pair{QString("-1"), QValidator::Invalid},
                                    std::pair{QString(" 1"), QValidator::Invalid}}) {
    QString probe = text;
    int position = 0;
    EXPECT_EQ(digits->validate(probe, position), state) << text.toStdString();
  }
}

// "Prefer IPv6" shows the setting and OK alone writes the box back; a refused OK writes nothing.
TEST(SettingsDialogNetworkTest, OkWritesPreferIpv6AndCancelOrARefusalLeavesIt) {
  const struct {
    bool before;
    bool ticked;
    const char* button;  // "OK", "Cancel", or "refused OK"
    bool after;
  } cases[] = {
      {false, true, "OK", true},     {true, false, "OK", false},
      {true, true, "OK", true},      {false, true, "Cancel", false},
      {true, false, "Cancel", true}, {false, true, "refused OK", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.button) + (c.ticked ? " ticked" : " unticked"));
    ProbeSettings settings;
    settings.Restore(kUsual);
    NetworkSettings network{c.before};
    int refusals = 0;
    SettingsDialog dialog(
        nullptr, settings, [&](QWidget*, const QString&) { ++refusals; }, {}, &network);
    ASSERT_NE(dialog.prefer_ipv6_box(), nullptr);
    EXPECT_EQ(dialog.prefer_ipv6_box()->isChecked(), c.before);
    dialog.prefer_ipv6_box()->setChecked(c.ticked);
    const std::string button = c.button;
    if (button == "refused OK") dialog.edit(kTtl)->setText("256");
    (button == "Cancel" ? dialog.cancel_button() : dialog.ok_button())->click();
    EXPECT_EQ(network.prefer_ipv6, c.after);
    EXPECT_EQ(dialog.Stored(), button == "OK");
    EXPECT_EQ(refusals, button == "refused OK" ? 1 : 0);
  }
}

// With the record's settings and "Prefer IPv6" as well, each control lies whole inside the dialog,
// clear of the others, wide enough for its caption; "Prefer IPv6" heads the probes' check boxes, in
// place and in the tab order.
TEST(SettingsDialogLayoutTest, EveryControlFitsWithoutOverlap) {
  ProbeSettings settings;
  settings.Restore(kUsual);
  RecordSettings record;
  NetworkSettings network;
  SettingsDialog dialog(nullptr, settings, {}, {&record, {}, {}}, &network);
  const DialogUnits units(dialog.font());
  EXPECT_EQ(dialog.height(), units.Y(146));
  std::vector<QWidget*> controls;
  for (QWidget* control : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (control->isWindow()) continue;
    controls.push_back(control);
    EXPECT_TRUE(dialog.rect().contains(control->geometry()))
        << control->accessibleName().toStdString();
    if (qobject_cast<QLabel*>(control) != nullptr || qobject_cast<QAbstractButton*>(control)) {
      EXPECT_GE(control->width(), control->sizeHint().width())
          << control->accessibleName().toStdString();
    }
  }
  for (size_t i = 0; i < controls.size(); ++i)
    for (size_t j = i + 1; j < controls.size(); ++j)
      EXPECT_FALSE(controls[i]->geometry().intersects(controls[j]->geometry()))
          << controls[i]->accessibleName().toStdString() << " "
          << controls[i]->metaObject()->className() << " / "
          << controls[j]->accessibleName().toStdString() << " "
          << controls[j]->metaObject()->className();
  QCheckBox* prefer = dialog.prefer_ipv6_box();
  ASSERT_NE(prefer, nullptr);
  EXPECT_FALSE(prefer->isChecked());
  EXPECT_EQ(prefer->geometry().left(), dialog.reverse_lookups_box()->geometry().left());
  EXPECT_LT(prefer->geometry().bottom(), dialog.reverse_lookups_box()->geometry().top());
  EXPECT_EQ(prefer->nextInFocusChain(), dialog.reverse_lookups_box());
  // Without the network settings, no box.
  SettingsDialog bare(nullptr, settings);
  EXPECT_EQ(bare.prefer_ipv6_box(), nullptr);
}

}  // namespace
}  // namespace zl
