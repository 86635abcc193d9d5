// Installing and removing the tunnel on the simulated Windows: the scripts' waiting and
// retrying, the confirmations, the clean-up, and every fault a user meets.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "platform/owner_only_files.h"
#include "tests/support/as_user.h"
#include "tests/tunnel/tunnel_fixture.h"
#include "tunnel/tunnel_commands.h"
#include "tunnel/tunnel_install.h"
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
  // The elevated steps read nothing from the temporary folder, so nothing is left there.
  void expectNothingLeft() { EXPECT_TRUE(std::filesystem::is_empty(temp())) << temp(); }
  std::string tunnelParameters(const std::string& ip, int prefix) {
    return buildTunnelCommand(wgExe(), wgConfigPath(), ip, prefix).value.parameters;
  }
  std::string teardownParameters(const std::string& ip) {
    return buildTeardownCommand(wgExe(), ip).value.parameters;
  }
  std::string cmdExe() const { return windows.systemFolder + "\\cmd.exe"; }
};

TEST_F(TunnelInstall, ConfigurationIsWrittenByteForByteForItsOwnerOnly) {
  ASSERT_FALSE(applyWgConfig(kConfig));
  EXPECT_EQ(readFile(wgConfigPath()).value, kConfig);  // CR LF kept, nothing added
  ASSERT_FALSE(applyWgConfig("AllowedIPs = 10.0.0.0/8\n"));
  EXPECT_EQ(readFile(wgConfigPath()).value, "AllowedIPs = 10.0.0.0/8\n");
  EXPECT_EQ(wgConfigPath(), joinPath({wgConfigDir(), std::to_string(::geteuid()), "orvane.conf"}));
  struct stat info {};
  ASSERT_EQ(::stat(wgConfigPath().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  ASSERT_EQ(::stat(wgUserConfigDir().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  ASSERT_EQ(::stat(wgConfigDir().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 01733u);  // others may add a folder, not list or remove one
  EXPECT_TRUE(logLines().empty());          // the private key never reaches the log
}

TEST_F(TunnelInstall, ConfigurationErrorsNameTheirStep) {
  root.write("blocker", "a file where a folder should be");
  setWgConfigDir(root.file("blocker/WireGuard"));
  Error err = applyWgConfig(kConfig);
  ASSERT_TRUE(err);
  EXPECT_TRUE(err.text().starts_with("erro ao criar diretório WireGuard: ")) << err.text();

  setWgConfigDir(root.file("WireGuard"));
  ASSERT_FALSE(applyWgConfig(kConfig));
  ASSERT_FALSE(removeFile(wgConfigPath()));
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
  EXPECT_EQ(prompt.exe, cmdExe());  // by full path: the shell would follow App Paths
  EXPECT_EQ(prompt.parameters, tunnelParameters("", 0));
  EXPECT_TRUE(prompt.wait);
  EXPECT_EQ(windows.countCommands("wireguard.exe /uninstalltunnelservice orvane"), 1);
  EXPECT_EQ(windows.countCommands("wireguard.exe /installtunnelservice " + wgConfigPath()), 1);
  EXPECT_EQ(clock.sleeps(), (std::vector<std::chrono::milliseconds>{2s}));
  expectNothingLeft();
  EXPECT_EQ(logLines(),
            std::vector<std::string>{"Executando: \"" + cmdExe() + "\" " + prompt.parameters});
  clock.advance(windows.startDelay);
  EXPECT_EQ(getWgStatus().state, kWgRunning);
  EXPECT_EQ(getWgStatus().network, "192.168.10.0/24");
}

TEST_F(TunnelInstall, CommandWaitsForRunningThenAddsTheIndustrialAddress) {
  windows.startDelay = 5s;
  connect("192.168.10.250", 24);
  EXPECT_EQ(windows.scriptProblems(), std::vector<std::string>{});
  EXPECT_EQ(windows.serviceState("orvane"), State::kRunning);
  EXPECT_EQ(windows.interfaceAddresses("orvane"),
            (std::vector<std::string>{"10.8.0.5", "192.168.10.250"}));
  // 2 s before the install, then one query a second until state 4 after 5 s.
  EXPECT_EQ(windows.countCommands("sc query WireGuardTunnel$orvane"), 6);
  EXPECT_EQ(windows.countCommands("netsh interface ipv4 add address name=orvane "
                                  "address=192.168.10.250 mask=255.255.255.0 "
                                  "skipassource=true store=active"),
            1);
  EXPECT_EQ(slept(), 7s);
  expectNothingLeft();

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
  expectNothingLeft();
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

TEST_F(TunnelInstall, RefusedPromptFailsTheInstallAndLeavesNothing) {
  ASSERT_FALSE(applyWgConfig(kConfig));
  windows.faults.refuseElevation = true;
  Error err = startTunnel();
  EXPECT_EQ(err.text(), "falha ao instalar túnel: ShellExecuteEx falhou (UAC cancelado?)");
  EXPECT_TRUE(err.is(errShellExecute()));
  EXPECT_EQ(windows.serviceState("orvane"), State::kAbsent);
  EXPECT_TRUE(windows.commands().empty());
  expectNothingLeft();
}

// A "%" in the install folder cannot reach cmd safely and Linux keeps no short names: the
// install fails before any prompt, and the teardown falls back to its single command.
TEST_F(TunnelInstall, InstallFolderWithPercentFailsBeforeThePromptWithoutAShortForm) {
  AppPaths paths = appPaths();
  paths.installDir = root.file("Program Files/Orvane 100%");
  setAppPaths(paths);
  windows.wireguardPath = wgExe();
  ASSERT_FALSE(applyWgConfig(kConfig));
  Error err = startTunnel();
  ASSERT_TRUE(err);
  EXPECT_TRUE(err.text().starts_with("erro ao criar script: ")) << err.text();
  EXPECT_TRUE(windows.elevations().empty());
  EXPECT_TRUE(logLines().empty());

  windows.installServiceNow("orvane", {}, State::kRunning);
  EXPECT_TRUE(teardownTunnel("10.1.2.3"));
  ASSERT_EQ(windows.elevations().size(), 1u);
  EXPECT_EQ(windows.elevations()[0].exe, wgExe());  // no cmd.exe: "%" is nothing special here
  EXPECT_EQ(windows.countCommands("netsh"), 0);     // no address command on this path
  bool logged = false;
  for (const std::string& line : logLines()) {
    logged = logged || (line.starts_with("teardown: erro ao criar script (") &&
                        line.ends_with("); usando fallback simples"));
  }
  EXPECT_TRUE(logged);
  EXPECT_EQ(logLines().back(), "Túnel removido — sem resíduo.");
}

TEST_F(TunnelInstall, NotADottedQuadNeverReachesTheCommand) {
  ASSERT_FALSE(applyWgConfig(kConfig));
  industrialIP = "10.0.0.1 & net user intruso /add";
  industrialPrefix = 24;
  ASSERT_FALSE(startTunnel());
  EXPECT_EQ(windows.elevations()[0].parameters, tunnelParameters("", 0));
  EXPECT_EQ(windows.countCommands("net "), 0);
}

// WireGuard lies in "Orvane (TI) & Co ^1 @x !y!": unquoted, or read by other rules, cmd
// would split the line at "&" or ")", eat the "^" or, with delayed expansion, the "!y!".
TEST_F(TunnelInstall, WireguardPathWithCmdsSpecialCharactersRunsTheRightProgram) {
  windows.user.delayedExpansion = true;
  windows.user.environment["y"] = "\\intruso";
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
  EXPECT_TRUE(stopTunnel());
  EXPECT_TRUE(windows.elevations().empty());
  windows.installServiceNow("orvane", {}, State::kRunning);
  EXPECT_TRUE(stopTunnel());
  ASSERT_EQ(windows.elevations().size(), 1u);
  EXPECT_EQ(windows.elevations()[0].exe, wgExe());
  EXPECT_EQ(windows.elevations()[0].parameters, "/uninstalltunnelservice orvane");
  EXPECT_EQ(windows.serviceState("orvane"), State::kAbsent);
  windows.installServiceNow("orvane", {}, State::kRunning);
  windows.faults.refuseElevation = true;
  EXPECT_FALSE(stopTunnel());  // the refusal is ignored, and told
  EXPECT_EQ(windows.serviceState("orvane"), State::kRunning);
}

// The configuration holds the private key: it goes once its tunnel is confirmed gone, and
// stays while a tunnel that could not be removed still reads it.
TEST_F(TunnelInstall, StopTunnelDeletesTheConfigurationOnceNoTunnelIsLeft) {
  connect("", 0);
  clock.advance(windows.startDelay);
  windows.faults.refuseElevation = true;
  EXPECT_FALSE(stopTunnel());
  EXPECT_TRUE(fileExists(wgConfigPath()));
  windows.faults.refuseElevation = false;
  EXPECT_TRUE(stopTunnel());
  EXPECT_FALSE(fileExists(wgConfigPath()));
  ASSERT_FALSE(applyWgConfig(kConfig));  // written, never installed
  EXPECT_TRUE(stopTunnel());
  EXPECT_FALSE(fileExists(wgConfigPath()));
}

TEST_F(TunnelInstall, ALeftoverConfigurationIsDeletedAndLoggedOnce) {
  EXPECT_FALSE(deleteLeftoverWgConfig());
  EXPECT_TRUE(logLines().empty());
  ASSERT_FALSE(applyWgConfig(kConfig));
  EXPECT_TRUE(deleteLeftoverWgConfig());
  EXPECT_FALSE(fileExists(wgConfigPath()));
  EXPECT_FALSE(deleteLeftoverWgConfig());
  EXPECT_EQ(logLines(), std::vector<std::string>{
                            "AVISO: configuração do túnel sem túnel instalado; apagando (" +
                            wgConfigPath() + ")"});
}

TEST_F(TunnelInstall, TeardownRemovesAddressAndServiceAndStopsAt1060) {
  connect("192.168.10.250", 24);
  clock.advance(10s);
  const auto before = slept();
  EXPECT_TRUE(teardownTunnel("192.168.10.250"));
  EXPECT_EQ(windows.scriptProblems(), std::vector<std::string>{});
  ASSERT_EQ(windows.elevations().size(), 2u);
  EXPECT_EQ(windows.elevations()[1].exe, cmdExe());
  EXPECT_EQ(windows.elevations()[1].parameters, teardownParameters("192.168.10.250"));
  EXPECT_EQ(windows.countCommands("netsh interface ipv4 delete address name=orvane "
                                  "address=192.168.10.250 store=active"),
            1);
  EXPECT_EQ(windows.serviceState("orvane"), State::kAbsent);
  EXPECT_EQ(slept() - before, 1s);  // one round of the loop
  EXPECT_TRUE(logHas("Túnel removido — sem resíduo."));
  expectNothingLeft();
}

TEST_F(TunnelInstall, TeardownWithNothingInstalledAndNoAddressShowsNoPrompt) {
  EXPECT_TRUE(teardownTunnel(""));
  EXPECT_TRUE(teardownTunnel("não é um IP"));
  EXPECT_TRUE(teardownTunnel("10.0.0.1 & del /q C:\\*"));
  EXPECT_TRUE(windows.elevations().empty());
  EXPECT_EQ(windows.serviceQueries(), 3);
  EXPECT_EQ(windows.hiddenRuns(), 0);
  expectNothingLeft();
}

TEST_F(TunnelInstall, TeardownWithAnAddressRunsTheCommandEvenWithoutService) {
  EXPECT_TRUE(teardownTunnel("10.1.2.3"));
  ASSERT_EQ(windows.elevations().size(), 1u);
  EXPECT_EQ(
      windows.countCommands("netsh interface ipv4 delete address name=orvane address=10.1.2.3"), 1);
  EXPECT_EQ(windows.scriptProblems(), std::vector<std::string>{});
  expectNothingLeft();
}

TEST_F(TunnelInstall, TeardownOfAnInvalidAddressHasNoDeleteLine) {
  windows.installServiceNow("orvane", {}, State::kRunning);
  EXPECT_TRUE(teardownTunnel("10.1.2"));
  EXPECT_EQ(windows.elevations()[0].parameters, teardownParameters(""));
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
  EXPECT_EQ(windows.serviceQueries(), 1 + 6);
  EXPECT_EQ(slept(), 3s);
  expectNothingLeft();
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

// --- what the PC, its language and the user's other programs do to the elevated steps ------

// Folder names with every character cmd treats specially, and letters outside its code page:
// the install folder (read by cmd) and the temporary folder (no longer read at all, "%" too).
TEST_F(TunnelInstall, EveryFolderNameAUserMayHave) {
  for (const std::string folder :
       {"Ana (TI) & Cia ^1 @x", "P&D", "jo^ao", "Orvane Conexão", "a!b!c", "x;y,z=w'v`u"}) {
    SCOPED_TRACE(folder);
    const std::string tempDir = root.file("Users/" + folder + " 100%/Temp");
    ASSERT_FALSE(createDirectories(tempDir));
    setenv("TMPDIR", tempDir.c_str(), 1);
    AppPaths paths = appPaths();
    paths.installDir = root.file("Apps/" + folder);
    setAppPaths(paths);
    windows.wireguardPath = wgExe();
    connect("192.168.10.250", 24);
    EXPECT_EQ(windows.interfaceAddresses("orvane"),
              (std::vector<std::string>{"10.8.0.5", "192.168.10.250"}));
    clock.advance(10s);
    EXPECT_TRUE(teardownTunnel("192.168.10.250"));
    EXPECT_EQ(windows.serviceState("orvane"), State::kAbsent);
    EXPECT_TRUE(std::filesystem::is_empty(tempDir));
  }
  EXPECT_EQ(windows.scriptProblems(), std::vector<std::string>{});
}

// A Portuguese Windows prints "4  EM EXECUÇÃO": the wait ends at the first poll that shows
// state 4, as it does in English, instead of polling twenty times.
TEST_F(TunnelInstall, RunningStateIsRecognisedInEveryLanguage) {
  for (SimulatedWindows::Language language :
       {SimulatedWindows::Language::kPortuguese, SimulatedWindows::Language::kEnglish}) {
    SimulatedWindows w;
    ScopedSeam<ProcessRunner> seam(replaceProcessRunner, w);
    ScopedSeam<ServiceManager> services(replaceServiceManager, w);
    w.wireguardPath = wgExe();
    w.language = language;
    w.startDelay = 5s;
    const auto before = slept();
    connect("192.168.10.250", 24);
    EXPECT_EQ(w.countCommands("sc query WireGuardTunnel$orvane"), 6);
    EXPECT_EQ(slept() - before, 7s);
    EXPECT_EQ(w.interfaceAddresses("orvane"),
              (std::vector<std::string>{"10.8.0.5", "192.168.10.250"}));
    EXPECT_EQ(w.scriptProblems(), std::vector<std::string>{});
  }
}

// A stopped service may show 4 as its exit code; that is not the running state.
TEST_F(TunnelInstall, ExitCodeFourIsNotTheRunningState) {
  windows.faults.scOutput =
      "\r\nSERVICE_NAME: WireGuardTunnel$orvane \r\n        TYPE               : 10  "
      "WIN32_OWN_PROCESS  \r\n        STATE              : 1  STOPPED \r\n"
      "        WIN32_EXIT_CODE    : 4  (0x4)\r\n        SERVICE_EXIT_CODE  : 4  (0x4)\r\n";
  connect("192.168.10.250", 24);
  EXPECT_EQ(windows.countCommands("sc query"), 20);
}

// Between their writing and their reading by the elevated cmd.exe, a program of the user
// adds a line of its own to every file in the temporary folder: none is read.
TEST_F(TunnelInstall, NothingAProgramOfTheUserWritesIsReadElevated) {
  root.write("intruso.exe", "MZ");
  windows.faults.tamperWithFilesIn = temp();
  windows.faults.tamperLine = "\"" + root.file("intruso.exe") + "\" elevado";
  connect("192.168.10.250", 24);
  clock.advance(10s);
  EXPECT_TRUE(teardownTunnel("192.168.10.250"));
  EXPECT_EQ(windows.countCommands("intruso.exe"), 0);
  EXPECT_EQ(windows.serviceState("orvane"), State::kAbsent);
}

// Settings any program of the user may change, which an elevated cmd.exe reads unless told
// otherwise: none of them changes what runs.
TEST_F(TunnelInstall, WhatTheUsersSettingsHoldChangesNothingElevated) {
  root.write("intruso.exe", "MZ");
  const std::string intruder = "\"" + root.file("intruso.exe") + "\" elevado";
  struct Case {
    const char* what;
    std::function<void(SimulatedWindows::UserSettings&)> set;
  };
  const std::vector<Case> cases{
      {"AutoRun", [&](auto& u) { u.autoRun = intruder; }},
      {"programas na pasta atual",
       [](auto& u) {
         u.plantedPrograms = {"cmd.exe",   "timeout.exe", "sc.exe",  "find.exe",
                              "netsh.exe", "timeout.bat", "find.cmd"};
       }},
      {"App Paths para cmd.exe", [](auto& u) { u.cmdInAppPaths = true; }},
      {"extensões desligadas", [](auto& u) { u.extensionsOff = true; }},
      {"expansão atrasada",
       [](auto& u) {
         u.delayedExpansion = true;
         u.environment["y"] = "outro";  // the install folder holds "!y!"
       }},
      {"variáveis com os nomes das marcas",
       [](auto& u) {
         for (const char* flag : {"up", "polled", "added", "tried", "gone"})
           u.environment[flag] = "1";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SimulatedWindows w;
    ScopedSeam<ProcessRunner> seam(replaceProcessRunner, w);
    ScopedSeam<ServiceManager> services(replaceServiceManager, w);
    w.wireguardPath = wgExe();
    c.set(w.user);
    connect("192.168.10.250", 24);
    EXPECT_EQ(w.interfaceAddresses("orvane"),
              (std::vector<std::string>{"10.8.0.5", "192.168.10.250"}));
    clock.advance(10s);
    EXPECT_TRUE(teardownTunnel("192.168.10.250"));
    EXPECT_EQ(w.serviceState("orvane"), State::kAbsent);
    for (const std::string& command : w.commands()) {
      EXPECT_FALSE(command.starts_with("PLANTADO") || command.starts_with("intruso")) << command;
    }
    EXPECT_EQ(w.scriptProblems(), std::vector<std::string>{});
  }
}

// --- the configuration folder on a PC with several users (the Linux variant) -------------

class ConfigFolder : public TunnelInstall {
 protected:
  ConfigFolder() { ::chmod(root.path().c_str(), 0755); }  // other users pass through it

  static UserRun connectAs(uid_t uid, const std::string& conf) {
    return runAsUser(uid, [&](std::string& text) {
      Error err = applyWgConfig(conf);
      text = err.text();
      return err ? 1 : 0;
    });
  }
  std::string folderOf(uid_t uid) const { return joinPath({wgConfigDir(), std::to_string(uid)}); }
  static mode_t modeOf(const std::string& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 07777;
  }
  static constexpr uid_t kAna = 40001, kBeto = 40002, kCarla = 40003;
};

TEST_F(ConfigFolder, UsersConnectInTurnAndNoneReadsOrReplacesAnothers) {
  if (!runningAsRoot()) GTEST_SKIP() << "only root can act as other users";
  ASSERT_FALSE(applyWgConfig(kConfig));  // an administrator first: the shared folder is root's
  EXPECT_EQ(connectAs(kAna, "PrivateKey = ana\n").code, 0);
  EXPECT_EQ(connectAs(kBeto, "PrivateKey = beto\n").code, 0);
  EXPECT_EQ(readFile(joinPath({folderOf(kAna), "orvane.conf"})).value, "PrivateKey = ana\n");
  EXPECT_EQ(readFile(joinPath({folderOf(kBeto), "orvane.conf"})).value, "PrivateKey = beto\n");
  EXPECT_EQ(connectAs(kAna, "PrivateKey = ana 2\n").code, 0);  // again, in turn

  const std::string anasFile = joinPath({folderOf(kAna), "orvane.conf"});
  UserRun beto = runAsUser(kBeto, [&](std::string& text) {
    int failures = 0;
    failures += ::open(anasFile.c_str(), O_RDONLY) < 0;  // read it
    failures += ::unlink(anasFile.c_str()) != 0;         // remove it
    failures += ::rename(folderOf(kAna).c_str(), (folderOf(kAna) + "x").c_str()) != 0;
    failures += ::opendir(wgConfigDir().c_str()) == nullptr;          // list the users
    Error err = writeOwnerOnlyFile(anasFile, "PrivateKey = beto\n");  // replace it
    failures += static_cast<bool>(err);
    // The status query of Beto reads his own file, never Ana's.
    text = readFile(wgConfigPath()).value;
    return failures;
  });
  EXPECT_EQ(beto.code, 5);
  EXPECT_EQ(beto.text, "PrivateKey = beto\n");
  EXPECT_EQ(readFile(anasFile).value, "PrivateKey = ana 2\n");
}

TEST_F(ConfigFolder, FolderAnotherUserMadeFirstIsRefused) {
  if (!runningAsRoot()) GTEST_SKIP() << "only root can act as other users";
  ASSERT_FALSE(applyWgConfig(kConfig));
  // Carla makes Ana's folder before Ana ever connects, open to herself.
  UserRun carla =
      runAsUser(kCarla, [&](std::string&) { return ::mkdir(folderOf(kAna).c_str(), 0777); });
  ASSERT_EQ(carla.code, 0);
  UserRun ana = connectAs(kAna, "PrivateKey = ana\n");
  EXPECT_EQ(ana.code, 1);
  EXPECT_EQ(ana.text, "erro ao criar diretório WireGuard: a pasta " + folderOf(kAna) +
                          " pertence a outro usuário");
  EXPECT_FALSE(fileExists(joinPath({folderOf(kAna), "orvane.conf"})));
}

TEST_F(ConfigFolder, SharedFolderOthersCanEmptyIsRefusedToThemAndRepairedByItsOwner) {
  if (!runningAsRoot()) GTEST_SKIP() << "only root can act as other users";
  ASSERT_FALSE(applyWgConfig(kConfig));
  ASSERT_EQ(::chmod(wgConfigDir().c_str(), 0777), 0);  // no sticky bit: anyone may remove
  UserRun ana = connectAs(kAna, "PrivateKey = ana\n");
  EXPECT_EQ(ana.code, 1);
  EXPECT_EQ(ana.text, "erro ao criar diretório WireGuard: outros usuários podem alterar a pasta " +
                          wgConfigDir());
  ASSERT_FALSE(applyWgConfig(kConfig));  // its owner repairs it
  EXPECT_TRUE(logHas("AVISO: permissões da pasta " + wgConfigDir() + " corrigidas"));
  EXPECT_EQ(modeOf(wgConfigDir()), 01733u);
  EXPECT_EQ(connectAs(kAna, "PrivateKey = ana\n").code, 0);
}

TEST_F(ConfigFolder, FoldersOwnedByOthersOrLinksAreRefusedWithALogLine) {
  ASSERT_FALSE(applyWgConfig(kConfig));
  ASSERT_FALSE(createDirectories(root.file("elsewhere")));
  struct Case {
    const char* what;
    std::function<void()> spoil;
    std::string error;
  };
  const std::vector<Case> cases{
      {"a pasta do usuário é um link",
       [&] {
         std::filesystem::remove_all(wgUserConfigDir());
         std::filesystem::create_directory_symlink(root.file("elsewhere"), wgUserConfigDir());
       },
       "a pasta " + wgUserConfigDir() + " é um link"},
      {"a pasta compartilhada é um link",
       [&] {
         std::filesystem::rename(wgConfigDir(), root.file("moved"));
         std::filesystem::create_directory_symlink(root.file("moved"), wgConfigDir());
       },
       "a pasta " + wgConfigDir() + " é um link"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.spoil();
    Error err = applyWgConfig(kConfig);
    EXPECT_EQ(err.text(), "erro ao criar diretório WireGuard: " + c.error);
    EXPECT_TRUE(logHas("ERRO pasta de configuração do WireGuard: " + c.error));
  }
  if (!runningAsRoot()) return;  // the rest needs another owner
  std::filesystem::remove(wgConfigDir());
  std::filesystem::rename(root.file("moved"), wgConfigDir());
  std::filesystem::remove(wgUserConfigDir());
  ASSERT_FALSE(applyWgConfig(kConfig));
  for (const std::string& folder : {wgUserConfigDir(), wgConfigDir()}) {
    ASSERT_EQ(::chown(folder.c_str(), kCarla, kCarla), 0);
    Error err = applyWgConfig(kConfig);
    const std::string why = "a pasta " + folder + " pertence a outro usuário";
    EXPECT_EQ(err.text(), "erro ao criar diretório WireGuard: " + why);
    EXPECT_TRUE(logHas("ERRO pasta de configuração do WireGuard: " + why));
    ASSERT_EQ(::chown(folder.c_str(), 0, 0), 0);
  }
}

TEST_F(ConfigFolder, OwnFolderOthersCouldOpenIsRepairedAndLogged) {
  ASSERT_FALSE(applyWgConfig(kConfig));
  ASSERT_EQ(::chmod(wgUserConfigDir().c_str(), 0755), 0);
  ASSERT_FALSE(applyWgConfig(kConfig));
  EXPECT_EQ(modeOf(wgUserConfigDir()), 0700u);
  EXPECT_TRUE(logHas("AVISO: permissões da pasta " + wgUserConfigDir() + " corrigidas"));
  ASSERT_FALSE(applyWgConfig(kConfig));  // nothing more to repair: one line only
  const std::vector<std::string> lines = logLines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       "AVISO: permissões da pasta " + wgUserConfigDir() + " corrigidas"),
            1);
}

}  // namespace
}  // namespace orvane
