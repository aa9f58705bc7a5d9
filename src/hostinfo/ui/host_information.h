// The Who Is command: asks the built-in WHOIS server about a host's domain and shows the answer.
#pragma once

#include <string>

#include "core/status_line.h"
#include "hostinfo/whois_client.h"
#include "platform/resolver.h"

class QWidget;

namespace zl {

// Runs the query for `host` (nothing happens for an empty one) under the wait cursor, with
// progress and outcome in `status`, and shows a non-empty answer in the information view owned
// by `window`. Returns when the view is closed. The query runs on a thread of its own while the
// window waits, serving events but taking no user input (RunWaitedWork); a stop of that wait
// (the window closing) ends it without a status or a view.
void ShowHostInformation(QWidget* window, StatusLine& status, const Resolver& resolver,
                         const std::string& host, const WhoisLimits& limits = {});

}  // namespace zl
