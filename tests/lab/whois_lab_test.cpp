// Who Is across the lab: the real resolver finds the built-in WHOIS server through the client's
// hosts file, and a helper on the server shows which query line reached it.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "core/endpoints.h"
#include "hostinfo/whois_client.h"
#include "lab/lab_network.h"
#include "lab/lab_test_fixture.h"
#include "platform/linux_resolver.h"
#include "platform/socket_error.h"

namespace zl::lab {
namespace {

class WhoisLabTest : public LabTestFixture {
 protected:
  // A WHOIS server on the services host that answers each of a few connections with the line it
  // was sent, then stops by itself.
  void StartEchoingWhoisServer() {
    const int pid = lab_->SpawnOnServer(
        {"python3", "-c",
         "import socket\n"
         "s = socket.socket()\n"
         "s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)\n"
         "s.bind(('203.0.113.30', 43)); s.listen(4); s.settimeout(20)\n"
         "for _ in range(4):\n"
         "    c, _ = s.accept(); c.settimeout(5); line = b''\n"
         "    while not line.endswith(b'\\r\\n') and len(line) < 512:\n"
         "        part = c.recv(512)\n"
         "        if not part: break\n"
         "        line += part\n"
         "    c.sendall(b'Query: ' + line + b'Registrar: Lab\\n'); c.close()\n"});
    ASSERT_GT(pid, 0);
  }

  // The answer about `host`, trying again while the helper is still starting (bounded).
  std::string Ask(const std::string& host) {
    char buffer[1024];
    for (int attempt = 0; attempt < 100; ++attempt) {
      SetLastSocketError(0);
      const int n = WhoisQuery(resolver_, kWhoisServerHost, host, buffer, sizeof buffer);
      if (n >= 0) return std::string(buffer, static_cast<size_t>(n));
      if (LastSocketError() != kWsaConnRefused) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return "failed with socket error " + std::to_string(LastSocketError());
  }

  LinuxResolver resolver_;
};

TEST_F(WhoisLabTest, AsksTheBuiltInServerAboutTheHostsDomain) {
  StartEchoingWhoisServer();
  EXPECT_EQ(Ask(kServerName), "Query: WHOIS lab.example\r\nRegistrar: Lab\n");
  // An address is asked about under its reverse name.
  EXPECT_EQ(Ask(kRouter1), "Query: WHOIS lab.example\r\nRegistrar: Lab\n");
}

TEST_F(WhoisLabTest, AnAddressWithoutNameFailsBeforeAnyConnection) {
  char buffer[64];
  SetLastSocketError(0);
  EXPECT_EQ(WhoisQuery(resolver_, kWhoisServerHost, kSilentHost, buffer, sizeof buffer), -1);
  EXPECT_EQ(LastSocketError(), kWsaHostNotFound);
}

}  // namespace
}  // namespace zl::lab
