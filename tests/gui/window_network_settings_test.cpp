// "Prefer IPv6" on the real window: which of a name's two addresses its probes go to, as the
// settings dialog and ZEPHLINK.INI say.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTimer>
#include <fstream>
#include <functional>

#include "app/ui/settings_dialog.h"
#include "core/command_ids.h"
#include "gui/window_fixture.h"
#include "platform/profile_file.h"
#include "support/fakes.h"

namespace zl {
namespace {

using test::Ip;

class WindowNetworkSettingsTest : public test::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    // The IPv6 address first, as a resolver may give it: the choice is not the list's order.
    resolver.AddHost("dual.example", "dual.example", {"2001:db8::7", "192.0.2.7"});
    echo.SetScript([](const EchoOptions& o) { return EchoReply{o.destination, 0, 20}; });
  }

  // Pings the dual host and gives the address its one echo went to.
  IpAddress PingDestination() {
    window->HostDropDown()->setEditText("dual.example");
    const size_t before = echo.Sent().size();
    window->Command(CommandId::kPing);
    EXPECT_EQ(window->StatusText(), "Ping Success");
    const std::vector<EchoOptions> sent = echo.Sent();
    EXPECT_EQ(sent.size(), before + 1);
    return sent.empty() ? IpAddress{} : sent.back().destination;
  }

  // Opens the settings dialog and, inside it, ticks "Prefer IPv6" as asked and presses OK or
  // Cancel; gives whether the box was ticked when the dialog opened.
  bool EditPreferIpv6(bool tick, bool ok) {
    bool seen = false;
    bool shown_ticked = false;
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<SettingsDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      ASSERT_NE(dialog->prefer_ipv6_box(), nullptr);
      seen = true;
      EXPECT_EQ(dialog->prefer_ipv6_box()->text(), "Prefer IPv6");
      EXPECT_EQ(dialog->prefer_ipv6_box()->accessibleName(), "Prefer IPv6");
      shown_ticked = dialog->prefer_ipv6_box()->isChecked();
      dialog->prefer_ipv6_box()->setChecked(tick);
      (ok ? dialog->ok_button() : dialog->cancel_button())->click();
    });
    window->Command(CommandId::kSettings);
    EXPECT_TRUE(seen);
    return shown_ticked;
  }

  std::string SavedPreferIpv6() {
    return GetProfileString(files.settings_file, "Network", "PreferIPv6");
  }
};

// Off by default: IPv4. Ticked and OK: the next ping goes over IPv6 and the file keeps it; a
// Cancel leaves both the choice in force and the file; the next start takes it from the file.
TEST_F(WindowNetworkSettingsTest, PreferIpv6SwitchesTheNextProbeAndIsKept) {
  std::ofstream(files.settings_file) << "[Other]\r\nKey=kept\r\n";
  Open();
  window->Command(CommandId::kAdvanced);
  EXPECT_EQ(PingDestination(), Ip("192.0.2.7"));

  EXPECT_FALSE(EditPreferIpv6(/*tick=*/true, /*ok=*/true));
  EXPECT_EQ(PingDestination(), Ip("2001:db8::7"));
  EXPECT_EQ(SavedPreferIpv6(), "1");
  EXPECT_EQ(GetProfileString(files.settings_file, "Other", "Key"), "kept");

  EXPECT_TRUE(EditPreferIpv6(/*tick=*/false, /*ok=*/false));
  EXPECT_EQ(PingDestination(), Ip("2001:db8::7"));
  EXPECT_EQ(SavedPreferIpv6(), "1");

  window->close();
  window.reset();
  Open();
  window->Command(CommandId::kAdvanced);
  EXPECT_EQ(PingDestination(), Ip("2001:db8::7"));
  EXPECT_TRUE(EditPreferIpv6(/*tick=*/false, /*ok=*/true));
  EXPECT_EQ(PingDestination(), Ip("192.0.2.7"));
  EXPECT_EQ(SavedPreferIpv6(), "0");
}

// The choice concerns names only: an address typed is pinged as it is written.
TEST_F(WindowNetworkSettingsTest, AnAddressTypedIsPingedAsWrittenWhateverTheChoice) {
  std::ofstream(files.settings_file) << "[Network]\r\nPreferIPv6=1\r\n";
  Open();
  window->Command(CommandId::kAdvanced);
  window->HostDropDown()->setEditText("192.0.2.7");
  window->Command(CommandId::kPing);
  ASSERT_FALSE(echo.Sent().empty());
  EXPECT_EQ(echo.Sent().back().destination, Ip("192.0.2.7"));
  EXPECT_EQ(PingDestination(), Ip("2001:db8::7"));
}

}  // namespace
}  // namespace zl
