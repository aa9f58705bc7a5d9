#include "hostinfo/ui/host_information.h"

#include <QApplication>
#include <vector>

#include "core/endpoints.h"
#include "hostinfo/line_ends.h"
#include "hostinfo/ui/extended_info_dialog.h"
#include "hostinfo/whois_status_text.h"
#include "platform/socket_error.h"
#include "widgets/waited_work.h"

namespace zl {
namespace {

constexpr size_t kAnswerBufferSize = 32767;

// The wait cursor for as long as the object lives, or until Restore().
class WaitCursor {
 public:
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { Restore(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
  void Restore() {
    if (!active_) return;
    active_ = false;
    QApplication::restoreOverrideCursor();
  }

 private:
  bool active_ = true;
};

}  // namespace

void ShowHostInformation(QWidget* window, StatusLine& status, const Resolver& resolver,
                         const std::string& host, const WhoisLimits& limits) {
  if (host.empty()) return;
  status.SetStatusText(GettingInformationText(host), true);

  std::string answer;
  {
    WaitCursor wait;
    std::vector<char> buffer(kAnswerBufferSize, '\0');
    int count = -1;
    int error = 0;
    bool stopped = false;
    // Our own copy: the caller's text may be a buffer that a handler served meanwhile changes.
    const std::string query_host = host;
    // The query waits on the network (name lookups, the connect, the answer) on a thread of its
    // own, so the window keeps answering meanwhile.
    RunWaitedWork([&](const StopSignal& stop) {
      WhoisLimits stoppable = limits;
      stoppable.stop = &stop;
      // The client leaves the error alone when it refuses a name without a dot; clearing it
      // first keeps a stale error from an earlier call out of the status line.
      SetLastSocketError(0);
      count = WhoisQuery(resolver, kWhoisServerHost, query_host, buffer.data(), buffer.size(),
                         stoppable);
      error = LastSocketError();
      stopped = stop.Raised();
    });
    // Stopped: the window is closing, and neither the status line nor the answer is wanted.
    if (stopped) return;
    if (count < 0) {
      status.SetStatusText(WhoisFailureText(error));
    } else {
      status.SetStatusText(kQuerySuccessfulText);
      answer = InsertCrBeforeLf(std::string_view(buffer.data(), static_cast<size_t>(count)));
    }
  }
  if (!answer.empty()) ExtendedInfoDialog::Show(window, answer);
}

}  // namespace zl
