// The results dialog of the Link Test's extended diagnostics: the hops that answered below
// average or worse, a warning for a long route, and the report to read or to mail.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "core/dialog_unit_conversion.h"
#include "core/result_list.h"
#include "core/status_line.h"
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

  QLabel* route_text_;
  QLabel* route_length_text_;
  QTreeWidget* host_list_;
  QPushButton* view_button_;
  QPushButton* mail_button_;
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
                      HistoryWindowFactory history_factory = {});

}  // namespace zl
