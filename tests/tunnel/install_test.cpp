// Installing and removing the tunnel on the simulated Windows: the scripts' waiting and
// retrying, the confirmations, the clean-up, and every fault a user meets.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tests/tunnel/tunnel_fixture.h"
#include "tunnel/tunnel_install.h"
#include "tunnel/tunnel_scripts.h"
#include "tunnel/tunnel_status.h"

namespace orvane {
namespace {

using State = SimulatedWindows::ServiceState;
using namespace std::chrono_literals;

const std::string kConfig =
    "[Interface]\r\nPrivateKey = cHJpdmF0ZS1rZXktZG8tdGVzdGU=\r\nAddress = 10.8.0.5/32\r\n\r\n"
    "[Peer]\r\nPublicKey = cHVibGljYQ==\r\nAllowedIPs = 10.8.0.1/32, 192.168.10.0/24\r\n"
    "Endpoint = 127.0.0.1:51820\r\n";

class TunnelInstall : public TunnelFixture {
 protected:
  void connect(const std::string& ip, int prefix) {
    ASSERT_FALSE(applyWgConfig(kConfig));
    industrialIP = ip;
    industrialPrefix = prefix;
    ASSERT_FALSE(startTunnel());
  }
  void expectNoScriptsLeft() {
    EXPECT_FALSE(fileExists(tunnelScriptPath().value));
    EXPECT_FALSE(fileExists(teardownScriptPath().value));
  }
};

TEST_F(TunnelInstall, ConfigurationIsWrittenByteForByteForItsOwnerOnly) {
  ASSERT_FALSE(applyWgConfig(kConfig));
  EXPECT_EQ(readFile(wgConfigPath()).value, kConfig);  // CR LF kept, nothing added
  ASSERT_FALSE(applyWgConfig("AllowedIPs = 10.0.0.0/8\n"));
  EXPECT_EQ(readFile(wgConfigPath()).value, "AllowedIPs = 10.0.0.0/8\n");
  struct stat info {};
  ASSERT_EQ(::stat(wgConfigPath().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(wgConfigDir().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_TRUE(logLines().empty());  // the private key never reaches the log
}

TEST_F(TunnelInstall, ConfigurationErrorsNameTheirStep) {
  root.write("blocker", "a file where a folder should be");
  setWgConfigDir(root.file("blocker/WireGuard"));
  Error err = applyWgConfig(kConfig);
  ASSERT_TRUE(err);
  EXPECT_TRUE(err.text().starts_with("erro ao criar diretório WireGuard: ")) << err.text();

  setWgConfigDir(root.file("WireGuard"));
  ASSERT_FALSE(createDirectories(wgConfigPath()));  // a folder in place of the file
  err = applyWgConfig(kConfig);
  ASSERT_TRUE(err);
  EXPECT_TRUE(err.text().starts_with("erro ao salvar config: ")) << err.text();
}

TEST_F(TunnelInstall, WithoutIndustrialAddressOnePromptInstallsTheService) {
  connect("", 0);
  EXPECT_EQ(windows.scriptProblems(), std::vector<std::string>{});
  ASSERT_EQ(windows.elevations().size(), 1u);
  const SimulatedWindows::Elevation prompt = windows.elevations()[0];
  EXPECT_EQ(prompt.exe, "cmd.exe");
  EXPECT_EQ(prompt.parameters,
            "/c \"" + tunnelScriptPath().value + "\"");  // the folder has a blank
  EXPECT_EQ(prompt.script, buildTunnelScript(wgExe(), wgConfigPath(), "", 0));
  EXPECT_TRUE(prompt.wait);
  EXPECT_EQ(windows.countCommands("wireguard.exe /uninstalltunnelservice orvane"), 1);
  EXPECT_EQ(windows.countCommands("wireguard.exe /installtunnelservice " + wgConfigPath()), 1);
  EXPECT_EQ(clock.sleeps(), (std::vector<std::chrono::milliseconds>{2s}));
  expectNoScriptsLeft();
  EXPECT_EQ(logLines(), std::vector<std::string>{"Executando: " + tunnelScriptPath().value});
  clock.advance(windows.startDelay);
  EXPECT_EQ(getWgStatus().state, kWgRunning);
  EXPECT_EQ(getWgStatus().network, "192.168.10.0/24");
}

TEST_F(TunnelInstall, ScriptWaitsForRunningThenAddsTheIndustrialAddress) {
  windows.startDelay = 5s;
  connect("192.168.10.250", 24);
  EXPECT_EQ(windows.scriptProblems(), std::vector<std::string>{});
  EXPECT_EQ(windows.serviceState("orvane"), State::kRunning);
  EXPECT_EQ(windows.interfaceAddresses("orvane"),
            (std::vector<std::string>{"10.8.0.5", "192.168.10.250"}));
  // 2 s before the install, then one query a second until RUNNING after 5 s.
  EXPECT_EQ(windows.countCommands("sc query WireGuardTunnel$orvane"), 6);
  EXPECT_EQ(windows.countCommands("netsh interface ipv4 add address name=orvane "
                                  "address=192.168.10.250 mask=255.255.255.0 "
                                  "skipassource=true store=active"),
            1);
  EXPECT_EQ(slept(), 7s);
  expectNoScriptsLeft();

  verifyIndustrialAlias();
  EXPECT_TRUE(logHas("IP industrial aplicado na interface: 192.168.10.250"));
  EXPECT_EQ(slept(), 7s);  // found at the first try
}

TEST_F(TunnelInstall, ServiceThatNeverRunsEndsThePollingAfterTwentyTries) {
  windows.faults.serviceNeverRuns = true;
  connect("192.168.10.250", 24);
  EXPECT_EQ(windows.scriptProblems(), std::vector<std::string>{});
  EXPECT_EQ(windows.countCommands("sc query"), 20);
  EXPECT_EQ(windows.countCommands("netsh interface ipv4 add address"), 12);
  EXPECT_EQ(slept(), 2s + 19s + 11s);
  EXPECT_EQ(getWgStatus().state, kWgNotRunning);  // for the connect flow to find
  expectNoScriptsLeft();
}

TEST_F(TunnelInstall, AddressThatNeverAppearsIsOnlyAWarning) {
  windows.faults.addressNeverAppears = true;
  connect("192.168.10.250", 24);
  EXPECT_EQ(windows.countCommands("netsh interface ipv4 add address"), 12);
  EXPECT_EQ(windows.interfaceAddresses("orvane"), std::vector<std::string>{"10.8.0.5"});
  const auto before = slept();
  verifyIndustrialAlias();
  EXPECT_EQ(windows.countCommands("netsh interface ipv4 show addresses orvane"), 5);
  EXPECT_EQ(slept() - before, 5s);
  EXPECT_TRUE(logHas("AVISO: IP industrial 192.168.10.250 não apareceu na interface do túnel"));
  EXPECT_EQ(getWgStatus().state, kWgRunning);
}

TEST_F(TunnelInstall, IndustrialCheckIsASubstringTest) {
  windows.installServiceNow("orvane", {"10.8.0.5", "192.168.10.250"}, State::kRunning);
  industrialIP = "192.168.10.25";
  verifyIndustrialAlias();
  EXPECT_TRUE(logHas("IP industrial aplicado na interface: 192.168.10.25"));
  industrialIP = "";
  verifyIndustrialAlias();
  EXPECT_EQ(windows.hiddenRuns("netsh.exe"), 1);
}

TEST_F(TunnelInstall, RefusedPromptFailsTheInstallAndLeavesNoScript) {
  ASSERT_FALSE(applyWgConfig(kConfig));
  windows.faults.refuseElevation = true;
  Error err = startTunnel();
  EXPECT_EQ(err.text(), "falha ao instalar túnel: ShellExecuteEx falhou (UAC cancelado?)");
  EXPECT_TRUE(err.is(errShellExecute()));
  EXPECT_EQ(windows.serviceState("orvane"), State::kAbsent);
  EXPECT_TRUE(windows.commands().empty());
  expectNoScriptsLeft();
}

TEST_F(TunnelInstall, ScriptThatCannotBeWrittenStartsNothing) {
  setenv("TMPDIR", root.file("no such folder").c_str(), 1);
  Error err = startTunnel();
  ASSERT_TRUE(err);
  EXPECT_TRUE(err.text().starts_with("erro ao criar script: ")) << err.text();
  EXPECT_TRUE(windows.elevations().empty());
  EXPECT_TRUE(logLines().empty());
}

TEST_F(TunnelInstall, NotADottedQuadNeverReachesTheScript) {
  ASSERT_FALSE(applyWgConfig(kConfig));
  industrialIP = "10.0.0.1 & net user intruso /add";
  industrialPrefix = 24;
  ASSERT_FALSE(startTunnel());
  EXPECT_EQ(windows.elevations()[0].script, buildTunnelScript(wgExe(), wgConfigPath(), "", 0));
  EXPECT_EQ(windows.countCommands("net "), 0);
}

// WireGuard lies in "Orvane & Co 100%": unquoted, cmd would split the line at "&" and
// replace "%...%"; the script must still run that very program.
TEST_F(TunnelInstall, WireguardPathWithBlanksAmpersandAndPercentRunsTheRightProgram) {
  ASSERT_NE(wgExe().find("& Co 100%"), std::string::npos);
  connect("", 0);
  EXPECT_EQ(windows.countCommands("wireguard.exe"), 2);
  for (const std::string& command : windows.commands()) {
    const bool known = command.starts_with("wireguard.exe ") || command.starts_with("timeout ");
    EXPECT_TRUE(known) << command;  // anything else is a program cmd could not find
  }
  EXPECT_EQ(windows.scriptProblems(), std::vector<std::string>{});
}

TEST_F(TunnelInstall, MissingWireguardGivesNoServiceButNoError) {
  windows.faults.wireguardMissing = true;
  connect("", 0);
  EXPECT_EQ(windows.serviceState("orvane"), State::kAbsent);
  EXPECT_EQ(getWgStatus().state, kWgAbsent);
  stopTunnel();  // nothing installed: no prompt
  EXPECT_EQ(windows.elevations().size(), 1u);
}

TEST_F(TunnelInstall, StopTunnelPromptsOnlyWhenInstalled) {
  stopTunnel();
  EXPECT_TRUE(windows.elevations().empty());
  windows.installServiceNow("orvane", {}, State::kRunning);
  stopTunnel();
  ASSERT_EQ(windows.elevations().size(), 1u);
  EXPECT_EQ(windows.elevations()[0].exe, wgExe());
  EXPECT_EQ(windows.elevations()[0].parameters, "/uninstalltunnelservice orvane");
  EXPECT_EQ(windows.serviceState("orvane"), State::kAbsent);
  windows.installServiceNow("orvane", {}, State::kRunning);
  windows.faults.refuseElevation = true;
  stopTunnel();  // the refusal is ignored
  EXPECT_EQ(windows.serviceState("orvane"), State::kRunning);
}

TEST_F(TunnelInstall, TeardownRemovesAddressAndServiceAndStopsAt1060) {
  connect("192.168.10.250", 24);
  clock.advance(10s);
  const auto before = slept();
  EXPECT_TRUE(teardownTunnel("192.168.10.250"));
  EXPECT_EQ(windows.scriptProblems(), std::vector<std::string>{});
  ASSERT_EQ(windows.elevations().size(), 2u);
  EXPECT_EQ(windows.elevations()[1].script, buildTeardownScript(wgExe(), "192.168.10.250"));
  EXPECT_EQ(windows.countCommands("netsh interface ipv4 delete address name=orvane "
                                  "address=192.168.10.250 store=active"),
            1);
  EXPECT_EQ(windows.serviceState("orvane"), State::kAbsent);
  EXPECT_EQ(slept() - before, 1s);  // one round of the loop
  EXPECT_TRUE(logHas("Túnel removido — sem resíduo."));
  expectNoScriptsLeft();
}

TEST_F(TunnelInstall, TeardownWithNothingInstalledAndNoAddressShowsNoPrompt) {
  EXPECT_TRUE(teardownTunnel(""));
  EXPECT_TRUE(teardownTunnel("não é um IP"));
  EXPECT_TRUE(teardownTunnel("10.0.0.1 & del /q C:\\*"));
  EXPECT_TRUE(windows.elevations().empty());
  EXPECT_EQ(windows.hiddenRuns("sc.exe"), 3);
  expectNoScriptsLeft();
}

TEST_F(TunnelInstall, TeardownWithAnAddressRunsTheScriptEvenWithoutService) {
  EXPECT_TRUE(teardownTunnel("10.1.2.3"));
  ASSERT_EQ(windows.elevations().size(), 1u);
  EXPECT_EQ(
      windows.countCommands("netsh interface ipv4 delete address name=orvane address=10.1.2.3"), 1);
  EXPECT_EQ(windows.scriptProblems(), std::vector<std::string>{});
  expectNoScriptsLeft();
}

TEST_F(TunnelInstall, TeardownOfAnInvalidAddressHasNoDeleteLine) {
  windows.installServiceNow("orvane", {}, State::kRunning);
  EXPECT_TRUE(teardownTunnel("10.1.2"));
  EXPECT_EQ(windows.elevations()[0].script, buildTeardownScript(wgExe(), ""));
  EXPECT_EQ(windows.countCommands("netsh"), 0);
}

TEST_F(TunnelInstall, RefusedTeardownPromptEndsInTheWarningAfterSixQueries) {
  windows.installServiceNow("orvane", {}, State::kRunning);
  windows.faults.refuseElevation = true;
  EXPECT_FALSE(teardownTunnel("10.1.2.3"));
  EXPECT_TRUE(
      logHas("teardown: falha ao executar o script elevado: "
             "ShellExecuteEx falhou (UAC cancelado?)"));
  EXPECT_TRUE(logHas("AVISO: túnel ainda parece instalado após o teardown."));
  EXPECT_EQ(windows.hiddenRuns("sc.exe"), 1 + 6);
  EXPECT_EQ(slept(), 3s);
  expectNoScriptsLeft();
}

// The configuration holds the private key: it goes with every confirmed removal, and stays
// only while a service may still read it.
TEST_F(TunnelInstall, TheKeyIsDeletedOnlyWhenTheRemovalIsConfirmed) {
  struct Case {
    const char* name;
    bool installed;
    const char* address;
    bool refuse;
    bool removed;
  };
  const Case cases[] = {
      {"service and address removed", true, "10.1.2.3", false, true},
      {"nothing installed, nothing to do", false, "", false, true},
      {"only the address to remove", false, "10.1.2.3", false, true},
      {"prompt refused, service still there", true, "", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(applyWgConfig(kConfig));
    if (c.installed) windows.installServiceNow("orvane", {"10.8.0.5/32"}, State::kRunning);
    windows.faults.refuseElevation = c.refuse;
    EXPECT_EQ(teardownTunnel(c.address), c.removed);
    EXPECT_EQ(fileExists(wgConfigPath()), !c.removed);
    windows.faults.refuseElevation = false;
    if (!c.removed) {
      EXPECT_TRUE(teardownTunnel(""));  // the next removal takes it along
    }
    EXPECT_FALSE(fileExists(wgConfigPath()));
  }
  deleteWgConfig();  // nothing to delete: no warning
  for (const std::string& line : logLines()) {
    EXPECT_FALSE(line.starts_with("AVISO: configuração")) << line;
  }
}

TEST_F(TunnelInstall, UninstallThatFailsIsTriedEightTimes) {
  windows.installServiceNow("orvane", {}, State::kRunning);
  windows.faults.uninstallFailures = -1;
  EXPECT_FALSE(teardownTunnel(""));
  EXPECT_EQ(windows.countCommands("wireguard.exe /uninstalltunnelservice orvane"), 8);
  EXPECT_EQ(slept(), 8s + 3s);
  EXPECT_TRUE(logHas("AVISO: túnel ainda parece instalado após o teardown."));

  windows.faults.uninstallFailures = 2;  // gives way at the third try
  EXPECT_TRUE(teardownTunnel(""));
  EXPECT_EQ(windows.countCommands("wireguard.exe /uninstalltunnelservice orvane"), 8 + 3);
  EXPECT_EQ(windows.scriptProblems(), std::vector<std::string>{});
}

TEST_F(TunnelInstall, TeardownFallsBackToOneCommandWhenTheScriptCannotBeWritten) {
  windows.installServiceNow("orvane", {}, State::kRunning);
  setenv("TMPDIR", root.file("no such folder").c_str(), 1);
  EXPECT_TRUE(teardownTunnel("10.1.2.3"));
  ASSERT_EQ(windows.elevations().size(), 1u);
  EXPECT_EQ(windows.elevations()[0].exe, wgExe());
  EXPECT_EQ(windows.countCommands("netsh"), 0);  // no address command on this path
  bool logged = false;
  for (const std::string& line : logLines()) {
    logged = logged || (line.starts_with("teardown: erro ao criar script (") &&
                        line.ends_with("); usando fallback simples"));
  }
  EXPECT_TRUE(logged);
}

}  // namespace
}  // namespace orvane
