// The tunnel status queries: the service manager's answers and the configuration file.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/tunnel/tunnel_fixture.h"
#include "tunnel/tunnel_status.h"

namespace orvane {
namespace {

TEST(TunnelStatus, NetworkFromAllowedIPs) {
  struct Case {
    const char* name;
    std::string config;
    std::string network;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"the /24 after a /32", "[Peer]\r\nAllowedIPs = 10.8.0.1/32, 192.168.10.0/24\r\n",
            "192.168.10.0/24"},
           {"only a /32", "[Peer]\nAllowedIPs = 10.8.0.1/32\n", ""},
           {"second line in file order",
            "AllowedIPs = 10.8.0.1/32\nAllowedIPs = 172.16.0.0/16, 10.1.0.0/16\n", "172.16.0.0/16"},
           {"no equals sign passed over", "AllowedIPs 10.0.0.0/8\nAllowedIPs=10.2.0.0/16",
            "10.2.0.0/16"},
           {"case-sensitive key", "allowedips = 10.0.0.0/8\n", ""},
           {"indented, empty entries", "  AllowedIPs =  , ,10.9.0.0/16 ,\t\r\n", "10.9.0.0/16"},
           {"a longer key still begins with AllowedIPs", "AllowedIPsX = 1.2.3.0/24\n",
            "1.2.3.0/24"},
           {"nothing", "", ""},
       }) {
    EXPECT_EQ(networkFromConfig(c.config), c.network) << c.name;
  }
}

class TunnelStatusQueries : public TunnelFixture {
 protected:
  // Both calls return an error value that is false on success. A failed ASSERT here ends only this
  // helper, though gtest still records the fatal failure for the test.
  void writeConfig(const std::string& text) {
    // The folder is made first so the file can be written even when nothing exists yet.
    ASSERT_FALSE(createDirectories(wgUserConfigDir()));
    ASSERT_FALSE(replaceFileContent(wgConfigPath(), text));
  }
};

// Every state the service manager can answer, through the queries the program uses; none of
// them starts a program.
TEST_F(TunnelStatusQueries, ServiceManagerAnswers) {
  using State = SimulatedWindows::ServiceState;
  // Each case holds the state to install, whether the service manager refuses to answer, and the
  // two expected answers.
  struct Case {
    const char* name;
    State service;
    bool unreachable;
    int state;
    bool installed;
  };
  // Only kRunning maps to kWgRunning, and a pending start counts as not running. An unreachable
  // manager reads as absent and not installed, even over a running service.
  for (const Case& c : std::initializer_list<Case>{
           {"no such service", State::kAbsent, false, kWgAbsent, false},
           {"running", State::kRunning, false, kWgRunning, true},
           {"starting", State::kStartPending, false, kWgNotRunning, true},
           {"stopped", State::kStopped, false, kWgNotRunning, true},
           {"manager cannot be asked", State::kRunning, true, kWgAbsent, false},
       }) {
    // The service and the fault flag are both set on every pass, so no case inherits the state of
    // the one before it.
    windows.installServiceNow("orvane", {}, c.service);
    windows.faults.serviceManagerUnreachable = c.unreachable;
    EXPECT_EQ(getWgStatus().state, c.state) << c.name;
    EXPECT_EQ(tunnelInstalled(), c.installed) << c.name;
  }
  // Five cases times two queries (getWgStatus and tunnelInstalled) give 10. Zero hidden runs and
  // no commands show that both queries ask the service manager directly and start no sc.
  EXPECT_EQ(windows.serviceQueries(), 10);
  EXPECT_EQ(windows.hiddenRuns(), 0);
  EXPECT_TRUE(windows.commands().empty());
}

TEST_F(TunnelStatusQueries, RunningServiceReportsTheNetworkWithoutALogLine) {
  windows.installServiceNow("orvane", {"10.8.0.5"}, SimulatedWindows::ServiceState::kRunning);
  WgStatus status = getWgStatus();
  EXPECT_EQ(status.state, kWgRunning);
  EXPECT_EQ(status.network, "");  // no configuration file yet
  writeConfig("[Peer]\nAllowedIPs = 10.8.0.1/32, 192.168.7.0/24\n");
  status = getWgStatus();
  EXPECT_EQ(status.state, kWgRunning);
  EXPECT_EQ(status.network, "192.168.7.0/24");
  // Two getWgStatus calls make two service queries, so reading the configuration adds none.
  EXPECT_EQ(windows.serviceQueries(), 2);
  // getWgStatus writes no log line, whereas tunnelInstalled logs each of its queries, as the last
  // test shows.
  EXPECT_TRUE(logLines().empty());
}

