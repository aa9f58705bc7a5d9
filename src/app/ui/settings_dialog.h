// The settings dialog: edits the eight probe settings (time-out, pause, data size, TTL, trace
// retries and hop limit, reverse lookups, first-hop skipping). OK stores them at once.
#pragma once

#include <QDialog>
#include <array>

#include "core/probe_settings.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace zl {

class SettingsDialog : public QDialog {
  Q_OBJECT

 public:
  SettingsDialog(QWidget* owner, ProbeSettings& settings);

  // The edit of one of the six numbers (kMaxTimeout, kPingPause, kPingBuff, kTtl, kPingRetries,
  // kMaxHops); nullptr for the two settings shown as check boxes.
  QLineEdit* edit(SettingIndex setting) const;
  QCheckBox* reverse_lookups_box() const { return reverse_lookups_box_; }
  QCheckBox* skip_first_hop_box() const { return skip_first_hop_box_; }
  QPushButton* ok_button() const { return ok_button_; }
  QPushButton* cancel_button() const { return cancel_button_; }

 private:
  void StoreSettings();

  ProbeSettings& settings_;
  std::array<QLineEdit*, kSettingCount> edits_{};
  QCheckBox* reverse_lookups_box_;
  QCheckBox* skip_first_hop_box_;
  QPushButton* ok_button_;
  QPushButton* cancel_button_;
};

// Shows the dialog modally over `owner`; OK writes the values into `settings`, Cancel nothing.
void RunSettingsDialog(QWidget* owner, ProbeSettings& settings);

}  // namespace zl
