// The status line's words for the Who Is command: progress, success, and why a query failed.
#pragma once

#include <string>

namespace zl {

inline constexpr char kQuerySuccessfulText[] = "Query successful";

// "Getting information on <host> ..."
std::string GettingInformationText(const std::string& host);

// The reason a WHOIS query failed, from the socket error it left. Error 0 means the client
// refused before any network step: the host name has no domain part.
std::string WhoisFailureText(int socket_error);

}  // namespace zl
