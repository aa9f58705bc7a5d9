#include "linktest/ui/results_dialog.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTreeWidget>
#include <algorithm>
#include <utility>

#include "core/command_ids.h"
#include "history/view/open_history_window.h"
#include "hostinfo/host_menu_text.h"
#include "hostinfo/ui/extended_info_dialog.h"
#include "hostinfo/ui/host_information.h"
#include "hostinfo/ui/host_menu.h"
#include "linktest/link_report.h"
#include "linktest/report_mail.h"
#include "linktest/ui/mail_failure_box.h"
#include "probe/rating_scale.h"
#include "widgets/dialog_units.h"
#include "widgets/place_beside.h"

namespace zl {
namespace {

constexpr char kRouteText[] =
    "Communicating with the following hosts along the route to %s yielded results that were "
    "below average or worse.  Right-click any host in the list to get more information about it.";
constexpr char kRouteLengthText[] =
    "You may also have been given an unsatisfactory rating because %d hosts were used to route "
    "the information to the destination.";
// From this many hosts on, the route itself is named as a cause.
constexpr int kLongRouteHosts = 15;

struct ListColumn {
  const char* title;
  int width_du;
};
// The dialog's own columns. The first two hold what the main list's first two hold, so that the
// host menu reads a host the same way in both lists.
enum DialogColumn : int {
  kDlgColDomain = kColHostName,
  kDlgColAddress = kColAddress,
  kDlgColRating
};
constexpr ListColumn kColumns[] = {{"Domain", 85}, {"IP Address", 47}, {"Rating", 45}};

// Places in dialog units.
constexpr QRect kRouteTextBox(5, 5, 240, 25);
constexpr QRect kRouteLengthTextBox(5, 35, 240, 20);
constexpr QRect kListBox(0, 55, 248, 95);
constexpr QRect kViewButtonBox(5, 155, 50, 14);
constexpr QRect kMailButtonBox(60, 155, 50, 14);
constexpr QRect kSaveButtonBox(115, 155, 60, 14);
constexpr QRect kOkButtonBox(205, 155, 40, 14);
constexpr int kWidthDu = 248;
constexpr int kHeightDu = 175;

std::string ReplaceFirst(std::string text, const std::string& placeholder,
                         const std::string& value) {
  const size_t at = text.find(placeholder);
  if (at != std::string::npos) text.replace(at, placeholder.size(), value);
  return text;
}

QLabel* MakeText(QWidget* parent) {
  auto* label = new QLabel(parent);
  // Host names come from the user and from the network: never markup.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return label;
}

void SetText(QLabel* label, const std::string& text) {
  label->setText(QString::fromStdString(text));
  label->setAccessibleName(label->text());
}

QPushButton* MakeButton(QWidget* parent, const char* caption, const char* spoken) {
  auto* button = new QPushButton(QString::fromLatin1(caption), parent);
  button->setAccessibleName(QString::fromLatin1(spoken));
  return button;
}

// Pixels a push button's caption needs, without the style's minimum button width.
int ButtonCaptionPixels(const QPushButton* button) {
  QStyleOptionButton option;
  option.initFrom(button);
  const QStyle* style = button->style();
  return button->fontMetrics().size(Qt::TextShowMnemonic, button->text()).width() +
         2 * style->pixelMetric(QStyle::PM_ButtonMargin, &option, button) +
         2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, button);
}

// Widens the unit until a wrapped text fits its box. Bounded: a host name with no place to break
// could otherwise stretch the dialog past any screen.
void WidenForWrappedText(DialogUnits& units, const QLabel* label, const QRect& box) {
  const int start = units.base_x();
  while (label->heightForWidth(units.X(box.width())) > units.Y(box.height()) &&
         units.base_x() < 2 * start) {
    units.Widen(((units.base_x() + 1) * box.width() + 3) / 4, box.width());
  }
}

QRect Place(const DialogUnits& units, const QRect& box) {
  return units.Rect(box.x(), box.y(), box.width(), box.height());
}

}  // namespace

