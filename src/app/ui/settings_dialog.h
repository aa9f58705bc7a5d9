// The settings dialog: edits the eight probe settings (time-out, pause, data size, TTL, trace
// retries and hop limit, reverse lookups, first-hop skipping). OK stores them at once, if every
// number is one a probe can carry; otherwise it says which are not and stores nothing. Given the
// record's settings, it also keeps them and clears the record after asking; given the network
// settings, it keeps which family a name with addresses of both is probed over; given the route
// watch's, its interval, when it alerts, its notifications and whether it starts at log-in.
#pragma once

#include <QDialog>
#include <array>
#include <functional>
#include <optional>

#include "core/probe_settings.h"
#include "record/record_settings.h"
#include "settings/network_settings.h"
#include "settings/watch_settings.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace zl {

// The settings dialog's record part: the record's settings, which OK writes back, and what
// empties the record (run once `ask` got a yes, a question box unless given; null leaves "Clear
// the record..." disabled). Without settings the dialog has no record part.
struct SettingsRecordPart {
  RecordSettings* settings = nullptr;
  std::function<void()> clear;
  std::function<bool(QWidget* dialog, const QString& text)> ask;
};

class SettingsDialog : public QDialog {
  Q_OBJECT

 public:
  // How a refused OK is told: a warning box over the dialog unless given.
  using Refusal = std::function<void(QWidget* dialog, const QString& text)>;
  using RecordPart = SettingsRecordPart;
  // OK writes the check box "Prefer IPv6" into `network`; without it the dialog has no such box.
  // OK writes the route watch's part into `watch`; without it the dialog has no such part.
  SettingsDialog(QWidget* owner, ProbeSettings& settings, Refusal refuse = {},
                 RecordPart record = {}, NetworkSettings* network = nullptr,
                 WatchSettings* watch = nullptr);

  // The edit of one of the six numbers (kMaxTimeout, kPingPause, kPingBuff, kTtl, kPingRetries,
  // kMaxHops); nullptr for the two settings shown as check boxes.
  QLineEdit* edit(SettingIndex setting) const;
  QCheckBox* reverse_lookups_box() const { return reverse_lookups_box_; }
  QCheckBox* skip_first_hop_box() const { return skip_first_hop_box_; }
  QCheckBox* prefer_ipv6_box() const { return prefer_ipv6_box_; }
  QPushButton* ok_button() const { return ok_button_; }
  QPushButton* cancel_button() const { return cancel_button_; }
  QCheckBox* record_box() const { return record_box_; }
  QLineEdit* keep_days_edit() const { return keep_days_edit_; }
  QPushButton* clear_record_button() const { return clear_record_button_; }
  QLineEdit* watch_interval_edit() const { return watch_interval_edit_; }
  QLineEdit* alert_loss_edit() const { return alert_loss_edit_; }
  QComboBox* alert_rating_box() const { return alert_rating_box_; }
  QCheckBox* notifications_box() const { return notifications_box_; }
  QCheckBox* start_at_login_box() const { return start_at_login_box_; }
  // Whether OK stored the values (the dialog's result is 0 either way).
  bool Stored() const { return stored_; }

 private:
  // False, with the refusal shown, when a number is outside its limits.
  bool StoreSettings();

  ProbeSettings& settings_;
  Refusal refuse_;
  std::array<QLineEdit*, kSettingCount> edits_{};
  QCheckBox* reverse_lookups_box_;
  QCheckBox* skip_first_hop_box_;
  NetworkSettings* network_;
  QCheckBox* prefer_ipv6_box_ = nullptr;
  QPushButton* ok_button_;
  QPushButton* cancel_button_;
  RecordPart record_;
  QCheckBox* record_box_ = nullptr;
  QLineEdit* keep_days_edit_ = nullptr;
  QPushButton* clear_record_button_ = nullptr;
  WatchSettings* watch_;
  QLineEdit* watch_interval_edit_ = nullptr;
  QLineEdit* alert_loss_edit_ = nullptr;
  QComboBox* alert_rating_box_ = nullptr;
  QCheckBox* notifications_box_ = nullptr;
  QCheckBox* start_at_login_box_ = nullptr;
  bool stored_ = false;
};

// Shows the dialog modally over `owner`; OK writes the values into `settings`, Cancel nothing.
// With the record's settings when `record` has them, "Prefer IPv6" when given `network`, and the
// route watch's part when given `watch`. True when OK stored them.
bool RunSettingsDialog(QWidget* owner, ProbeSettings& settings,
                       SettingsDialog::RecordPart record = {}, NetworkSettings* network = nullptr,
                       WatchSettings* watch = nullptr);

// The watch's interval as the dialog shows it, in seconds ("1", "0.25"), and read back: nullopt
// for what is not a number of seconds with at most three decimals.
QString IntervalSecondsText(int interval_ms);
std::optional<long long> IntervalFromSecondsText(const QString& text);

}  // namespace zl
