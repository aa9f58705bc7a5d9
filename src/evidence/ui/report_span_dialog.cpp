/*
 * Asks which part of a watch a report should hold, and works out the span in milliseconds that the
 * answer stands for. DialogReportSpan() wraps the dialog in a function that returns the choice, or
 * nothing on cancel. That choice is the input of ReportSpanOf(), which also takes the watch's own
 * limits.
 */
#include "evidence/ui/report_span_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

namespace zl {

// Counts back from the exclusive end and stops at the watch's start. For a watch from 0 to
// 3,599,999, the end is 3,600,000 and the last 30 minutes begin at 1,800,000; asking for 90
// minutes gives 0. Minutes outside 1 to 1,440 are clamped, so 0 counts as 1, and neither choice
// spans more than 24 hours.
ReportSpanMs ReportSpanOf(const ReportSpanChoice& choice, int64_t watch_from_ms,
                          int64_t watch_to_ms) {
  const int64_t to = watch_to_ms + 1;  // the last millisecond itself, as --record reads it
  const int64_t back = choice.whole
                           ? kReportSpanMostMs
                           : int64_t{std::clamp(choice.minutes, 1, kReportMinutesMost)} * 60 * 1000;
  return {std::max(watch_from_ms, to - back), to};
}

ReportSpanDialog::ReportSpanDialog(QWidget* parent, const QString& host) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Save a Report"));
  setAccessibleName(windowTitle());
  auto* question = new QLabel(
      QStringLiteral("Which part of the watch of %1 should the report hold?").arg(host), this);
  question->setTextFormat(Qt::PlainText);  // a host is text, whatever it holds
  question->setWordWrap(true);
  question->setAccessibleName(QStringLiteral("Which part of the watch should the report hold?"));

  whole_ = new QRadioButton(QStringLiteral("The &whole watch (its last 24 hours at most)"), this);
  whole_->setAccessibleName(QStringLiteral("The whole watch"));
  last_ = new QRadioButton(QStringLiteral("The &last"), this);
  last_->setAccessibleName(QStringLiteral("The last minutes"));
  minutes_ = new QSpinBox(this);
  minutes_->setRange(1, kReportMinutesMost);
  minutes_->setValue(kReportMinutesDefault);
  minutes_->setSuffix(QStringLiteral(" minutes"));
  minutes_->setAccessibleName(QStringLiteral("Minutes"));
  // Matches the whole watch being checked at the start. From then on the box follows the toggled
  // signal of the other button, which fires both when it is checked and when it is unchecked.
  minutes_->setEnabled(false);
  whole_->setChecked(true);
  connect(last_, &QRadioButton::toggled, minutes_, &QWidget::setEnabled);

  save_ = new QPushButton(QStringLiteral("&Save..."), this);
  save_->setAccessibleName(QStringLiteral("Save"));
  save_->setDefault(true);
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(save_, QDialogButtonBox::AcceptRole);
  buttons->addButton(QDialogButtonBox::Cancel)->setAccessibleName(QStringLiteral("Cancel"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  // The dialog keeps the size its layout asks for, and the user cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->addWidget(question);
  layout->addWidget(whole_);
  auto* last_row = new QHBoxLayout;
  last_row->addWidget(last_);
  last_row->addWidget(minutes_);
  last_row->addStretch(1);
  layout->addLayout(last_row);
  layout->addWidget(buttons);
  setTabOrder(whole_, last_);
  setTabOrder(last_, minutes_);
  setTabOrder(minutes_, save_);
  whole_->setFocus();
}

// The minutes are filled in even when the whole watch is chosen; ReportSpanOf() ignores them then.
ReportSpanChoice ReportSpanDialog::Choice() const {
  return {whole_->isChecked(), minutes_->value()};
}

AskReportSpan DialogReportSpan() {
  return [](QWidget* parent, const QString& host) -> std::optional<ReportSpanChoice> {
    ReportSpanDialog dialog(parent, host);
    // exec() blocks until the dialog closes, so the choice is read while its widgets still exist.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.Choice();
  };
}

}  // namespace zl
