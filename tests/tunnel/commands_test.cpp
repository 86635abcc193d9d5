// The elevated commands character for character, and the address helpers that feed them.
#include <gtest/gtest.h>

#include "tunnel/tunnel_commands.h"

namespace orvane {
namespace {

const std::string kWg = "C:\\Program Files\\Orvane Connect\\wireguard.exe";
const std::string kConf = "C:\\ProgramData\\WireGuard\\S-1-5-21-1-2-3-1001\\orvane.conf";
const std::string kSys = "\"C:\\Windows\\System32\\";  // the native runner's system folder
const std::string kQuotedWg = "\"" + kWg + "\"";
const std::string kPause1 = kSys + "timeout.exe\" /t 1 /nobreak >nul";

std::string parametersOf(const Result<ElevatedCmd>& cmd) {
  EXPECT_FALSE(cmd.err) << cmd.err.text();
  EXPECT_EQ(cmd.value.exe, "C:\\Windows\\System32\\cmd.exe");
  return cmd.value.parameters;
}

const std::string kInstall = kQuotedWg + " /uninstalltunnelservice orvane 2>nul & " + kSys +
                             "timeout.exe\" /t 2 /nobreak >nul & " + kQuotedWg +
                             " /installtunnelservice \"" + kConf + "\"";

TEST(TunnelCommand, WithoutIndustrialAddressRunsTheThreeStepsOfTheInstall) {
  EXPECT_EQ(parametersOf(buildTunnelCommand(kWg, kConf, "", 24)),
            "/d /e:on /v:off /s /c \"" + kInstall + "\"");
}

TEST(TunnelCommand, WithIndustrialAddressWaitsForStateFourThenRetriesTheAddress) {
  const std::string addRound =
      "(if not defined added ((if defined tried " + kPause1 + ") & set \"tried=1\" & " + kSys +
      "netsh.exe\" interface ipv4 add address name=\"orvane\" address=192.168.10.250 "
      "mask=255.255.240.0 skipassource=true store=active >nul 2>&1 & "
      "if errorlevel 0 if not errorlevel 1 set \"added=1\"))";
  std::string addRounds;
  for (int i = 0; i < 12; ++i) addRounds += (i > 0 ? " & " : "") + addRound;
  EXPECT_EQ(parametersOf(buildTunnelCommand(kWg, kConf, "192.168.10.250", 20)),
            "/d /e:on /v:off /s /c \"" + kInstall +
                " & set \"up=\" & set \"polled=\" & "
                "(for /l %i in (1,1,20) do (if not defined up ((if defined polled " +
                kPause1 + ") & set \"polled=1\" & " + kSys +
                "sc.exe\" query WireGuardTunnel$orvane | " + kSys + "find.exe\" \": 4  \" | " +
                kSys +
                "find.exe\" /v \"(0x\" >nul & if errorlevel 0 if not errorlevel 1 set "
                "\"up=1\"))) & set \"added=\" & set \"tried=\" & " +
                addRounds + "\"");
}

TEST(TeardownCommand, WithAndWithoutAddress) {
  const std::string loop =
      "set \"gone=\" & (for /l %i in (1,1,8) do (if not defined gone (" + kQuotedWg +
      " /uninstalltunnelservice orvane >nul 2>&1 & " + kPause1 + " & " + kSys +
      "sc.exe\" query WireGuardTunnel$orvane | " + kSys +
      "find.exe\" \"1060\" >nul & if errorlevel 0 if not errorlevel 1 set \"gone=1\")))";
  EXPECT_EQ(parametersOf(buildTeardownCommand(kWg, "10.20.30.40")),
            "/d /e:on /v:off /s /c \"" + kSys +
                "netsh.exe\" interface ipv4 delete address name=\"orvane\" address=10.20.30.40 "
                "store=active >nul 2>&1 & " +
                loop + "\"");
  EXPECT_EQ(parametersOf(buildTeardownCommand(kWg, "")), "/d /e:on /v:off /s /c \"" + loop + "\"");
}

// Whatever the settings or the backend held, only a dotted quad is written into a command.
TEST(Commands, AnythingButADottedQuadNeverReachesACommand) {
  for (std::string hostile : {"10.0.0.1 & calc.exe", "10.0.0.1\r\nnet user x /add",
                              "10.0.0.1%PATH%", "\"10.0.0.1\"", "10.0.0.256", "fe80::1"}) {
    EXPECT_EQ(parametersOf(buildTeardownCommand(kWg, hostile)),
              parametersOf(buildTeardownCommand(kWg, "")))
        << hostile;
    EXPECT_EQ(parametersOf(buildTunnelCommand(kWg, kConf, hostile, 24)),
              parametersOf(buildTunnelCommand(kWg, kConf, "", 24)))
        << hostile;
  }
}

// A "%" cannot be kept from cmd's expansion on a command line; without a short form (Linux
// keeps none) the command is refused before any prompt.
TEST(Commands, PathsThatCannotReachCmdAsTheyAreAreRefused) {
  for (const std::string& wg :
       {std::string("C:\\Apps 100%\\wireguard.exe"), std::string("C:\\%TEMP%\\wireguard.exe"),
        std::string("C:\\dir\\"), std::string("C:\\a\"b\\wireguard.exe"),
        std::string("C:\\a\nb\\wireguard.exe"), std::string()}) {
    Result<ElevatedCmd> tunnel = buildTunnelCommand(wg, kConf, "", 24);
    EXPECT_TRUE(tunnel.err) << wg;
    EXPECT_TRUE(buildTeardownCommand(wg, "").err) << wg;
  }
  EXPECT_TRUE(buildTunnelCommand(kWg, "C:\\Conf 50%\\orvane.conf", "", 24).err);
  // The longest path Windows' own programs take still fits in cmd's line.
  const std::string deep = "C:\\" + std::string(245, 'x') + "\\wireguard.exe";
  Result<ElevatedCmd> longest = buildTunnelCommand(deep, deep + ".conf", "192.168.10.250", 24);
  ASSERT_FALSE(longest.err) << longest.err.text();
  EXPECT_LE(longest.value.commandLine().size(), kCmdLineLimit);
  Result<ElevatedCmd> tooLong =
      buildTunnelCommand(std::string(4000, 'x'), std::string(4000, 'y'), "", 24);
  EXPECT_EQ(tooLong.err.text().find("comando elevado longo demais"), 0u) << tooLong.err.text();
}

TEST(Commands, DottedQuadForm) {
  struct Case {
    const char* text;
    bool dotted;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"0.0.0.0", true},
           {"255.255.255.255", true},
           {"192.168.1.10", true},
           {"010.001.000.1", true},
           {"", false},
           {"1.2.3", false},
           {"1.2.3.4.5", false},
           {"1.2.3.256", false},
           {"1.2.3.0256", false},
           {"1..3.4", false},
           {".1.2.3", false},
           {"1.2.3.4.", false},
           {" 1.2.3.4", false},
           {"1.2.3.4 ", false},
           {"1.2.3.-4", false},
           {"1.2.3.4/24", false},
           {"a.b.c.d", false},
           {"1.2.3.4\n", false},
       }) {
    EXPECT_EQ(isDottedQuad(c.text), c.dotted) << "\"" << c.text << "\"";
  }
}

TEST(Commands, MaskFromPrefix) {
  struct Case {
    int prefix;
    const char* mask;
  };
  for (const Case& c : std::initializer_list<Case>{{0, "255.255.255.0"},
                                                   {33, "255.255.255.0"},
                                                   {-8, "255.255.255.0"},
                                                   {1, "128.0.0.0"},
                                                   {8, "255.0.0.0"},
                                                   {20, "255.255.240.0"},
                                                   {24, "255.255.255.0"},
                                                   {25, "255.255.255.128"},
                                                   {31, "255.255.255.254"},
                                                   {32, "255.255.255.255"}}) {
    EXPECT_EQ(maskFromPrefix(c.prefix), c.mask) << c.prefix;
  }
}

}  // namespace
}  // namespace orvane
