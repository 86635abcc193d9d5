// The tunnel status queries against sc.exe's output as Windows prints it.
#include <gtest/gtest.h>

#include "tests/tunnel/tunnel_fixture.h"
#include "tunnel/tunnel_status.h"

namespace orvane {
namespace {

const std::string kRunningEnglish =
    "\r\nSERVICE_NAME: WireGuardTunnel$orvane \r\n"
    "        TYPE               : 10  WIN32_OWN_PROCESS  \r\n"
    "        STATE              : 4  RUNNING \r\n"
    "                                (STOPPABLE, NOT_PAUSABLE, ACCEPTS_SHUTDOWN)\r\n"
    "        WIN32_EXIT_CODE    : 0  (0x0)\r\n"
    "        SERVICE_EXIT_CODE  : 0  (0x0)\r\n"
    "        CHECKPOINT         : 0x0\r\n"
    "        WAIT_HINT          : 0x0\r\n";
// Code page 850, as the Portuguese console writes it: "EXECUÇÃO" is not UTF-8.
const std::string kRunningPortuguese =
    "\r\nNOME_DO_SERVI\x80O: WireGuardTunnel$orvane \r\n"
    "        TIPO               : 10  WIN32_OWN_PROCESS  \r\n"
    "        ESTADO             : 4  EM EXECU\x80\xc7O \r\n"
    "                                (STOPPABLE, NOT_PAUSABLE, ACCEPTS_SHUTDOWN)\r\n"
    "        C\xe0"
    "DIGO_DE_SA\xd6"
    "DA_DO_WIN32 : 0  (0x0)\r\n";
const std::string kStoppedEnglish =
    "\r\nSERVICE_NAME: WireGuardTunnel$orvane \r\n"
    "        TYPE               : 10  WIN32_OWN_PROCESS  \r\n"
    "        STATE              : 1  STOPPED \r\n"
    "        WIN32_EXIT_CODE    : 1077  (0x435)\r\n"
    "        SERVICE_EXIT_CODE  : 0  (0x0)\r\n"
    "        CHECKPOINT         : 0x0\r\n"
    "        WAIT_HINT          : 0x0\r\n";
const std::string kStartingEnglish =
    "\r\nSERVICE_NAME: WireGuardTunnel$orvane \r\n"
    "        TYPE               : 10  WIN32_OWN_PROCESS  \r\n"
    "        STATE              : 2  START_PENDING \r\n"
    "                                (NOT_STOPPABLE, NOT_PAUSABLE, IGNORES_SHUTDOWN)\r\n"
    "        WIN32_EXIT_CODE    : 0  (0x0)\r\n"
    "        CHECKPOINT         : 0x1\r\n"
    "        WAIT_HINT          : 0x7d0\r\n";
const std::string kMissingEnglish =
    "[SC] EnumQueryServicesStatus:OpenService FAILED 1060:\r\n\r\n"
    "The specified service does not exist as an installed service.\r\n\r\n";
const std::string kMissingPortuguese =
    "[SC] EnumQueryServicesStatus:OpenService FALHA 1060:\r\n\r\n"
    "O servi\x87o especificado n\xc6o existe como servi\x87o instalado.\r\n\r\n";

TEST(TunnelStatus, ServiceQueryOutputs) {
  struct Case {
    const char* name;
    std::string output;
    bool failed;
    int state;
    bool installed;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"running", kRunningEnglish, false, kWgRunning, true},
           {"em execução", kRunningPortuguese, false, kWgRunning, true},
           {"two blanks after the colon", "STATE :  4  ", false, kWgRunning, true},
           {"stopped", kStoppedEnglish, false, kWgNotRunning, true},
           {"starting", kStartingEnglish, false, kWgNotRunning, true},
           {"missing, exit 1060", kMissingEnglish, true, kWgAbsent, false},
           {"missing, Portuguese", kMissingPortuguese, true, kWgAbsent, false},
           {"1060 with exit 0", kMissingEnglish, false, kWgAbsent, false},
           {"UTF-8 não existe", "O serviço não existe", false, kWgNotRunning, false},
           {"tool could not start", "", true, kWgAbsent, false},
           {"a running text but an error", kRunningEnglish, true, kWgAbsent, false},
           {"binary garbage", std::string("\0\xff\xfe: 3 \x01", 8), false, kWgNotRunning, true},
       }) {
    EXPECT_EQ(stateFromQuery(c.output, c.failed), c.state) << c.name;
    EXPECT_EQ(installedFromQuery(c.output, c.failed), c.installed) << c.name;
  }
}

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

