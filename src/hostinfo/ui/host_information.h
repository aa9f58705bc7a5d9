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
// by `window`. Blocks the window's thread until the view is closed.
void ShowHostInformation(QWidget* window, StatusLine& status, const Resolver& resolver,
                         const std::string& host, const WhoisLimits& limits = {});

}  // namespace zl
