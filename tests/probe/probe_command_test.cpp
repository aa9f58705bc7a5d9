/*
 * Runs the probe commands against a fake window, resolver and echo service and checks what the
 * player would see: list rows, status texts and combo entries, along with the echoes that went
 * out. A test types a host into the combo, scripts the echo reply and calls the command through
 * the shared context; the fakes then hold the outcome. Commands sent back to the window are
 * recorded by the fixture, which also plays the window's part in stopping polling. Rows from a
 * trace hop are checked here too, by handing OnTraceHop a report directly.
 */
#include "probe/probe_command.h"

#include <gtest/gtest.h>

#include "core/command_ids.h"
#include "platform/status_code.h"
#include "probe/dns_lookup.h"
#include "support/command_printing.h"
#include "support/fakes.h"

namespace zl {
namespace {

using test::Ip;

// ctx holds plain pointers to the other members, so a test changes the settings, the poll state or
// a fake in place before it runs a command.
class ProbeCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx.window = &window;
    ctx.settings = &settings;
    ctx.poll = &poll;
    ctx.net = NetServices{&resolver, &echo};
    // The forward and reverse names differ, so a host cell of game-10.example can only have come
    // from the reverse lookup.
    resolver.AddHost("game.example", "game.example", {"192.0.2.10"});
    resolver.AddReverse("192.0.2.10", "game-10.example");
    // kPoll puts poll.state back to 0, as a stop would. The ids are kept in order for a test to
    // compare.
    window.on_command = [&](CommandId id) {
      commands.push_back(id);
      if (id == CommandId::kPoll) poll.state = 0;
    };
  }
  test::FakeWindow window;
  test::FakeResolver resolver;
  test::FakeEchoService echo;
  ProbeSettings settings;
  PollState poll;
  ProbeContext ctx;
  std::vector<CommandId> commands;
};

TEST_F(ProbeCommandTest, PingSuccessAddsOneRatedRow) {
  echo.SetScript([](const EchoOptions& o) { return EchoReply{o.destination, 0, 230}; });
  // A leftover row: the ping has to clear it, or the row count below would be 2.
  window.list.AppendRow(test::HostRow("old", "192.0.2.99"));
  window.combo.SetEditText("Game (game.example)");
  EXPECT_EQ(ProbeCommand(ctx, CommandId::kPing), nullptr);
  auto rows = window.list.Rows();
  ASSERT_EQ(rows.size(), 1u);
  // The name and address cells end in a space and a ping's hop cell is a single space, so the
  // expected texts must include it.
  EXPECT_EQ(RowCells(rows[0])[kColHostName], "game-10.example ");
  EXPECT_EQ(RowCells(rows[0])[kColAddress], "192.0.2.10 ");
  EXPECT_EQ(RowCells(rows[0])[kColHop], " ");
  EXPECT_EQ(RowCells(rows[0])[kColPingTime], "230ms");
  // 230 ms lies in the band from 200 to 250 ms, which rates 1.
  EXPECT_EQ(rows[0].rating, 1);
  EXPECT_EQ(window.StatusHistory(), (std::vector<std::string>{"Pinging ...", "Ping Success"}));
  // The top entry holds the whole typed text, label included, though only the name inside the
  // parentheses was looked up.
  EXPECT_EQ(window.combo.Entries()[0].text, "Game (game.example)");
  auto sent = echo.Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].ttl, 64);
  EXPECT_EQ(sent[0].timeout_ms, 1500u);
}

