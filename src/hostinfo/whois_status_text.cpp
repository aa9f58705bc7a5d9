/*
 * Turns the state of a WHOIS query into the words shown for it. Both functions only build and
 * return a string and keep no state, so they can be called in any order. The failure text is
 * chosen from the error code alone.
 */
#include "hostinfo/whois_status_text.h"

#include "hostinfo/whois_client.h"
#include "platform/resolver.h"
#include "platform/socket_error.h"

namespace zl {

std::string GettingInformationText(const std::string& host) {
  return "Getting information on " + host + " ...";
}

std::string WhoisFailureText(int socket_error) {
  switch (socket_error) {
    case 0:
      return "Query failed: the host name has no domain to ask about";
    case kWsaNameTooLong:
      return "Query failed: the domain name is too long for a WHOIS query";
    case kWsaConnRefused:
      return "Query failed: the WHOIS server refused the connection";
    case kWsaInvalidArgument:
      return "Query failed: the domain name holds characters a WHOIS query cannot carry";
    case kWsaTimedOut:
      return "Query failed: timed out waiting for the WHOIS server";
    case kWsaHostNotFound:
      return "Query failed: host not found";
    case kWsaTryAgain:
      return "Query failed: no name server could be reached";
    case kWsaNoRecovery:
      return "Query failed: the name server failed";
    case kWsaNoData:
      return "Query failed: the name has no address";
    case kWsaNetUnreachable:
      return "Query failed: the network is unreachable";
    case kWsaHostUnreachable:
      return "Query failed: the WHOIS server cannot be reached";
    case kWsaNetDown:
      return "Query failed: the network is down";
    // The two codes share one text, so the words alone do not tell which of them occurred.
    case 10053:
    case 10054:
      return "Query failed: the WHOIS server broke off the connection";
    // An unlisted code keeps its number in the text: 1 gives "Query failed (socket error 1)".
    default:
      return "Query failed (socket error " + std::to_string(socket_error) + ")";
  }
}

}  // namespace zl