ResultsDialog::ResultsDialog(QWidget* owner, StatusLine& status, const Resolver& resolver,
                             UrlOpener open_url, const LinkReportParts& report,
                             ResultList& main_list, const std::string& chosen_host,
                             DialogBaseUnits units, std::vector<HistoryWindow::Line> route,
                             HistoryWindowFactory history_factory)
    : QDialog(owner),
      status_(status),
      resolver_(resolver),
      open_url_(std::move(open_url)),
      report_(report),
      route_(std::move(route)),
      chosen_host_(chosen_host),
      history_factory_(std::move(history_factory)) {
  setWindowTitle(QStringLiteral("Extended Link Diagnostics Results"));
  setAccessibleName(windowTitle());

  route_text_ = MakeText(this);
  SetText(route_text_, ReplaceFirst(kRouteText, "%s", chosen_host));

  // A report without its header names no route length: the sentence would only show its
  // placeholder, so it stays hidden, as for a short route.
  route_length_text_ = MakeText(this);
  const bool long_route = report_.header && report_.header->route_host_count >= kLongRouteHosts;
  SetText(route_length_text_, long_route
                                  ? ReplaceFirst(kRouteLengthText, "%d",
                                                 std::to_string(report_.header->route_host_count))
                                  : kRouteLengthText);
  route_length_text_->setVisible(long_route);

  host_list_ = new QTreeWidget(this);
  host_list_->setAccessibleName(QStringLiteral("Hosts below average or worse"));
  host_list_->setRootIsDecorated(false);
  host_list_->setUniformRowHeights(true);
  host_list_->setAllColumnsShowFocus(true);
  host_list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  host_list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  host_list_->setSortingEnabled(false);
  host_list_->header()->setSectionsClickable(false);
  host_list_->header()->setSectionsMovable(false);
  host_list_->header()->setStretchLastSection(false);
  host_list_->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  host_list_->setColumnCount(static_cast<int>(std::size(kColumns)));
  QStringList titles;
  for (const ListColumn& column : kColumns) titles << QString::fromLatin1(column.title);
  host_list_->setHeaderLabels(titles);
  host_list_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(host_list_, &QWidget::customContextMenuRequested, this, &ResultsDialog::ShowListMenu);
  connect(host_list_, &QTreeWidget::itemDoubleClicked, this, [this] { ShowRouteChart(); });

  // Filled once: the main list as it stands now, with the name of each row's rating.
  for (int row = 0;; ++row) {
    const std::optional<ListedRow> listed = main_list.RowAt(row);
    if (!listed) break;
    const RowTexts cells = RowCells(*listed);
    rows_.push_back(*listed);
    auto* item = new QTreeWidgetItem(host_list_);
    item->setText(kDlgColAddress, QString::fromStdString(cells[kColAddress]));
    item->setText(kDlgColDomain, QString::fromStdString(cells[kColHostName]));
    item->setText(kDlgColRating, QString::fromStdString(RatingName(listed->rating)));
  }

  view_button_ = MakeButton(this, "&View Report", "View Report");
  mail_button_ = MakeButton(this, "&E-Mail Report", "E-Mail Report");
  save_button_ = MakeButton(this, "&Save Report...", "Save Report");
  ok_button_ = MakeButton(this, "OK", "OK");
  ok_button_->setDefault(true);
  connect(view_button_, &QPushButton::clicked, this, &ResultsDialog::ViewReport);
  connect(mail_button_, &QPushButton::clicked, this, &ResultsDialog::MailReport);
  connect(save_button_, &QPushButton::clicked, this, &ResultsDialog::SaveReport);
  setTabOrder(host_list_, view_button_);
  setTabOrder(view_button_, mail_button_);
  setTabOrder(mail_button_, save_button_);
  setTabOrder(save_button_, ok_button_);
  SetReportSaving({ReportRecordSource::Of(owner), {}, std::nullopt});
  connect(ok_button_, &QPushButton::clicked, this, [this] { done(0); });

  // The layout in the units of the dialog's font, widened where a caption would be cut.
  DialogUnits dialog_units(font());
  for (const auto& [button, box] :
       {std::pair{view_button_, kViewButtonBox}, std::pair{mail_button_, kMailButtonBox},
        std::pair{save_button_, kSaveButtonBox}, std::pair{ok_button_, kOkButtonBox}}) {
    dialog_units.Widen(ButtonCaptionPixels(button), box.width());
  }
  WidenForWrappedText(dialog_units, route_text_, kRouteTextBox);
  if (long_route) WidenForWrappedText(dialog_units, route_length_text_, kRouteLengthTextBox);
  route_text_->setGeometry(Place(dialog_units, kRouteTextBox));
  route_length_text_->setGeometry(Place(dialog_units, kRouteLengthTextBox));
  host_list_->setGeometry(Place(dialog_units, kListBox));
  view_button_->setGeometry(Place(dialog_units, kViewButtonBox));
  mail_button_->setGeometry(Place(dialog_units, kMailButtonBox));
  save_button_->setGeometry(Place(dialog_units, kSaveButtonBox));
  ok_button_->setGeometry(Place(dialog_units, kOkButtonBox));
  setFixedSize(dialog_units.Size(kWidthDu, kHeightDu));

  // Columns in the system's dialog units, like the main list's. The address and the rating
  // columns grow to their longest text, which is short and should never be cut; the host names
  // then take what room the list has left, so a long name is cut only when it must be.
  const QFontMetrics metrics(host_list_->font());
  const int padding = dialog_units.X(4);
  auto content_width = [&](int column) {
    int width = metrics.horizontalAdvance(titles[column]);
    for (int row = 0; row < host_list_->topLevelItemCount(); ++row) {
      width =
          std::max(width, metrics.horizontalAdvance(host_list_->topLevelItem(row)->text(column)));
    }
    return width + padding;
  };
  int widths[std::size(kColumns)];
  for (size_t column = 0; column < std::size(kColumns); ++column) {
    widths[column] = DialogUnitsToPixelsX(static_cast<uint32_t>(kColumns[column].width_du), units);
  }
  widths[kDlgColAddress] = std::max(widths[kDlgColAddress], content_width(kDlgColAddress));
  widths[kDlgColRating] = std::max(widths[kDlgColRating], content_width(kDlgColRating));
  const int room = host_list_->width() - 2 * host_list_->frameWidth() -
                   style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, host_list_) -
                   widths[kDlgColAddress] - widths[kDlgColRating];
  widths[kDlgColDomain] =
      std::max(widths[kDlgColDomain], std::min(content_width(kDlgColDomain), room));
  for (size_t column = 0; column < std::size(kColumns); ++column) {
    host_list_->setColumnWidth(static_cast<int>(column), widths[column]);
  }

  QScreen* screen = owner != nullptr ? owner->screen() : QGuiApplication::primaryScreen();
  if (screen != nullptr) {
    const QRect area = screen->availableGeometry();
    move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
  }
}