// Among these cases a time-out alone is tried again: three echoes for the silent host, one for a
// reply with another status, none where the name, the zone or the echo service fails first.
TEST_F(ProbeCommandTest, RetryRulesAndFinalTexts) {
  const struct {
    const char* name;
    EchoReply reply;
    bool can_open;
    const char* host;
    size_t echoes;
    const char* final_text;
  } cases[] = {
      {"silent host: every attempt",
       {IpAddress{}, kIpReqTimedOut, 0},
       true,
       "192.0.2.99",
       3,
       "Request timed out"},
      {"unreachable: one attempt",
       {Ip("198.51.100.1"), kIpDestHostUnreachable, 2},
       true,
       "192.0.2.99",
       1,
       "Destination host unreachable"},
      {"TTL expired",
       {Ip("198.51.100.1"), kIpTtlExpiredTransit, 2},
       true,
       "192.0.2.99",
       1,
       "TTL Expired in transit"},
      {"no name", {}, true, "nowhere.example", 0, "DNS lookup failed"},
      {"malformed IPv6", {}, true, "2001:db8::1::2", 0, "DNS lookup failed"},
      {"zone not link-local",
       {},
       true,
       "2001:db8::1%lo",
       0,
       "Zone on an address that is not link-local"},
      {"unknown interface", {}, true, "fe80::1%no-such-if9", 0, "No such network interface"},
      {"service cannot open", {}, false, "192.0.2.99", 0, "Ping error"},
      {"code without a text", {IpAddress{}, 11050, 0}, true, "192.0.2.99", 1, "Error 11050"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh service for each case starts the echo count at zero. It lives for one iteration, so
    // ctx.net.echo has to be set again before the next command.
    test::FakeEchoService e([&](const EchoOptions&) { return c.reply; });
    e.can_open = c.can_open;
    ctx.net.echo = &e;
    window.combo.SetEditText(c.host);
    ProbeCommand(ctx, CommandId::kPing);
    EXPECT_EQ(e.Sent().size(), c.echoes);
    EXPECT_EQ(window.Status(), c.final_text);
    EXPECT_EQ(window.list.RowCount(), 0);
  }
}

// The combo's edit text is left unset, which is the empty input here. With poll.state at 1 the
// command sends kPoll once, and the handler from SetUp answers it.
TEST_F(ProbeCommandTest, EmptyTextClearsListAndStopsPollingWithoutStatus) {
  window.list.AppendRow(test::HostRow("row", "192.0.2.99"));
  poll.state = 1;
  EXPECT_EQ(ProbeCommand(ctx, CommandId::kPing), nullptr);
  EXPECT_EQ(commands, std::vector<CommandId>{CommandId::kPoll});
  EXPECT_EQ(window.list.RowCount(), 0);
  EXPECT_TRUE(window.StatusHistory().empty());
  EXPECT_TRUE(echo.Sent().empty());
}

TEST_F(ProbeCommandTest, LookupsOffShowsUnknownHostAndTheLargestTtlGoesOut) {
  echo.SetScript([](const EchoOptions& o) { return EchoReply{o.destination, 0, 1}; });
  settings.Set(kMiscFlags, 1);
  settings.Set(kTtl, 255);
  window.combo.SetEditText("192.0.2.10");
  ProbeCommand(ctx, CommandId::kPing);
  EXPECT_EQ(window.list.CellText(0, kColHostName), "* Unknown Host * ");
  EXPECT_EQ(echo.Sent()[0].ttl, 255);
  EXPECT_EQ(resolver.reverse_lookups, 0);
}

// Values the settings dialog refuses can still come from a settings file edited by hand. Sent,
// they would be lost (a TTL of 300 goes out as 44, a hop limit of 256 as none at all) and the
// player would blame the network: the command names the value and sends nothing.
TEST_F(ProbeCommandTest, AValueNoProbeCanCarryIsNamedAndNothingIsSent) {
  // Values just outside a range show where it ends: 65508 against 65507, 256 against 255, and 0
  // for the settings that start at 1.
  const struct {
    CommandId command;
    SettingIndex setting;
    uint32_t value;
    const char* text;
  } cases[] = {
      {CommandId::kPing, kTtl, 300,
       "Ping TTL 300 cannot be used: it must be from 1 to 255 (Options, Settings...)"},
      {CommandId::kPing, kTtl, 0,
       "Ping TTL 0 cannot be used: it must be from 1 to 255 (Options, Settings...)"},
      {CommandId::kPing, kPingBuff, 65508,
       "Ping buffer (in bytes) 65508 cannot be used: it must be from 0 to 65507 (Options, "
       "Settings...)"},
      {CommandId::kPing, kMaxTimeout, 0,
       "Operation Timeout (ms) 0 cannot be used: it must be from 1 to 65535 (Options, "
       "Settings...)"},
      {CommandId::kTraceroute, kMaxHops, 256,
       "Traceroute max hops 256 cannot be used: it must be from 1 to 255 (Options, Settings...)"},
      {CommandId::kTraceroute, kPingRetries, 0,
       "Traceroute ping retries 0 cannot be used: it must be from 1 to 65535 (Options, "
       "Settings...)"},
  };
  window.combo.SetEditText("192.0.2.10");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Back to the defaults first, or the bad value of the case before would still be set and could
    // be named instead.
    settings.Restore(kDefaultProbeSettings);
    settings.Set(c.setting, c.value);
    window.list.AppendRow(test::HostRow("kept", "192.0.2.99"));
    EXPECT_EQ(ProbeCommand(ctx, c.command), nullptr);
    EXPECT_EQ(window.Status(), c.text);
    EXPECT_EQ(window.list.RowCount(), 1);  // the list as it was
    window.list.DeleteAllRows();
  }
  // The cases share one echo service, so a single look after the loop covers them all.
  EXPECT_TRUE(echo.Sent().empty());
  // The Link Test's own values, and the user's usual ones, go through.
  settings.Restore(kDefaultProbeSettings);
  echo.SetScript([](const EchoOptions& o) { return EchoReply{o.destination, 0, 1}; });
  // The same combo text pings successfully once the defaults are back, so it was the values alone
  // that were refused.
  ProbeCommand(ctx, CommandId::kPing);
  EXPECT_EQ(window.Status(), "Ping Success");
}

