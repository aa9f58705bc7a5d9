#include "app/ui/chart_windows.h"

#include <QScreen>
#include <QTreeWidget>

#include "app/ui/qt_result_list.h"
#include "core/result_list.h"
#include "history/view/open_history_window.h"
#include "widgets/dialog_units.h"
#include "widgets/place_beside.h"

namespace zl {

LatencyHistoryWindows::LatencyHistoryWindows(QWidget* owner, QTreeWidget* list, ResultList* rows,
                                             HistoryWindowFactory factory)
    : owner_(owner), list_(list), rows_(rows), factory_(std::move(factory)) {
  FollowListChanges();
}

LatencyHistoryWindows::~LatencyHistoryWindows() {
  // Before the history they read goes. The list's connections go with this object.
  for (auto& [key, window] : windows_) delete window.data();
}

void LatencyHistoryWindows::FollowListChanges() {
  QAbstractItemModel* model = list_->model();
  // A row about to go names its history first, so the chart of all hops can still name it.
  connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
          [this](const QModelIndex& parent, int first, int last) {
            if (parent.isValid()) return;
            for (int row = first; row <= last; ++row) history_.Name(row, RowName(row));
          });
  connect(model, &QAbstractItemModel::rowsRemoved, this,
          [this](const QModelIndex& parent, int first, int last) {
            if (!parent.isValid()) history_.RowsRemoved(first, last - first + 1);
          });
  connect(model, &QAbstractItemModel::rowsInserted, this,
          [this](const QModelIndex& parent, int first, int last) {
            if (!parent.isValid()) history_.RowsInserted(first, last - first + 1);
          });
  connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { NameRows(); });
  connect(model, &QAbstractItemModel::modelReset, this, [this] { history_.Clear(); });
}

void LatencyHistoryWindows::NameRows() {
  for (int row = 0; row < rows_->RowCount(); ++row) history_.Name(row, RowName(row));
}

std::string LatencyHistoryWindows::RowName(int row) const {
  const std::optional<ListedRow> listed = rows_->RowAt(row);
  if (!listed) return "";
  const std::string& host = listed->host_name;
  const std::string& address = listed->address;
  std::string name = host.empty() ? address : host;
  if (!address.empty() && address != name) name += " (" + address + ")";
  if (listed->kind == RowKind::kHop) name = "hop " + std::to_string(listed->hop) + ": " + name;
  return name;
}

std::vector<HistoryWindow::Line> LatencyHistoryWindows::Route() {
  NameRows();
  std::vector<HistoryWindow::Line> route;
  for (const auto& hop : history_.SinceClear())
    route.push_back({hop, ToQt(hop->name().empty() ? hop->address() : hop->name())});
  return route;
}

HistoryWindow* LatencyHistoryWindows::Open(int row) {
  const std::optional<ListedRow> listed = rows_->RowAt(row);
  if (!listed) return nullptr;
  const std::string key = listed->host_name + "\t" + listed->address;
  // The window follows its row through the list's changes; once the row is gone it keeps what
  // it showed.
  const QPersistentModelIndex index(list_->model()->index(row, 0));
  HistoryWindow::Source source = [this, index]() -> std::vector<HistoryWindow::Line> {
    if (!index.isValid()) return {};
    auto history = history_.Row(index.row());
    if (!history) return {};
    return {{history, ToQt(RowName(index.row()))}};
  };
  HistoryWindow* window = nullptr;
  if (auto open = windows_.find(key); open != windows_.end() && open->second) {
    window = open->second;
    window->SetSource(std::move(source));
  } else {
    // The row's record is asked for by its address: the row is that address, while rows without
    // a name all share the unknown host's text.
    std::string host = listed->address;
    if (host.empty()) host = listed->host_name;
    // A chart that cannot be had warns in a box that serves events, which may close the main
    // window and its charts: nothing found before it is used after it.
    window = OpenHistoryWindow(factory_, ToQt(RowName(row)), std::move(source), owner_);
    if (!window) return nullptr;
    if (!record_file_.empty()) window->ShowRecord(record_file_, host, true);
    Place(window);
    windows_[key] = window;
  }
  window->raise();
  window->activateWindow();
  return window;
}

HistoryWindow* LatencyHistoryWindows::OpenRecorded(const std::string& host) {
  if (record_file_.empty()) return nullptr;
  const std::string key = "\trecord\t" + host;
  HistoryWindow* window = nullptr;
  if (auto open = windows_.find(key); open != windows_.end() && open->second) {
    window = open->second;
  } else {
    window = OpenHistoryWindow(
        factory_, ToQt(host), [] { return std::vector<HistoryWindow::Line>{}; }, owner_);
    if (!window) return nullptr;
    window->ShowRecord(record_file_, host, false);
    Place(window);
    windows_[key] = window;
  }
  window->raise();
  window->activateWindow();
  return window;
}

void LatencyHistoryWindows::Place(HistoryWindow* window) {
  // Beside the main window on its screen, a step further down for each chart already open.
  const int open_before = static_cast<int>(Windows().size());
  if (QScreen* here = owner_->screen())
    window->move(PlaceBeside(owner_->frameGeometry(), WithFrameLike(*owner_, window->size()),
                             here->availableGeometry(), open_before));
  window->show();
}

std::vector<HistoryWindow*> LatencyHistoryWindows::Windows() const {
  std::vector<HistoryWindow*> open;
  for (const auto& [key, window] : windows_)
    if (window) open.push_back(window);
  return open;
}

void LatencyHistoryWindows::CloseAll() {
  for (auto& [key, window] : windows_)
    if (window) window->close();
  windows_.clear();
}

}  // namespace zl