// The configuration already exists, yet a network is reported only while the service runs.
TEST_F(TunnelStatusQueries, NotRunningServiceHasNoNetwork) {
  writeConfig("AllowedIPs = 192.168.7.0/24\n");
  windows.installServiceNow("orvane", {}, SimulatedWindows::ServiceState::kStopped);
  EXPECT_EQ(getWgStatus().state, kWgNotRunning);
  EXPECT_EQ(getWgStatus().network, "");
  EXPECT_TRUE(tunnelInstalled());
  windows.installServiceNow("orvane", {}, SimulatedWindows::ServiceState::kRunning);
  EXPECT_EQ(getWgStatus().state, kWgRunning);
  EXPECT_EQ(getWgStatus().network, "192.168.7.0/24");
}

// The configuration is read again only when its size or last-write time changed: a file
// rewritten behind the same stamp still gives the network of the last read.
TEST_F(TunnelStatusQueries, ConfigurationIsReadAgainOnlyWhenItsStampChanged) {
  namespace fs = std::filesystem;
  windows.installServiceNow("orvane", {}, SimulatedWindows::ServiceState::kRunning);
  const std::string first = "AllowedIPs = 192.168.7.0/24\n";
  writeConfig(first);
  // The first stamp is kept so that later writes can be set back to exactly this time.
  const fs::file_time_type written = fs::last_write_time(wgConfigPath());
  EXPECT_EQ(getWgStatus().network, "192.168.7.0/24");
  struct Case {
    const char* name;
    std::string config;
    bool touched;  // last-write time moved on
    std::string network;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"same size, same time: not read", "AllowedIPs = 192.168.8.0/24\n", false,
            "192.168.7.0/24"},
           {"same size, later time: read", "AllowedIPs = 192.168.9.0/24\n", true, "192.168.9.0/24"},
           {"other size, same time: read", "AllowedIPs = 10.20.0.0/16\n", false, "10.20.0.0/16"},
       }) {
    writeConfig(c.config);
    fs::last_write_time(wgConfigPath(), c.touched ? written + std::chrono::seconds(5) : written);
    EXPECT_EQ(getWgStatus().network, c.network) << c.name;
  }
  // A missing file gives an empty network rather than the cached one.
  ASSERT_FALSE(removeFile(wgConfigPath()));
  EXPECT_EQ(getWgStatus().network, "");
  writeConfig(first);
  fs::last_write_time(wgConfigPath(), written);
  EXPECT_EQ(getWgStatus().network, "192.168.7.0/24");  // back after a missing file
}

// The queries of tunnelInstalled are logged with the service manager's error: 1060 when the
// service is absent, <nil> once it exists, and 5 when access is denied. The two getWgStatus calls
// add no line.
TEST_F(TunnelStatusQueries, EachInstalledQueryIsLoggedWithItsAnswer) {
  EXPECT_EQ(getWgStatus().state, kWgAbsent);
  EXPECT_FALSE(tunnelInstalled());
  windows.installServiceNow("orvane", {}, SimulatedWindows::ServiceState::kStartPending);
  EXPECT_TRUE(tunnelInstalled());
  EXPECT_EQ(getWgStatus().state, kWgNotRunning);
  windows.faults.serviceManagerUnreachable = true;
  EXPECT_FALSE(tunnelInstalled());
  EXPECT_EQ(logLines(),
            (std::vector<std::string>{
                "$ QueryServiceStatusEx WireGuardTunnel$orvane → err=o serviço não existe (1060)",
                "$ QueryServiceStatusEx WireGuardTunnel$orvane → err=<nil>",
                "$ QueryServiceStatusEx WireGuardTunnel$orvane → err=Acesso negado. (5)"}));
}

}  // namespace
}  // namespace orvane
