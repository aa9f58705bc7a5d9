// The main window's command table: what each toolbar button, menu item and context-menu item
// does, handing the work to its subsystem.
#include <QApplication>
#include <QClipboard>

#include "app/ui/main_window.h"
#include "app/ui/settings_dialog.h"
#include "core/command_ids.h"
#include "core/export_list_text.h"
#include "core/string_table.h"
#include "hostinfo/host_menu_text.h"
#include "hostinfo/ui/host_information.h"
#include "hostinfo/ui/host_menu.h"
#include "probe/dns_lookup.h"
#include "probe/probe_command.h"
#include "serverlist/update_server_list.h"
#include "widgets/about_dialog.h"
#include "widgets/waited_work.h"

namespace zl {

void MainWindow::Command(CommandId id) {
  switch (id) {
    case CommandId::kTraceroute:
      if (workers_.RunningTrace())
        AbortTrace();
      else
        PingOrTrace(id);
      return;
    case CommandId::kPing:
      PingOrTrace(id);
      return;
    case CommandId::kPoll:
      poll_.SetRange(0, -1);
      TogglePolling();
      return;
    case CommandId::kDnsLookup:
      DnsLookup();
      return;
    case CommandId::kWhoIs:
      host_name_buffer_ = HostNameFromEntry(*combo_);
      WhoIs(host_name_buffer_);
      return;
    case CommandId::kContextWhoIs:
      WhoIs(host_name_buffer_);
      return;
    case CommandId::kContextPoll:
      if (poll_.On())
        poll_.SetRange(0, -1);
      else
        poll_.SetRange(context_row_, context_row_);
      TogglePolling();
      return;
    case CommandId::kExit:
      exiting_ = true;
      close();
      exiting_ = false;  // a close put off (by the Link Test's own box) is asked again later
      return;
    case CommandId::kCopy:
      QApplication::clipboard()->setText(ToQt(ExportListText(*list_, list_units_)));
      return;
    case CommandId::kSettings:
      EditSettings();
      return;
    case CommandId::kAbout:
      RunAboutDialog(this);
      return;
    case CommandId::kAdvanced:
      advanced_ = Advanced() ? 0 : 1;
      ApplyViewMode(nullptr);
      return;
    case CommandId::kLogo:
      bars_->Toolbar()->setFocus();
      host_name_buffer_ = LoadString(kStrGameWebAddress);
      if (options_.open_url) options_.open_url(ToQt(host_name_buffer_), nullptr);
      return;
    case CommandId::kUpdateServerList:
      UpdateServerListCommand();
      return;
    case CommandId::kLatencyHistory:
      OpenCurrentLatencyHistory();
      return;
    case CommandId::kWatch:
      watch_side_->Watch(HostNameFromEntry(*combo_));
      return;
    case CommandId::kLinkTest:
      // One test at a time; the button is disabled while one runs.
      if (!link_test_->Running()) link_test_->Runner().Start();
      return;
    default:
      // Any other id does nothing.
      return;
  }
}

void MainWindow::PingOrTrace(CommandId id) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  if (id == CommandId::kTraceroute) {
    // Starting a trace waits on nothing: the worker does the network.
    workers_.SetRunningTrace(ProbeCommand(probe_context_, id));
  } else {
    // The ping waits on the network (the lookups and each attempt's echo) on a thread of its
    // own; its window calls come back here as blocking calls, which the wait serves.
    RunWaitedWork([this](const StopSignal& stop) {
      ProbeContext ctx = probe_context_;
      ctx.stop = &stop;
      ProbeCommand(ctx, CommandId::kPing);
    });
  }
  QApplication::restoreOverrideCursor();
}

void MainWindow::AbortTrace() {
  // Our own reference: the wait serves the end report, whose handler lets go of the running one.
  std::shared_ptr<TraceRequest> trace = workers_.RunningTrace();
  SetStatusText("Aborting Traceroute, standby ...", true);
  EnableToolbarButton(CommandId::kTraceroute, false);
  zl::AbortTrace(trace);
  EnableToolbarButton(CommandId::kTraceroute, true);
}

void MainWindow::DnsLookup() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  host_name_buffer_ = HostNameFromEntry(*combo_);
  const std::string entry = combo_->EditText();
  if (!host_name_buffer_.empty()) {
    SetStatusText("Performing DNS lookup ...", true);
    uint32_t code = 0;
    RunWaitedWork([this, &code, host = host_name_buffer_](const StopSignal&) {
      code = DnsLookupCommand(
          *this, *options_.net.resolver, poll_, [this] { TogglePolling(); }, host,
          options_.net.Family());
    });
    // The list holds the host's address now, found for the entry as a ping's row would be.
    if (code == 0) poll_engine_->SetListOrigin(entry, HostNameFromText(entry));
    // A close served during the lookup wants no status.
    if (!close_started_)
      SetStatusText(code == 0 ? "DNS lookup successful" : StatusDisplayText(code));
  }
  QApplication::restoreOverrideCursor();
}

void MainWindow::WhoIs(const std::string& host) {
  ShowHostInformation(this, *this, *options_.net.resolver, host, options_.whois);
}

bool MainWindow::DownloadServerList() {
  bool ok = false;
  RunWaitedWork([this, &ok, path = options_.files.server_file](const StopSignal& stop) {
    ServerListOptions list_options;
    list_options.stop = &stop;
    ok = UpdateServerList(*this, *options_.net.resolver, path, list_options);
  });
  return ok;
}

void MainWindow::UpdateServerListCommand() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool ok = DownloadServerList();
  QApplication::restoreOverrideCursor();
  // A close served while the list came has saved the settings already.
  if (ok && !close_started_) {
    SaveSettingsToFiles();
    LoadSettingsFromFiles(false);
  }
}

void MainWindow::OpenCurrentLatencyHistory() {
  // The list's current row; without one the first, which in the simple mode is the server.
  // A locked list (a Link Test) is not read.
  if (!tree_->isEnabled()) return;
  if (tree_->topLevelItemCount() == 0) {
    // No row: the record of the drop-down's host, as it was typed.
    history_->OpenRecorded(HostNameFromText(combo_->EditText()));
    return;
  }
  QTreeWidgetItem* current = tree_->currentItem();
  history_->Open(current ? tree_->indexOfTopLevelItem(current) : 0);
}

void MainWindow::ShowContextMenu(const QPoint& pos) {
  std::optional<CommandId> chosen;
  const RowHost host_of_row = [this](int row) {
    const ListedRow listed = list_->Row(row);
    return HostTextFromRow(listed.host_name, listed.address);
  };
  context_row_ = ShowHostMenu(this, tree_, host_of_row, &host_name_buffer_, poll_.On(),
                              tree_->viewport()->mapToGlobal(pos), &chosen);
  if (chosen) Command(*chosen);
}

}  // namespace zl
