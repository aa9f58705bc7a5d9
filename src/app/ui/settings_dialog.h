// The settings dialog: edits the eight probe settings (time-out, pause, data size, TTL, trace
// retries and hop limit, reverse lookups, first-hop skipping). OK stores them at once, if every
// number is one a probe can carry; otherwise it says which are not and stores nothing.
#pragma once

#include <QDialog>
#include <array>
#include <functional>

#include "core/probe_settings.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace zl {

class SettingsDialog : public QDialog {
  Q_OBJECT

 public:
  // How a refused OK is told: a warning box over the dialog unless given.
  using Refusal = std::function<void(QWidget* dialog, const QString& text)>;
  SettingsDialog(QWidget* owner, ProbeSettings& settings, Refusal refuse = {});

  // The edit of one of the six numbers (kMaxTimeout, kPingPause, kPingBuff, kTtl, kPingRetries,
  // kMaxHops); nullptr for the two settings shown as check boxes.
  QLineEdit* edit(SettingIndex setting) const;
  QCheckBox* reverse_lookups_box() const { return reverse_lookups_box_; }
  QCheckBox* skip_first_hop_box() const { return skip_first_hop_box_; }
  QPushButton* ok_button() const { return ok_button_; }
  QPushButton* cancel_button() const { return cancel_button_; }

 private:
  // False, with the refusal shown, when a number is outside its limits.
  bool StoreSettings();

  ProbeSettings& settings_;
  Refusal refuse_;
  std::array<QLineEdit*, kSettingCount> edits_{};
  QCheckBox* reverse_lookups_box_;
  QCheckBox* skip_first_hop_box_;
  QPushButton* ok_button_;
  QPushButton* cancel_button_;
};

// Shows the dialog modally over `owner`; OK writes the values into `settings`, Cancel nothing.
void RunSettingsDialog(QWidget* owner, ProbeSettings& settings);

}  // namespace zl