void ResultsDialog::ViewReport() { ExtendedInfoDialog::Show(this, report_.body); }

void ResultsDialog::MailReport() {
  if (!open_url_) {
    ShowMailFailure();
    return;
  }
  // The handler's word may come after the dialog has closed: then there is no one to tell.
  open_url_(QString::fromLatin1(ReportMailUrl(report_)),
            [dialog = QPointer<ResultsDialog>(this)](bool opened) {
              if (!dialog) return;
              if (!opened)
                dialog->ShowMailFailure();
              else if (!dialog->saved_report_.isEmpty())
                dialog->ShowAttachBox();
            });
}

void ResultsDialog::SetReportSaving(ResultsReportSaving saving) {
  saving_ = std::move(saving);
  saving_.desktop = CompletedReportSave(std::move(saving_.desktop));
  delete saver_;
  saver_ = new ReportSaver(this, saving_.desktop);
}

void ResultsDialog::SaveReport() {
  if (saver_->Busy()) return;
  const int64_t now = saving_.desktop.now_ms();
  ReportSaveJob job;
  if (saving_.record) job.record = saving_.record();
  job.request = {chosen_host_, TimeSpan{now - kResultsReportSpanMs, now + 1}, ReportVersion()};
  if (saving_.link_test) job.link_tests.push_back(*saving_.link_test);
  saver_->Save(std::move(job),
               [dialog = QPointer<ResultsDialog>(this)](const ReportSaveOutcome& outcome) {
                 if (dialog && outcome.saved())
                   dialog->saved_report_ = QString::fromStdString(outcome.path);
               });
}

