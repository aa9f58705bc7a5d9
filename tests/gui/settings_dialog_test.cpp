// The settings dialog on the offscreen platform: what OK and Cancel store.
#include "app/ui/settings_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QValidator>
#include <map>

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
};

class SettingsDialogTest : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(SettingsDialogTest, StoresWhatOkAndCancelMean) {
  const SettingsCase& c = GetParam();
  ProbeSettings settings;
  settings.Restore(c.before);
  SettingsDialog dialog(nullptr, settings);
  for (const auto& [setting, text] : c.typed) dialog.edit(setting)->setText(text);
  if (c.reverse_lookups) dialog.reverse_lookups_box()->setChecked(*c.reverse_lookups);
  if (c.skip_first_hop) dialog.skip_first_hop_box()->setChecked(*c.skip_first_hop);
  (c.ok ? dialog.ok_button() : dialog.cancel_button())->click();
  EXPECT_EQ(settings.Snapshot(), c.after);
  EXPECT_EQ(dialog.result(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsDialogTest,
    ::testing::Values(
        SettingsCase{"EmptyFields",
                     kUsual,
                     {{kTtl, ""}, {kMaxTimeout, ""}, {kPingBuff, ""}, {kPingRetries, ""}},
                     {},
                     {},
                     true,
                     {0, 1, 0, 500, 1, 20, 1, 0}},
        SettingsCase{"Low16BitsThenRaised",
                     kUsual,
                     {{kMaxHops, "65536"}, {kPingPause, "70000"}, {kMaxTimeout, "65535"}},
                     {},
                     {},
                     true,
                     {65535, 64, 32, 4464, 3, 1, 1, 0}},
        SettingsCase{"ZeroCounts",
                     kUsual,
                     {{kTtl, "0"}, {kPingRetries, "000"}, {kPingBuff, "0"}, {kMaxHops, "7"}},
                     {},
                     {},
                     true,
                     {1500, 1, 0, 500, 1, 7, 1, 0}},
        SettingsCase{"BeyondThirtyTwoBitsIsZero",
                     kUsual,
                     {{kPingPause, "4294967296"}, {kMaxTimeout, "4294967295"}},
                     {},
                     {},
                     true,
                     {65535, 64, 32, 0, 3, 20, 1, 0}},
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

}  // namespace
}  // namespace zl
