/*
 * Picks the host text of a result row and builds menu captions, in which '&' marks the shortcut
 * letter.
 */
#include "hostinfo/host_menu_text.h"

#include "platform/utf8_text.h"
#include "probe/result_row.h"

namespace zl {

std::string HostTextFromRow(const std::string& host_name, const std::string& address) {
  std::string host = CutUtf8(host_name, kHostTextMax);
  if (host.starts_with(kUnknownHost)) host = CutUtf8(address, kHostTextMax);
  const size_t end = host.find_last_not_of(' ');
  // Blanks alone give npos and an empty host; "ab  " gives 1 and keeps two characters.
  host.erase(end == std::string::npos ? 0 : end + 1);
  return host;
}

std::string WhoIsItemText(const std::string& host) { return "&Who is " + host + " ?"; }

std::string PollItemText(bool polling_on) { return polling_on ? "&Stop Polling..." : "&Poll..."; }

}  // namespace zl
