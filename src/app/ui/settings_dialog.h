// The settings dialog: edits the eight probe settings (time-out, pause, data size, TTL, trace
// retries and hop limit, reverse lookups, first-hop skipping). OK stores them at once, if every
// number is one a probe can carry; otherwise it says which are not and stores nothing. Given the
// record's settings, it also keeps them and clears the record after asking; given the network
// settings, it keeps which family a name with addresses of both is probed over.
#pragma once

#include <QDialog>
#include <array>
#include <functional>

#include "core/probe_settings.h"
#include "record/record_settings.h"
#include "settings/network_settings.h"

class QCheckBox;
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
  SettingsDialog(QWidget* owner, ProbeSettings& settings, Refusal refuse = {},
                 RecordPart record = {}, NetworkSettings* network = nullptr);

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
  bool stored_ = false;
};

// Shows the dialog modally over `owner`; OK writes the values into `settings`, Cancel nothing.
// With the record's settings when `record` has them, and "Prefer IPv6" when given `network`.
// True when OK stored them.
bool RunSettingsDialog(QWidget* owner, ProbeSettings& settings,
                       SettingsDialog::RecordPart record = {}, NetworkSettings* network = nullptr);

}  // namespace zl