class TunnelStatusQueries : public TunnelFixture {};

TEST_F(TunnelStatusQueries, RunningServiceReportsTheNetworkWithoutALogLine) {
  windows.installServiceNow("orvane", {"10.8.0.5"}, SimulatedWindows::ServiceState::kRunning);
  WgStatus status = getWgStatus();
  EXPECT_EQ(status.state, kWgRunning);
  EXPECT_EQ(status.network, "");  // no configuration file yet
  ASSERT_FALSE(createDirectories(wgUserConfigDir()));
  ASSERT_FALSE(
      replaceFileContent(wgConfigPath(), "[Peer]\nAllowedIPs = 10.8.0.1/32, 192.168.7.0/24\n"));
  status = getWgStatus();
  EXPECT_EQ(status.state, kWgRunning);
  EXPECT_EQ(status.network, "192.168.7.0/24");
  EXPECT_EQ(windows.hiddenRuns("sc.exe"), 2);
  EXPECT_TRUE(logLines().empty());
}

TEST_F(TunnelStatusQueries, NotRunningServiceHasNoNetwork) {
  ASSERT_FALSE(createDirectories(wgUserConfigDir()));
  ASSERT_FALSE(replaceFileContent(wgConfigPath(), "AllowedIPs = 192.168.7.0/24\n"));
  windows.language = SimulatedWindows::Language::kPortuguese;
  windows.installServiceNow("orvane", {}, SimulatedWindows::ServiceState::kStopped);
  EXPECT_EQ(getWgStatus().state, kWgNotRunning);
  EXPECT_EQ(getWgStatus().network, "");
  EXPECT_TRUE(tunnelInstalled());
  windows.installServiceNow("orvane", {}, SimulatedWindows::ServiceState::kRunning);
  EXPECT_EQ(getWgStatus().state, kWgRunning);
  EXPECT_EQ(getWgStatus().network, "192.168.7.0/24");
}

TEST_F(TunnelStatusQueries, MissingServiceIsLoggedWithItsExitStatus) {
  EXPECT_EQ(getWgStatus().state, kWgAbsent);
  EXPECT_FALSE(tunnelInstalled());
  windows.installServiceNow("orvane", {}, SimulatedWindows::ServiceState::kStartPending);
  EXPECT_TRUE(tunnelInstalled());
  EXPECT_EQ(getWgStatus().state, kWgNotRunning);
  EXPECT_EQ(logLines(), (std::vector<std::string>{
                            "$ sc.exe query WireGuardTunnel$orvane → err=exit status 1060",
                            "$ sc.exe query WireGuardTunnel$orvane → err=<nil>"}));
}

TEST_F(TunnelStatusQueries, AToolThatCannotStartCountsAsNoService) {
  windows.installServiceNow("orvane", {}, SimulatedWindows::ServiceState::kRunning);
  windows.faults.toolsThatCannotStart.insert("sc.exe");
  EXPECT_EQ(getWgStatus().state, kWgAbsent);
  EXPECT_FALSE(tunnelInstalled());
  EXPECT_EQ(logLines(),
            (std::vector<std::string>{"$ sc.exe query WireGuardTunnel$orvane → "
                                      "err=O sistema não pode encontrar o arquivo especificado."}));
}

TEST_F(TunnelStatusQueries, HugeOrBinaryOutputIsOnlySearched) {
  std::string huge(8 << 20, '\0');
  huge += "STATE : 4  RUNNING";
  windows.faults.scOutput = huge;
  windows.installServiceNow("orvane", {}, SimulatedWindows::ServiceState::kRunning);
  EXPECT_EQ(getWgStatus().state, kWgRunning);
  windows.faults.scOutput = std::string("\xff\xfe\0\x80", 4);
  EXPECT_EQ(getWgStatus().state, kWgNotRunning);
  EXPECT_TRUE(tunnelInstalled());
}

}  // namespace
}  // namespace orvane