TEST_F(ProbeCommandTest, DnsLookupRowsAndFailureKeepsOldRows) {
  // Two addresses, yet one row: the first address is listed, under the canonical name and not the
  // alias that was asked for.
  resolver.AddHost("alias.example", "canonical.example", {"192.0.2.20", "192.0.2.21"});
  resolver.AddReverse("192.0.2.20", "canonical.example");
  int stops = 0;
  // The lookup stops polling through this callback, so the test counts calls here and not in the
  // recorded commands.
  auto stop = [&] { ++stops, poll.state = 0; };
  poll.state = 1;
  EXPECT_EQ(DnsLookupCommand(window, resolver, poll, stop, "alias.example"), 0u);
  EXPECT_EQ(stops, 1);
  ASSERT_EQ(window.list.RowCount(), 1);
  EXPECT_EQ(window.list.CellText(0, kColHostName), "canonical.example ");
  EXPECT_EQ(window.list.CellText(0, kColAddress), "192.0.2.20 ");
  // A lookup measures no round trip, so its row has no rating image.
  EXPECT_EQ(window.list.Row(0).rating, kNoImage);
  EXPECT_EQ(DnsLookupCommand(window, resolver, poll, stop, "192.0.2.20"), 0u);
  EXPECT_EQ(window.list.CellText(0, kColHostName), "canonical.example ");
  // No reverse name is known for 192.0.2.77. The failure comes back as a status code, and the row
  // of the lookup before stays.
  EXPECT_EQ(DnsLookupCommand(window, resolver, poll, stop, "192.0.2.77"), kStDnsLookupFailed);
  EXPECT_EQ(window.list.RowCount(), 1);
  EXPECT_EQ(window.list.CellText(0, kColAddress), "192.0.2.20 ");
}

// A name from the network is one cell whatever bytes it holds: a reverse name with a tab once
// became the address cell (polled and asked about after), its own address moving on to "Hop".
// Its control characters show as DNS writes them; the cells after it stay where they belong.
TEST_F(ProbeCommandTest, ANameHoldingControlCharactersStaysInItsCell) {
  // A control byte is written as a backslash and three decimal digits: tab is 9 and becomes \009,
  // escape is 27 and becomes \027. The C1 character is two bytes in UTF-8, c2 9b, and both are
  // written: \194\155. Its literal is split because the hex escape would otherwise take in the 2
  // that follows.
  const struct {
    const char* name;
    const char* shown;
  } cases[] = {
      {"evil\t198.51.100.66", "evil\\009198.51.100.66 "},
      {"\t\tlead.example\t", "\\009\\009lead.example\\009 "},
      {"two\r\nlines.example", "two\\013\\010lines.example "},
      {"\x1b[31mred.example\x7f", "\\027[31mred.example\\127 "},
      {"csi\xc2\x9b"
       "2J.example",
       "csi\\194\\1552J.example "},                     // C1 in UTF-8
      {"caf\xc3\xa9.example", "caf\xc3\xa9.example "},  // UTF-8 is no control character
  };
  echo.SetScript([](const EchoOptions& o) { return EchoReply{o.destination, 0, 230}; });
  window.combo.SetEditText("192.0.2.10");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    // The address is the same in each case, so the new name has to take the place of the one
    // before.
    resolver.AddReverse("192.0.2.10", c.name);
    const std::array<std::string, kResultColumns> ping = {
        c.shown, "192.0.2.10 ", " ", "230ms", "", "", "", ""};
    ProbeCommand(ctx, CommandId::kPing);
    ASSERT_EQ(window.list.RowCount(), 1);
    EXPECT_EQ(RowCells(window.list.Rows()[0]), ping);

    HopReport hop;
    hop.address = Ip("192.0.2.10");
    hop.has_name = true;
    hop.host_name = c.name;
    hop.hop = 4;
    hop.rtt_ms = 17;
    // A hop is appended and clears nothing, so it lands at index 1, behind the ping's row.
    OnTraceHop(window, hop);
    ASSERT_EQ(window.list.RowCount(), 2);
    const std::array<std::string, kResultColumns> traced = {
        c.shown, "192.0.2.10 ", "4", "17ms", "", "", "", ""};
    EXPECT_EQ(RowCells(window.list.Rows()[1]), traced);
    EXPECT_EQ(window.list.Row(1).kind, RowKind::kHop);
    EXPECT_EQ(window.list.Row(1).hop, 4u);

    // A successful lookup replaces both rows with its own. Its hop cell is empty where the ping's
    // holds a space.
    EXPECT_EQ(DnsLookupCommand(
                  window, resolver, poll, [] {}, "192.0.2.10"),
              0u);
    ASSERT_EQ(window.list.RowCount(), 1);
    const std::array<std::string, kResultColumns> looked_up = {
        c.shown, "192.0.2.10 ", "", "", "", "", "", ""};
    EXPECT_EQ(RowCells(window.list.Rows()[0]), looked_up);
  }
}

}  // namespace
}  // namespace zl
