#include "app/ui/settings_dialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/setting_limits.h"
#include "record/record_tiers.h"
#include "widgets/dialog_units.h"

namespace zl {
namespace {

struct NumberField {
  SettingIndex setting;
  QRect edit;  // dialog units
  QRect label_box;
};

// In tab order.
constexpr NumberField kNumberFields[] = {
    {kMaxTimeout, {95, 10, 40, 12}, {5, 11, 85, 8}},
    {kPingPause, {95, 25, 40, 12}, {5, 27, 85, 8}},
    {kPingBuff, {85, 45, 20, 12}, {5, 47, 72, 8}},
    {kTtl, {85, 60, 20, 12}, {5, 62, 72, 8}},
    {kPingRetries, {85, 76, 20, 12}, {5, 78, 72, 8}},
    {kMaxHops, {85, 90, 20, 12}, {5, 92, 72, 8}},
};

QString RangeText(SettingIndex setting) {
  const SettingLimits limits = LimitsOf(setting);
  return QStringLiteral("From %1 to %2").arg(limits.min).arg(limits.max);
}

QRect ToPixels(const DialogUnits& units, const QRect& box) {
  return units.Rect(box.x(), box.y(), box.width(), box.height());
}

// The field's digits as an unsigned number, empty being 0; nullopt for anything that is not a
// number or is beyond 32 bits, which no setting can hold either.
std::optional<uint32_t> FieldNumber(const QString& text) {
  uint64_t value = 0;
  for (QChar c : text) {
    if (!c.isDigit()) return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c.digitValue());
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

// The counts the dialog raises from 0 to 1 rather than refuse.
bool IsRaisedToOne(SettingIndex setting) {
  return setting == kTtl || setting == kPingRetries || setting == kMaxHops;
}

}  // namespace

SettingsDialog::SettingsDialog(QWidget* owner, ProbeSettings& settings, Refusal refuse,
                               RecordPart record, NetworkSettings* network)
    : QDialog(owner),
      settings_(settings),
      refuse_(std::move(refuse)),
      network_(network),
      record_(std::move(record)) {
  if (!refuse_) {
    refuse_ = [](QWidget* parent, const QString& text) {
      QMessageBox::warning(parent, parent->windowTitle(), text);
    };
  }
  setWindowTitle(QStringLiteral("Ping/Traceroute Options"));
  setAccessibleName(windowTitle());

  // Each control with its place in dialog units; captions must fit them.
  std::vector<std::pair<QWidget*, QRect>> places;
  std::vector<std::pair<QWidget*, QRect>> captions;
  const auto* digits =
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
  for (const NumberField& field : kNumberFields) {
    const QString caption = QString::fromLatin1(SettingLabel(field.setting));
    auto* label = new QLabel(caption, this);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* edit = new QLineEdit(QString::number(settings.Get(field.setting)), this);
    edit->setValidator(digits);
    edit->setAccessibleName(caption);
    // The values the setting can take, where the pointer and a screen reader find them.
    const QString range = RangeText(field.setting);
    label->setToolTip(range);
    edit->setToolTip(range);
    edit->setAccessibleDescription(range);
    label->setBuddy(edit);
    edits_[field.setting] = edit;
    places.emplace_back(label, field.label_box);
    places.emplace_back(edit, field.edit);
    captions.emplace_back(label, field.label_box);
  }

  // Above the probes' other two boxes, and before them in the tab order; a unit higher than
  // their spacing, as rounded units would otherwise let the two overlap by a pixel.
  if (network_) {
    prefer_ipv6_box_ = new QCheckBox(QStringLiteral("Prefer IPv6"), this);
    prefer_ipv6_box_->setChecked(network_->prefer_ipv6);
    prefer_ipv6_box_->setAccessibleName(prefer_ipv6_box_->text());
    prefer_ipv6_box_->setToolTip(
        QStringLiteral("Reach a name that has both an IPv4 and an IPv6 address over IPv6"));
    prefer_ipv6_box_->setAccessibleDescription(prefer_ipv6_box_->toolTip());
    places.emplace_back(prefer_ipv6_box_, QRect(115, 73, 89, 10));
    captions.emplace_back(prefer_ipv6_box_, QRect(115, 73, 89, 10));
  }
  reverse_lookups_box_ = new QCheckBox(QStringLiteral("Reverse DNS Lookups"), this);
  reverse_lookups_box_->setChecked(settings.Get(kMiscFlags) == 0);
  skip_first_hop_box_ = new QCheckBox(QStringLiteral("Skip first hop of Traceroute"), this);
  skip_first_hop_box_->setChecked(settings.Get(kSkipFirst) != 1);
  ok_button_ = new QPushButton(QStringLiteral("OK"), this);
  ok_button_->setDefault(true);
  cancel_button_ = new QPushButton(QStringLiteral("Cancel"), this);
  for (const auto& [button, box] :
       {std::pair<QAbstractButton*, QRect>{reverse_lookups_box_, {115, 84, 89, 10}},
        std::pair<QAbstractButton*, QRect>{skip_first_hop_box_, {115, 94, 101, 10}},
        std::pair<QAbstractButton*, QRect>{ok_button_, {175, 5, 50, 14}},
        std::pair<QAbstractButton*, QRect>{cancel_button_, {175, 22, 50, 14}}}) {
    button->setAccessibleName(button->text());
    places.emplace_back(button, box);
  }
  captions.emplace_back(reverse_lookups_box_, places[places.size() - 4].second);
  captions.emplace_back(skip_first_hop_box_, places[places.size() - 3].second);

  // The record's part, below the probes'.
  int height = 112;
  if (record_.settings) {
    if (!record_.ask) {
      record_.ask = [](QWidget* parent, const QString& text) {
        return QMessageBox::question(parent, parent->windowTitle(), text,
                                     QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
      };
    }
    record_box_ = new QCheckBox(QStringLiteral("Keep a record of polling"), this);
    record_box_->setChecked(record_.settings->enabled);
    record_box_->setAccessibleName(record_box_->text());
    auto* keep_label = new QLabel(QStringLiteral("Keep it for"), this);
    keep_days_edit_ = new QLineEdit(QString::number(record_.settings->keep_days), this);
    keep_days_edit_->setValidator(digits);
    keep_days_edit_->setAccessibleName(QStringLiteral("Keep it for N days"));
    const QString range = QStringLiteral("From %1 to %2").arg(kMinKeepDays).arg(kMaxKeepDays);
    keep_days_edit_->setToolTip(range);
    keep_days_edit_->setAccessibleDescription(range);
    keep_label->setBuddy(keep_days_edit_);
    auto* days_label = new QLabel(QStringLiteral("days"), this);
    clear_record_button_ = new QPushButton(QStringLiteral("Clear the record..."), this);
    clear_record_button_->setAccessibleName(clear_record_button_->text());
    clear_record_button_->setEnabled(static_cast<bool>(record_.clear));
    places.emplace_back(record_box_, QRect(5, 110, 110, 10));
    places.emplace_back(keep_label, QRect(5, 126, 36, 8));
    places.emplace_back(keep_days_edit_, QRect(43, 124, 20, 12));
    places.emplace_back(days_label, QRect(66, 126, 25, 8));
    places.emplace_back(clear_record_button_, QRect(135, 123, 90, 14));
    captions.emplace_back(record_box_, QRect(5, 110, 110, 10));
    captions.emplace_back(keep_label, QRect(5, 126, 36, 8));
    captions.emplace_back(days_label, QRect(66, 126, 25, 8));
    captions.emplace_back(clear_record_button_, QRect(135, 123, 90, 14));
    connect(clear_record_button_, &QPushButton::clicked, this, [this] {
      if (record_.ask(this, QStringLiteral("Clear the record of polling?  What it holds is lost.")))
        record_.clear();
    });
    height = 146;
  }

  DialogUnits units(font());
  for (const auto& [widget, box] : captions) units.Widen(widget->sizeHint().width(), box.width());
  // And a field its largest number: the text between the frame and the line edit's own margins,
  // with room for the cursor.
  const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
  for (const NumberField& field : kNumberFields) {
    QLineEdit* edit = edits_[field.setting];
    const int digits = edit->fontMetrics().horizontalAdvance(
        QString::number(std::max(LimitsOf(field.setting).max, settings.Get(field.setting))));
    const QMargins margins = edit->textMargins();
    units.Widen(digits + 2 * frame + 2 * 2 + margins.left() + margins.right() + 2,
                field.edit.width());
  }
  for (const auto& [widget, box] : places) widget->setGeometry(ToPixels(units, box));
  setFixedSize(units.Size(232, height));

  connect(ok_button_, &QPushButton::clicked, this, [this] {
    if (!StoreSettings()) return;
    stored_ = true;
    done(0);
  });
  connect(cancel_button_, &QPushButton::clicked, this, [this] { done(0); });
}

QLineEdit* SettingsDialog::edit(SettingIndex setting) const { return edits_[setting]; }

bool SettingsDialog::StoreSettings() {
  // Every number is checked before any is stored: a refused OK changes nothing.
  QStringList refused;
  QLineEdit* first_refused = nullptr;
  std::array<uint32_t, kSettingCount> values{};
  for (const NumberField& field : kNumberFields) {
    QLineEdit* edit = edits_[field.setting];
    std::optional<uint32_t> value = FieldNumber(edit->text());
    // A count that cannot be 0 (the TTL, the retries, the hops) is at least one: empty or 0
    // is taken as 1 without a word.
    if (value == 0u && IsRaisedToOne(field.setting)) value = 1;
    if (value && IsUsable(field.setting, *value)) {
      values[field.setting] = *value;
      continue;
    }
    const QString typed = edit->text().isEmpty() ? QStringLiteral("empty") : edit->text();
    refused << QStringLiteral("%1: %2 (%3): a probe cannot carry it")
                   .arg(QString::fromLatin1(SettingLabel(field.setting)), typed,
                        RangeText(field.setting).toLower());
    if (first_refused == nullptr) first_refused = edit;
  }
  std::optional<int> keep_days;
  if (record_.settings) {
    const std::optional<uint32_t> days = FieldNumber(keep_days_edit_->text());
    if (days && *days >= static_cast<uint32_t>(kMinKeepDays) &&
        *days <= static_cast<uint32_t>(kMaxKeepDays)) {
      keep_days = static_cast<int>(*days);
    } else {
      const QString typed =
          keep_days_edit_->text().isEmpty() ? QStringLiteral("empty") : keep_days_edit_->text();
      refused << QStringLiteral(
                     "Keep it for N days: %1 (from %2 to %3): the record is kept a "
                     "day at least and a year at most")
                     .arg(typed)
                     .arg(kMinKeepDays)
                     .arg(kMaxKeepDays);
      if (first_refused == nullptr) first_refused = keep_days_edit_;
    }
  }
  if (first_refused != nullptr) {
    refuse_(this, QStringLiteral("These values cannot be used; please change them:\n\n") +
                      refused.join(QLatin1Char('\n')));
    first_refused->setFocus();
    first_refused->selectAll();
    return false;
  }
  for (const NumberField& field : kNumberFields)
    settings_.Set(field.setting, values[field.setting]);
  settings_.Set(kSkipFirst, skip_first_hop_box_->isChecked() ? 2 : 1);
  settings_.Set(kMiscFlags, reverse_lookups_box_->isChecked() ? 0 : 1);
  if (record_.settings) {
    record_.settings->enabled = record_box_->isChecked();
    record_.settings->keep_days = *keep_days;
  }
  if (network_) network_->prefer_ipv6 = prefer_ipv6_box_->isChecked();
  return true;
}

bool RunSettingsDialog(QWidget* owner, ProbeSettings& settings, SettingsDialog::RecordPart record,
                       NetworkSettings* network) {
  SettingsDialog dialog(owner, settings, {}, std::move(record), network);
  dialog.exec();
  return dialog.Stored();
}

}  // namespace zl
