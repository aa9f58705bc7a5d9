// The question before a watch's report is saved: the whole watch (its last 24 hours at most) or
// only its last minutes, and how many.
#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

class QRadioButton;
class QSpinBox;
class QPushButton;

namespace zl {

struct ReportSpanChoice {
  bool whole = true;  // the whole watch, else the last `minutes`
  int minutes = 30;
  bool operator==(const ReportSpanChoice&) const = default;
};

inline constexpr int kReportMinutesDefault = 30;
inline constexpr int kReportMinutesMost = 24 * 60;
inline constexpr int64_t kReportSpanMostMs = int64_t{24} * 60 * 60 * 1000;

// The span in UTC milliseconds, to_ms exclusive, of a choice for a watch from from_ms to to_ms:
// at most the last 24 hours, never before the watch began.
struct ReportSpanMs {
  int64_t from_ms = 0, to_ms = 0;
};
ReportSpanMs ReportSpanOf(const ReportSpanChoice& choice, int64_t watch_from_ms,
                          int64_t watch_to_ms);

class ReportSpanDialog : public QDialog {
  Q_OBJECT

 public:
  ReportSpanDialog(QWidget* parent, const QString& host);

  ReportSpanChoice Choice() const;
  QRadioButton* whole_button() const { return whole_; }
  QRadioButton* last_button() const { return last_; }
  QSpinBox* minutes_box() const { return minutes_; }
  QPushButton* save_button() const { return save_; }

 private:
  QRadioButton* whole_;
  QRadioButton* last_;
  QSpinBox* minutes_;
  QPushButton* save_;
};

// Asks over parent which span of host's watch to save; nullopt when the user cancels. The
// window's own asks with ReportSpanDialog; tests answer at once.
using AskReportSpan =
    std::function<std::optional<ReportSpanChoice>(QWidget* parent, const QString& host)>;
AskReportSpan DialogReportSpan();

}  // namespace zl
