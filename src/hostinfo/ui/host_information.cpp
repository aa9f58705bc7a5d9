#include "hostinfo/ui/host_information.h"

#include <QApplication>
#include <vector>

#include "core/endpoints.h"
#include "hostinfo/line_ends.h"
#include "hostinfo/ui/extended_info_dialog.h"
#include "hostinfo/whois_status_text.h"
#include "platform/socket_error.h"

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
    // The client leaves the error alone when it refuses a name without a dot; clearing it first
    // keeps a stale error from an earlier call out of the status line.
    SetLastSocketError(0);
    const int count =
        WhoisQuery(resolver, kWhoisServerHost, host, buffer.data(), buffer.size(), limits);
    if (count < 0) {
      status.SetStatusText(WhoisFailureText(LastSocketError()));
    } else {
      status.SetStatusText(kQuerySuccessfulText);
      answer = InsertCrBeforeLf(std::string_view(buffer.data(), static_cast<size_t>(count)));
    }
  }
  if (!answer.empty()) ExtendedInfoDialog::Show(window, answer);
}

}  // namespace zl
