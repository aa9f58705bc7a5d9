/*
 * Builds the options dialog, scales it to its font and writes the fields back on OK. The
 * constructor creates the controls from the settings it is given and notes each one's box in
 * dialog units; it then widens the unit until captions and figures fit, and places everything. The
 * record, network and watch parts exist only when their pointers are given, and StoreSettings
 * tests the same pointers before it touches their controls. Refusals are gathered into one message
 * that leaves the dialog open; Cancel stores nothing.
 */
#include "app/ui/settings_dialog.h"

#include <QCheckBox>
#include <QComboBox>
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
#include "probe/rating_scale.h"
#include "record/record_tiers.h"
#include "widgets/dialog_units.h"

namespace zl {
namespace {

// One numeric setting and its two boxes, each as x, y, width, height. The constructor, the sizing
// loop and both loops of StoreSettings walk the table of these, so a new row there is created,
// fitted, checked and stored without further code.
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
  // The limit is tested after each digit, so the 64-bit value cannot overflow: it is at most
  // 4294967295 before the next multiplication by ten. "4294967296" fails at its last digit, where
  // 429496729 * 10 + 6 passes the limit.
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

QString IntervalSecondsText(int interval_ms) {
  QString text = QString::number(interval_ms / 1000);
  if (const int rest = interval_ms % 1000; rest != 0) {
    // The padding keeps the decimals in their places: 1050 ms leaves 50, written "050" and trimmed
    // to "05", which gives "1.05" and not "1.5". The rest is not 0 here, so the trimming stops at
    // a digit that counts.
    QString decimals = QStringLiteral("%1").arg(rest, 3, 10, QLatin1Char('0'));
    while (decimals.endsWith(QLatin1Char('0'))) decimals.chop(1);
    text += QLatin1Char('.') + decimals;
  }
  return text;
}

// Takes a point or a comma, whatever the locale. The decimals are filled up to three digits and so
// read as milliseconds: "2,5" gives "500" and 2 * 1000 + 500 = 2500, and "2." gives 2000. Empty
// text, ".5" and a fourth decimal give nullopt. The range is left to the caller.
std::optional<long long> IntervalFromSecondsText(const QString& text) {
  static const QRegularExpression kSeconds(QStringLiteral("^([0-9]{1,6})(?:[.,]([0-9]{0,3}))?$"));
  const QRegularExpressionMatch match = kSeconds.match(text.trimmed());
  if (!match.hasMatch()) return std::nullopt;
  QString decimals = match.captured(2);
  while (decimals.size() < 3) decimals += QLatin1Char('0');
  return match.captured(1).toLongLong() * 1000 + decimals.toLongLong();
}

SettingsDialog::SettingsDialog(QWidget* owner, ProbeSettings& settings, Refusal refuse,
                               RecordPart record, NetworkSettings* network, WatchSettings* watch)
    : QDialog(owner),
      settings_(settings),
      refuse_(std::move(refuse)),
      network_(network),
      record_(std::move(record)),
      watch_(watch) {
  // RunSettingsDialog passes an empty refusal and so gets this warning box; a caller with a
  // function of its own sees no box.
  if (!refuse_) {
    refuse_ = [](QWidget* parent, const QString& text) {
      QMessageBox::warning(parent, parent->windowTitle(), text);
    };
  }
  setWindowTitle(QStringLiteral("Ping/Traceroute Options"));
  setAccessibleName(windowTitle());

  // Each control with its place in dialog units; captions must fit them.
  std::vector<std::pair<QWidget*, QRect>> places;
  // The controls whose text must fit their box; their size hints widen the unit further down.
  // Number fields stay out, because a QLineEdit's hint is a general preferred width that has
  // nothing to do with its digits and would stretch the whole dialog.
  std::vector<std::pair<QWidget*, QRect>> captions;
  // One validator, owned by the dialog, serves the probe fields, the days and the loss. It lets a
  // field be emptied, so what an empty field means is decided in StoreSettings.
  const auto* digits =
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
  // Qt tabs through controls in the order they are created, so the order of this table and of the
  // blocks below it is what the keyboard follows.
  for (const NumberField& field : kNumberFields) {
    const QString caption = QString::fromLatin1(SettingLabel(field.setting));
    auto* label = new QLabel(caption, this);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The stored value is shown as it stands, even outside the limits; it is then judged on OK
    // like a typed one.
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
  // The flag works the other way round from the box: 0 means lookups are on. Any other value shows
  // the box unticked and is stored back as 1.
  reverse_lookups_box_->setChecked(settings.Get(kMiscFlags) == 0);
  skip_first_hop_box_ = new QCheckBox(QStringLiteral("Skip first hop of Traceroute"), this);
  // Only 1 shows the box unticked. A stored 0 shows it ticked, and OK then writes 2.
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
  // Counts back from the end: the loop has just added the two boxes, OK and Cancel, so the lookups
  // box is at size - 4 and the skip box at size - 3. Adding to places in between, or changing the
  // loop's order, would pair a caption with the wrong box.
  captions.emplace_back(reverse_lookups_box_, places[places.size() - 4].second);
  captions.emplace_back(skip_first_hop_box_, places[places.size() - 3].second);

  // The record's part, below the probes'.
  int height = 112;
  if (record_.settings) {
    if (!record_.ask) {
      // No is the default button, so pressing Enter at once keeps the record.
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
    // Without a clear function the button stays disabled, which is what lets the click handler
    // call record_.clear() without testing it.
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
    // Clearing takes effect at once and does not wait for OK; a later Cancel does not bring the
    // record back.
    connect(clear_record_button_, &QPushButton::clicked, this, [this] {
      if (record_.ask(this, QStringLiteral("Clear the record of polling?  What it holds is lost.")))
        record_.clear();
    });
    // The lowest control, the clear button, ends at 123 + 14 = 137; the rest is margin. The watch
    // part is placed from this height.
    height = 146;
  }

  // The route watch's part, below the rest.
  if (watch_) {
    // The part's rows are all relative to y, so it moves up when there is no record part: y is 144
    // below one and 110 without it.
    const int y = height - 2;
    // Places a label and has its text counted in the widening; the label is returned so that a
    // field can become its buddy.
    const auto label_at = [&](const QString& text, QRect box, Qt::Alignment align) {
      auto* label = new QLabel(text, this);
      label->setAlignment(align | Qt::AlignVCenter);
      places.emplace_back(label, box);
      captions.emplace_back(label, box);
      return label;
    };
    QLabel* interval_label =
        label_at(QStringLiteral("Watch: a round every"), QRect(5, y + 2, 80, 8), Qt::AlignRight);
    watch_interval_edit_ = new QLineEdit(IntervalSecondsText(watch_->interval_ms), this);
    // Looser than IntervalFromSecondsText, so that half-typed text such as "." can stand while the
    // user edits. The final word falls on OK.
    watch_interval_edit_->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,6}([.,][0-9]{0,3})?")), this));
    watch_interval_edit_->setAccessibleName(QStringLiteral("Watch: a round every N seconds"));
    const QString interval_range = QStringLiteral("From %1 to %2 seconds")
                                       .arg(IntervalSecondsText(kMinWatchIntervalMs),
                                            IntervalSecondsText(kMaxWatchIntervalMs));
    watch_interval_edit_->setToolTip(interval_range);
    watch_interval_edit_->setAccessibleDescription(interval_range);
    interval_label->setBuddy(watch_interval_edit_);
    places.emplace_back(watch_interval_edit_, QRect(87, y, 24, 12));
    label_at(QStringLiteral("seconds"), QRect(114, y + 2, 40, 8), Qt::AlignLeft);

    QLabel* loss_label =
        label_at(QStringLiteral("Alert at a loss of"), QRect(5, y + 18, 80, 8), Qt::AlignRight);
    alert_loss_edit_ = new QLineEdit(QString::number(watch_->alert_loss_percent), this);
    alert_loss_edit_->setValidator(digits);
    alert_loss_edit_->setAccessibleName(QStringLiteral("Alert at a loss of N percent"));
    const QString loss_range =
        QStringLiteral("From %1 to %2 %").arg(kMinAlertLossPercent).arg(kMaxAlertLossPercent);
    alert_loss_edit_->setToolTip(loss_range);
    alert_loss_edit_->setAccessibleDescription(loss_range);
    loss_label->setBuddy(alert_loss_edit_);
    places.emplace_back(alert_loss_edit_, QRect(87, y + 16, 24, 12));
    label_at(QStringLiteral("%"), QRect(114, y + 18, 10, 8), Qt::AlignLeft);

    QLabel* rating_label =
        label_at(QStringLiteral("or at a median of"), QRect(5, y + 34, 80, 8), Qt::AlignRight);
    alert_rating_box_ = new QComboBox(this);
    for (int rating = kMinAlertRating; rating <= kMaxAlertRating; ++rating)
      alert_rating_box_->addItem(QString::fromStdString(RatingName(rating)), rating);
    // Looks the rating up by the number kept as item data, not by position, so the lowest rating
    // offered need not be 0.
    alert_rating_box_->setCurrentIndex(alert_rating_box_->findData(watch_->alert_rating));
    alert_rating_box_->setAccessibleName(QStringLiteral("Alert at a median rated this or worse"));
    rating_label->setBuddy(alert_rating_box_);
    places.emplace_back(alert_rating_box_, QRect(87, y + 32, 70, 12));
    captions.emplace_back(alert_rating_box_, QRect(87, y + 32, 70, 12));
    label_at(QStringLiteral("or worse"), QRect(160, y + 34, 40, 8), Qt::AlignLeft);

    notifications_box_ = new QCheckBox(QStringLiteral("Notify me of alerts"), this);
    notifications_box_->setChecked(watch_->notifications);
    start_at_login_box_ = new QCheckBox(QStringLiteral("Start watching when I log in"), this);
    start_at_login_box_->setChecked(watch_->start_at_login);
    for (const auto& [box, place] :
         {std::pair<QCheckBox*, QRect>{notifications_box_, {5, y + 49, 100, 10}},
          std::pair<QCheckBox*, QRect>{start_at_login_box_, {108, y + 49, 120, 10}}}) {
      box->setAccessibleName(box->text());
      places.emplace_back(box, place);
      captions.emplace_back(box, place);
    }
    // The last row ends at y + 59, which is 57 below the old height; 62 leaves a margin of 5.
    height += 62;
  }

  // One unit scales the whole dialog, so all widening must be done before the first box is turned
  // into pixels; a control placed earlier would keep the narrower scale and no longer line up with
  // the others.
  DialogUnits units(font());
  for (const auto& [widget, box] : captions) units.Widen(widget->sizeHint().width(), box.width());
  // And a field its largest number: the text between the frame and the line edit's own margins,
  // with room for the cursor.
  const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
  for (const NumberField& field : kNumberFields) {
    QLineEdit* edit = edits_[field.setting];
    // Measures the larger of the limit and the present value, since a stored value beyond the
    // limit is shown too.
    const int digits = edit->fontMetrics().horizontalAdvance(
        QString::number(std::max(LimitsOf(field.setting).max, settings.Get(field.setting))));
    const QMargins margins = edit->textMargins();
    // With digits 30 pixels wide, a frame of 1 and no text margins, the field asks for 30 + 2 + 4
    // + 0 + 2 = 38 pixels across its width in units.
    units.Widen(digits + 2 * frame + 2 * 2 + margins.left() + margins.right() + 2,
                field.edit.width());
  }
  for (const auto& [widget, box] : places) widget->setGeometry(ToPixels(units, box));
  // There is no layout to follow a resize, hence the fixed size. The box reaching furthest right
  // is the log-in one, at 108 + 120 = 228 of the 232 units.
  setFixedSize(units.Size(232, height));

  // A refused store returns early and keeps the dialog open for correction. OK and Cancel both end
  // with done(0), so exec()'s result cannot tell them apart; stored_ does.
  connect(ok_button_, &QPushButton::clicked, this, [this] {
    if (!StoreSettings()) return;
    stored_ = true;
    done(0);
  });
  connect(cancel_button_, &QPushButton::clicked, this, [this] { done(0); });
}

// Only the settings in kNumberFields are given a field, so ask for no other.
QLineEdit* SettingsDialog::edit(SettingIndex setting) const { return edits_[setting]; }

// Returns true once the values are written, false after a refusal has been shown and the focus
// moved to the first field at fault.
bool SettingsDialog::StoreSettings() {
  // Every number is checked before any is stored: a refused OK changes nothing.
  QStringList refused;
  QLineEdit* first_refused = nullptr;
  // A slot is filled only for an accepted number. The zeros left by refused ones are not stored,
  // as any refusal returns before the storing loop.
  std::array<uint32_t, kSettingCount> values{};
  for (const NumberField& field : kNumberFields) {
    QLineEdit* edit = edits_[field.setting];
    std::optional<uint32_t> value = FieldNumber(edit->text());
    // A count that cannot be 0 (the TTL, the retries, the hops) is at least one: empty or 0
    // is taken as 1 without a word.
    if (value == 0u && IsRaisedToOne(field.setting)) value = 1;
    // An empty field has come through FieldNumber as 0: an empty TTL is 1 by now, while an empty
    // timeout is still 0 and IsUsable decides on it.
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
  // Filled only by an accepted entry, like the two optionals for the watch below, and read again
  // after the refusal check.
  std::optional<int> keep_days;
  if (record_.settings) {
    const std::optional<uint32_t> days = FieldNumber(keep_days_edit_->text());
    // The limits are cast to unsigned to match the parsed number, which relies on their not being
    // negative.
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
  std::optional<long long> interval_ms;
  std::optional<uint32_t> alert_loss;
  if (watch_) {
    interval_ms = IntervalFromSecondsText(watch_interval_edit_->text());
    // Compared in milliseconds, so a typed "2.5" is judged as 2500. The test for a missing value
    // must come first, as the others dereference it.
    if (!interval_ms || *interval_ms < kMinWatchIntervalMs || *interval_ms > kMaxWatchIntervalMs) {
      const QString typed = watch_interval_edit_->text().isEmpty() ? QStringLiteral("empty")
                                                                   : watch_interval_edit_->text();
      refused << QStringLiteral("Watch: a round every N seconds: %1 (from %2 to %3)")
                     .arg(typed, IntervalSecondsText(kMinWatchIntervalMs),
                          IntervalSecondsText(kMaxWatchIntervalMs));
      if (first_refused == nullptr) first_refused = watch_interval_edit_;
    }
    alert_loss = FieldNumber(alert_loss_edit_->text());
    // FieldNumber reads an empty field as 0, so emptiness is tested separately: a blank field is
    // refused whatever the minimum is.
    if (!alert_loss || alert_loss_edit_->text().isEmpty() ||
        *alert_loss < static_cast<uint32_t>(kMinAlertLossPercent) ||
        *alert_loss > static_cast<uint32_t>(kMaxAlertLossPercent)) {
      const QString typed =
          alert_loss_edit_->text().isEmpty() ? QStringLiteral("empty") : alert_loss_edit_->text();
      refused << QStringLiteral("Alert at a loss of N percent: %1 (from %2 to %3)")
                     .arg(typed)
                     .arg(kMinAlertLossPercent)
                     .arg(kMaxAlertLossPercent);
      if (first_refused == nullptr) first_refused = alert_loss_edit_;
    }
  }
  // Each refusal sets first_refused if it is still null, so null here means that nothing was
  // refused. The optionals of the parts in use then hold values, and the dereferences below depend
  // on that.
  if (first_refused != nullptr) {
    refuse_(this, QStringLiteral("These values cannot be used; please change them:\n\n") +
                      refused.join(QLatin1Char('\n')));
    first_refused->setFocus();
    first_refused->selectAll();
    return false;
  }
  for (const NumberField& field : kNumberFields)
    settings_.Set(field.setting, values[field.setting]);
  // The counterparts of the constructor's tests: 2 or 1 for the first hop, and 0 for lookups
  // switched on.
  settings_.Set(kSkipFirst, skip_first_hop_box_->isChecked() ? 2 : 1);
  settings_.Set(kMiscFlags, reverse_lookups_box_->isChecked() ? 0 : 1);
  if (record_.settings) {
    record_.settings->enabled = record_box_->isChecked();
    record_.settings->keep_days = *keep_days;
  }
  if (network_) network_->prefer_ipv6 = prefer_ipv6_box_->isChecked();
  if (watch_) {
    watch_->interval_ms = static_cast<int>(*interval_ms);
    watch_->alert_loss_percent = static_cast<int>(*alert_loss);
    // The item's data is the rating itself, so no offset from the list position is needed.
    watch_->alert_rating = alert_rating_box_->currentData().toInt();
    watch_->notifications = notifications_box_->isChecked();
    watch_->start_at_login = start_at_login_box_->isChecked();
  }
  return true;
}

// Runs the dialog modally and returns true only when OK has stored the values, so the caller can
// tell whether there is anything new to save.
bool RunSettingsDialog(QWidget* owner, ProbeSettings& settings, SettingsDialog::RecordPart record,
                       NetworkSettings* network, WatchSettings* watch) {
  SettingsDialog dialog(owner, settings, {}, std::move(record), network, watch);
  dialog.exec();
  return dialog.Stored();
}

}  // namespace zl
