// The Latency History window's files and clipboard: the chart as an image, the span shown as CSV.
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QSaveFile>
#include <QWidget>
#include <algorithm>

#include "history/ui/latency_history_window.h"
#include "history/ui/route_history_view.h"
#include "record/record_csv.h"
#include "record/record_query.h"

namespace zl {

// The Route view draws its own picture; the host's view is grabbed as a widget, so the key below
// the chart is in the image too.
QImage LatencyHistoryWindow::ChartImage() const {
  return route_mode_ ? route_view_->Image() : chart_area_->grab().toImage();
}

void LatencyHistoryWindow::CopyImage() { QGuiApplication::clipboard()->setImage(ChartImage()); }

// The format is given outright, so the bytes are PNG whatever suffix the path has.
bool LatencyHistoryWindow::SavePng(const QString& path) const {
  return ChartImage().save(path, "PNG");
}

void LatencyHistoryWindow::SavePngAs() {
  QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save PNG"),
                                              QStringLiteral("latency-history.png"),
                                              QStringLiteral("PNG images (*.png)"));
  if (path.isEmpty()) return;
  // A typed "chart" becomes "chart.png", while "chart.PNG" stays as it is because case is ignored.
  if (!path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive)) path += QStringLiteral(".png");
  // A save that did not happen must not look as if it had.
  if (!SavePng(path)) {
    QMessageBox::warning(this, QStringLiteral("Save PNG"),
                         QStringLiteral("The chart could not be saved to %1.").arg(path));
    return;
  }
  ShowStatus(QStringLiteral("The chart was saved to %1").arg(WhereText(path)));
}

// A relative path is resolved against the working directory, so the message names the full place
// of the file.
QString LatencyHistoryWindow::WhereText(const QString& path) {
  return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

// Reads the record afresh at its finest for the host, lane and span shown, instead of writing out
// the intervals the chart was drawn from. On failure it returns false and, where error is not
// null, puts the reason there; showing it is left to the caller.
bool LatencyHistoryWindow::ExportCsv(const QString& path, QString* error) {
  auto fail = [&](const QString& why) {
    if (error) *error = why;
    return false;
  };
  const TimeSpan span = SpanShown();
  const RecordAnswer answer =
      ReadRecordQuery(record_path_, RecordQuery::Finest(record_host_, record_lane_, span));
  // Checked before the range, so that a record that does not exist yet gets its own words and not
  // those of a failed read.
  if (answer.opened == RecordOpenResult::kMissing)
    return fail(QStringLiteral("nothing is recorded yet"));
  if (!answer.range) return fail(QString::fromStdString(answer.error));
  const std::string csv = RecordCsv(*answer.range);
  // What the user polled, and when, is theirs: a new file is made 0600 (one that is there keeps
  // its mode, which QSaveFile carries over).
  const bool made = !QFileInfo::exists(path);
  // QSaveFile writes to a temporary file and replaces the target only in commit(), so each failure
  // return below leaves an existing export as it was.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return fail(file.errorString());
  // The mode is set before the first byte is written, so the rows are not readable by others in
  // the meantime.
  if (made && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
    return fail(file.errorString());
  // A short write counts as a failure as well, so a cut-off CSV is not committed.
  if (file.write(csv.data(), static_cast<qint64>(csv.size())) != static_cast<qint64>(csv.size()))
    return fail(file.errorString());
  if (!file.commit()) return fail(file.errorString());
  return true;
}

void LatencyHistoryWindow::ExportCsvAs() {
  // Builds the suggested name from the host: letters and digits of any script, dots and dashes
  // stay, and the rest become underscores, so "my host/1" gives "my_host_1".
  QString name = QString::fromUtf8(record_host_.data(), record_host_.size());
  for (QChar& c : name)
    if (!c.isLetterOrNumber() && c != QLatin1Char('.') && c != QLatin1Char('-'))
      c = QLatin1Char('_');
  if (name.isEmpty()) name = QStringLiteral("record");
  QString path = QFileDialog::getSaveFileName(
      this, QStringLiteral("Export CSV"),
      name + QDateTime::currentDateTime().toString(QStringLiteral("-yyyyMMdd-HHmm")) +
          QStringLiteral(".csv"),
      QStringLiteral("CSV files (*.csv)"));
  if (path.isEmpty()) return;
  if (!path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive)) path += QStringLiteral(".csv");
  QString why;
  if (!ExportCsv(path, &why)) {
    QMessageBox::warning(
        this, QStringLiteral("Export CSV"),
        QStringLiteral("The record could not be written to %1: %2.").arg(path, why));
    return;
  }
  ShowStatus(
      QStringLiteral("The record of the span shown was exported to %1").arg(WhereText(path)));
}

}  // namespace zl
