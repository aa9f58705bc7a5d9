/*
 * Checks the exact wording of the WHOIS progress and failure texts by running a table of error
 * codes through one function and comparing whole strings.
 */
#include "hostinfo/whois_status_text.h"

#include <gtest/gtest.h>

#include "hostinfo/whois_client.h"
#include "platform/resolver.h"
#include "platform/socket_error.h"

namespace zl {
namespace {

TEST(WhoisStatusTextTest, ProgressAndFailureTexts) {
  EXPECT_EQ(GettingInformationText("example.com"), "Getting information on example.com ...");
  // Code 0 has a failure text too: a host name with no domain to query. The last row takes the
  // fallback form, which prints the number itself.
  const std::pair<int, const char*> cases[] = {
      {0, "Query failed: the host name has no domain to ask about"},
      {kWsaNameTooLong, "Query failed: the domain name is too long for a WHOIS query"},
      {kWsaConnRefused, "Query failed: the WHOIS server refused the connection"},
      {kWsaInvalidArgument,
       "Query failed: the domain name holds characters a WHOIS query cannot carry"},
      {kWsaTimedOut, "Query failed: timed out waiting for the WHOIS server"},
      {kWsaHostNotFound, "Query failed: host not found"},
      {kWsaTryAgain, "Query failed: no name server could be reached"},
      {kWsaNoData, "Query failed: the name has no address"},
      {kWsaNoRecovery, "Query failed: the name server failed"},
      {kWsaNetUnreachable, "Query failed: the network is unreachable"},
      {10099, "Query failed (socket error 10099)"},
  };
  // A mismatch does not stop the loop, and the streamed code tells which row failed.
  for (const auto& [error, text] : cases) EXPECT_EQ(WhoisFailureText(error), text) << error;
}

}  // namespace
}  // namespace zl
