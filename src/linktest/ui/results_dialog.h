// The results dialog of the Link Test's extended diagnostics: the hops that answered below
// average or worse, a warning for a long route, and the report to read or to mail.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/dialog_unit_conversion.h"
#include "core/result_list.h"
#include "core/status_line.h"
#include "evidence/ui/report_record.h"
#include "evidence/ui/report_saver.h"
#include "history/view/history_window.h"
#include "history/view/history_window_factory.h"
#include "linktest/link_report.h"
#include "linktest/ui/mail_failure_box.h"
#include "platform/resolver.h"
#include "widgets/url_opener.h"

class QLabel;
class QPushButton;
class QTreeWidget;
class QWidget;

namespace zl {

// How Save Report saves: the record it reads (by default the one its owner names through
// ReportRecordSource), the desktop's file dialog and folder, and the test itself as the report
// lists it beside the Link Tests of the record, which has not received it yet.
struct ResultsReportSaving {
  ReportRecordFinder record;
  ReportSaveDesktop desktop;
  std::optional<LinkTestEntry> link_test;
};

// The span Save Report holds: the last half hour of the record, the test's polls with it.
inline constexpr int64_t kResultsReportSpanMs = int64_t{30} * 60 * 1000;

class ResultsDialog : public QDialog {
  Q_OBJECT

 public:
  // Reads `main_list` once, here: later changes of the main list do not reach the dialog. The
  // report is copied; the buttons read only that copy and never change it.
  ResultsDialog(QWidget* owner, StatusLine& status, const Resolver& resolver, UrlOpener open_url,
                const LinkReportParts& report, ResultList& main_list,
                const std::string& chosen_host, DialogBaseUnits units,
                std::vector<HistoryWindow::Line> route = {},
                HistoryWindowFactory history_factory = {});

  QLabel* route_text() const { return route_text_; }
  QLabel* route_length_text() const { return route_length_text_; }
  QTreeWidget* host_list() const { return host_list_; }
  QPushButton* view_button() const { return view_button_; }
  QPushButton* mail_button() const { return mail_button_; }
  QPushButton* save_button() const { return save_button_; }
  QPushButton* ok_button() const { return ok_button_; }
  // The host of the last right-clicked row, which Who Is asks about.
  const std::string& host_buffer() const { return host_buffer_; }

  // "&View Report" and Escape: the report's body in the information view, over this dialog.
  void ViewReport();
  // "&E-Mail Report": the report as a mail, handed to the desktop's mail program. Where no
  // program takes it, now or when the desktop's handler gives up, a box over this dialog says so
  // and offers the support address and the report to copy.
  void MailReport();
  // That box while it is open, else null.
  MailFailureBox* mail_failure_box() const { return mail_failure_box_; }
  // Once a report file is saved, the mail that a mail program took is followed by a box that
  // says where the file is (a mailto: link cannot attach it); that box while it is open.
  QMessageBox* attach_box() const { return attach_box_; }

  // "&Save Report...": the support desk's report of the last 30 minutes of the record and this
  // test, saved where the user chooses (SaveReport's outcome box says where, or why not).
  void SaveReport();
  void SetReportSaving(ResultsReportSaving saving);
  const ResultsReportSaving& report_saving() const { return saving_; }
  ReportSaver* report_saver() const { return saver_; }
  // The report file saved last, empty before one is.
  const QString& saved_report() const { return saved_report_; }
  // A right click (or the menu key) on the list at `pos`, in the list's viewport: Who Is for the
  // lowest selected row.
  void ShowListMenu(const QPoint& pos);
  // A double click on the list: the round trips of every polled hop of the route in one chart,
  // over this dialog. Null when no hop was polled, and after a warning when the chart cannot be
  // had.
  HistoryWindow* ShowRouteChart();
  HistoryWindow* route_chart() const { return route_chart_; }

 protected:
  // Escape reads the report instead of closing: a user who wants out has OK and the close box.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void ShowMailFailure();
  void ShowAttachBox();

  StatusLine& status_;
  const Resolver& resolver_;
  UrlOpener open_url_;
  const LinkReportParts report_;
  std::string host_buffer_;
  std::vector<ListedRow> rows_;  // the rows the list shows, in its order: its menu's hosts
  const std::vector<HistoryWindow::Line> route_;
  const std::string chosen_host_;
  const HistoryWindowFactory history_factory_;
  QPointer<HistoryWindow> route_chart_;
  QPointer<MailFailureBox> mail_failure_box_;
  QPointer<QMessageBox> attach_box_;
  ResultsReportSaving saving_;
  ReportSaver* saver_ = nullptr;
  QString saved_report_;

  QLabel* route_text_;
  QLabel* route_length_text_;
  QTreeWidget* host_list_;
  QPushButton* view_button_;
  QPushButton* mail_button_;
  QPushButton* save_button_;
  QPushButton* ok_button_;
};

// Shows the dialog modally over `owner` (the main window) and returns when it is closed.
// `main_list` is the main window's list, read once when the dialog opens; `chosen_host` is the
// host of the drop-down; `route` the polled hops' histories for the chart of the route; the
// mail goes to the desktop's mail program through `open_url`; Who Is
// reports in `status` and asks `resolver`.
void RunResultsDialog(QWidget* owner, StatusLine& status, const Resolver& resolver,
                      const UrlOpener& open_url, const LinkReportParts& report,
                      ResultList& main_list, const std::string& chosen_host, DialogBaseUnits units,
                      std::vector<HistoryWindow::Line> route = {},
                      HistoryWindowFactory history_factory = {},
                      std::optional<LinkTestEntry> link_test = std::nullopt);

}  // namespace zl