void ResultsDialog::ShowAttachBox() {
  if (attach_box_) attach_box_->close();
  auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("E-Mail Report"),
                              AttachReportText(saved_report_), QMessageBox::NoButton, this);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setTextFormat(Qt::PlainText);
  box->setAccessibleName(box->windowTitle());
  box->setAccessibleDescription(box->text());
  QPushButton* open = box->addButton(QStringLiteral("&Open Folder"), QMessageBox::ActionRole);
  open->setAccessibleName(QStringLiteral("Open Folder"));
  const QUrl folder = QUrl::fromLocalFile(QFileInfo(saved_report_).absolutePath());
  connect(open, &QPushButton::clicked, this,
          [opener = saving_.desktop.open_folder, folder] { opener(folder); });
  box->addButton(QMessageBox::Close)->setAccessibleName(QStringLiteral("Close"));
  attach_box_ = box;
  box->open();
}

void ResultsDialog::ShowMailFailure() {
  // One box at a time: a second failure while it is open only brings it forward.
  if (!mail_failure_box_) {
    mail_failure_box_ =
        new MailFailureBox(this, report_, saved_report_, saving_.desktop.open_folder);
    mail_failure_box_->setAttribute(Qt::WA_DeleteOnClose);
    mail_failure_box_->open();
  }
  mail_failure_box_->raise();
  mail_failure_box_->activateWindow();
}

void ResultsDialog::ShowListMenu(const QPoint& pos) {
  std::optional<CommandId> chosen;
  const RowHost host_of_row = [this](int row) {
    if (row < 0 || row >= static_cast<int>(rows_.size())) return std::string();
    const ListedRow& listed = rows_[static_cast<size_t>(row)];
    return HostTextFromRow(listed.host_name, listed.address);
  };
  ShowHostMenu(this, host_list_, host_of_row, &host_buffer_, false,
               host_list_->viewport()->mapToGlobal(pos), &chosen);
  // Only Who Is belongs to this dialog; polling is the main window's.
  if (chosen == CommandId::kContextWhoIs)
    ShowHostInformation(this, status_, resolver_, host_buffer_);
}

HistoryWindow* ResultsDialog::ShowRouteChart() {
  if (route_.empty()) return nullptr;
  if (!route_chart_) {
    // A window of this dialog's own: the dialog is modal, and it takes the chart with it.
    HistoryWindow* chart = OpenHistoryWindow(
        history_factory_, QStringLiteral("route to ") + QString::fromStdString(chosen_host_),
        [route = route_] { return route; }, this);
    if (!chart) return nullptr;
    route_chart_ = chart;
    // Wider than a host's: the legend names every hop.
    chart->resize(chart->width() * 5 / 4, chart->height());
    if (QScreen* here = screen())
      chart->move(PlaceBeside(frameGeometry(), WithFrameLike(*this, chart->size()),
                              here->availableGeometry(), 0));
    chart->show();
  }
  route_chart_->raise();
  route_chart_->activateWindow();
  return route_chart_;
}

void ResultsDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    ViewReport();
    return;
  }
  QDialog::keyPressEvent(event);
}

void RunResultsDialog(QWidget* owner, StatusLine& status, const Resolver& resolver,
                      const UrlOpener& open_url, const LinkReportParts& report,
                      ResultList& main_list, const std::string& chosen_host, DialogBaseUnits units,
                      std::vector<HistoryWindow::Line> route, HistoryWindowFactory history_factory,
                      std::optional<LinkTestEntry> link_test) {
  ResultsDialog dialog(owner, status, resolver, open_url, report, main_list, chosen_host, units,
                       std::move(route), std::move(history_factory));
  // The test that just ran is in the saved report, though the record gets it only at its end.
  if (link_test) dialog.SetReportSaving({ReportRecordSource::Of(owner), {}, std::move(link_test)});
  dialog.exec();
}

}  // namespace zl
