// The Linux resolver against the lab's name server and the client's own hosts file, and the
// lab's helper processes as the network services the program talks to.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/endpoints.h"
#include "lab/lab_network.h"
#include "lab/lab_test_fixture.h"
#include "platform/linux_resolver.h"
#include "platform/scoped_socket.h"
#include "platform/socket_error.h"

namespace zl::lab {
namespace {

// Checks one resolver, through the platform's own lookups, in both directions and then as the
// first step of a real connection. Forward and reverse lookups are compared with tables of the
// lab's names and addresses, and failures are read from the last socket error as well as the
// return value. Later tests change the lab while it runs, adding a name or starting a server
// process, and then use the same resolver member to see the effect.
class ResolverLabTest : public LabTestFixture {
 protected:
  LinuxResolver resolver_;
};

TEST_F(ResolverLabTest, ForwardLookupGivesTheCanonicalName) {
  struct Case {
    const char* name;
    const char* official;
    std::vector<std::string> addresses;  // of both families, each once
  } cases[] = {
      {kServerName, kServerName, {kServer, kServerV6}},
      {kServerAlias, kServerName, {kServer, kServerV6}},  // CNAME
      {kSilentHostName, kSilentHostName, {kSilentHost, kSilentHostV6}},
      {kV6OnlyName, kV6OnlyName, {kV6OnlyHost}},
      {kWhoisServerHost, kWhoisServerHost, {kServicesHost}},  // the client's hosts file
  };
  for (const Case& c : cases) {
    HostLookup lookup;
    ASSERT_TRUE(resolver_.GetHostByName(c.name, &lookup)) << c.name;
    EXPECT_EQ(lookup.official_name, c.official) << c.name;
    std::vector<std::string> got;
    // Addresses are compared as sorted text, so the test does not depend on which family the
    // resolver puts first. Duplicates are kept: an address listed twice makes the vectors differ
    // in length and fails the case.
    for (const IpAddress& a : lookup.addresses) got.push_back(AddressText(a));
    std::sort(got.begin(), got.end());
    std::vector<std::string> want = c.addresses;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << c.name << ": each address once, however many socket types";
  }
}

TEST_F(ResolverLabTest, UnknownNameFailsAsHostNotFound) {
  // Cleared first so that an error left by an earlier call cannot pass for this lookup's own.
  SetLastSocketError(0);
  HostLookup lookup;
  EXPECT_FALSE(resolver_.GetHostByName("nowhere.lab.example", &lookup));
  EXPECT_EQ(LastSocketError(), kWsaHostNotFound);
}

TEST_F(ResolverLabTest, ReverseLookupNamesAddressesWithPtrRecords) {
  struct Case {
    const char* address;
    const char* name;  // null: no PTR record
  } cases[] = {
      {kRouter1, kRouter1Name}, {kRouter2, kRouter2Name},    {kServer, kServerName},
      {kSilentHost, nullptr},   {kUnreachableHost, nullptr}, {kServerV6, kServerName},
      {kV6OnlyHost, kV6OnlyName}, {kSilentHostV6, nullptr},
  };
  for (const Case& c : cases) {
    SetLastSocketError(0);
    // A value no case expects, so a lookup that reports success without writing the name fails the
    // comparison.
    std::string name = "stale";
    bool found = resolver_.GetHostByAddr(ParseIpAddress(c.address).address, &name);
    if (c.name != nullptr) {
      EXPECT_TRUE(found) << c.address;
      EXPECT_EQ(name, c.name) << c.address;
    } else {
      EXPECT_FALSE(found) << c.address;
      EXPECT_EQ(LastSocketError(), kWsaHostNotFound) << c.address;
    }
  }
}

TEST_F(ResolverLabTest, NamesMappedDuringATestResolveAtOnce) {
  ASSERT_TRUE(lab_->MapName("extra.morvane.example", kServer));
  HostLookup lookup;
  ASSERT_TRUE(resolver_.GetHostByName("extra.morvane.example", &lookup));
  EXPECT_EQ(lookup.addresses.at(0), ParseIpAddress(kServer).address);
  // And gone again after the reset the next test starts with.
  ASSERT_TRUE(lab_->Reset());
  // The name was resolved just before through the same resolver, so an answer kept from that
  // lookup would fail here.
  EXPECT_FALSE(resolver_.GetHostByName("extra.morvane.example", &lookup));
}

TEST_F(ResolverLabTest, HelperOnTheServerAnswersTheBuiltInEndpoint) {
  // A one-shot server on the WHOIS port, as later tests of the network clients use them.
  int pid = lab_->SpawnOnServer(
      {"python3", "-c",
       "import socket\n"
       "s = socket.socket()\n"
       "s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)\n"
       "s.bind(('203.0.113.30', 43)); s.listen(1); s.settimeout(20)\n"
       "c, _ = s.accept(); c.sendall(b'hello from the lab\\r\\n'); c.close()\n"});
  // A pid shows only that the process started; it may not be listening yet, hence the retries
  // below.
  ASSERT_GT(pid, 0);
  HostLookup lookup;
  ASSERT_TRUE(resolver_.GetHostByName(kWhoisServerHost, &lookup));
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(43);
  to.sin_addr.s_addr = lookup.addresses.at(0).v4();
  std::string reply;
  // At most 100 tries with 50 ms pauses, about 5 s of waiting, well inside the script's 20 s
  // accept timeout. The script accepts a single connection, so the loop must end once a reply has
  // arrived.
  for (int attempt = 0; attempt < 100 && reply.empty(); ++attempt) {  // until it listens
    // Each try takes a new socket, as one whose connect failed is not portably reusable.
    ScopedSocket fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ASSERT_TRUE(fd.valid());
    if (connect(fd.get(), reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
      char buffer[256];
      ssize_t n;
      while ((n = read(fd.get(), buffer, sizeof buffer)) > 0) reply.append(buffer, n);
    } else {
      usleep(50000);
    }
  }
  EXPECT_EQ(reply, "hello from the lab\r\n");
}

}  // namespace
}  // namespace zl::lab
