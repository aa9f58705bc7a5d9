#include "hostinfo/whois_status_text.h"

#include <gtest/gtest.h>

#include "hostinfo/whois_client.h"
#include "platform/socket_error.h"

namespace zl {
namespace {

TEST(WhoisStatusTextTest, ProgressAndFailureTexts) {
  EXPECT_EQ(GettingInformationText("example.com"), "Getting information on example.com ...");
  const std::pair<int, const char*> cases[] = {
      {0, "Query failed: the host name has no domain to ask about"},
      {kWsaNameTooLong, "Query failed: the domain name is too long for a WHOIS query"},
      {kWsaConnRefused, "Query failed: the WHOIS server refused the connection"},
      {kWsaTimedOut, "Query failed: the WHOIS server did not answer in time"},
      {kWsaHostNotFound, "Query failed: host not found"},
      {kWsaNetUnreachable, "Query failed: the network is unreachable"},
      {10099, "Query failed (socket error 10099)"},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(WhoisFailureText(error), text) << error;
}

}  // namespace
}  // namespace zl
