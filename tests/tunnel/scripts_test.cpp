// The elevated scripts byte for byte, and the address helpers that feed them.
#include <gtest/gtest.h>

#include "tunnel/tunnel_scripts.h"

namespace orvane {
namespace {

const std::string kWg = "C:\\Program Files\\Orvane Connect\\wireguard.exe";
const std::string kConf = "C:\\ProgramData\\WireGuard\\orvane.conf";

// With an empty industrial address the script only reinstalls the tunnel: the uninstall's errors
// are discarded, a two second pause follows, then the config is installed. The prefix argument
// leaves no trace in this output.
TEST(TunnelScript, WithoutIndustrialAddressHasFourLines) {
  EXPECT_EQ(buildTunnelScript(kWg, kConf, "", 24),
            "@echo off\r\n"
            "\"C:\\Program Files\\Orvane Connect\\wireguard.exe\" /uninstalltunnelservice orvane "
            "2>nul\r\n"
            "timeout /t 2 /nobreak >nul\r\n"
            "\"C:\\Program Files\\Orvane Connect\\wireguard.exe\" /installtunnelservice "
            "\"C:\\ProgramData\\WireGuard\\orvane.conf\"\r\n");
}

// With an address, the script first polls the service up to 20 times, one second apart, for
// "RUNNING". It moves on even if that never appears. It then retries adding the address up to 12
// times until netsh returns errorlevel 0. Prefix 20 shows up only as mask 255.255.240.0.
TEST(TunnelScript, WithIndustrialAddressWaitsAndRetries) {
  EXPECT_EQ(buildTunnelScript(kWg, kConf, "192.168.10.250", 20),
            "@echo off\r\n"
            "\"C:\\Program Files\\Orvane Connect\\wireguard.exe\" /uninstalltunnelservice orvane "
            "2>nul\r\n"
            "timeout /t 2 /nobreak >nul\r\n"
            "\"C:\\Program Files\\Orvane Connect\\wireguard.exe\" /installtunnelservice "
            "\"C:\\ProgramData\\WireGuard\\orvane.conf\"\r\n"
            "set st=0\r\n"
            ":svcwait\r\n"
            "sc query WireGuardTunnel$orvane | find \"RUNNING\" >nul && goto svcup\r\n"
            "set /a st+=1\r\n"
            "if %st% geq 20 goto svcup\r\n"
            "timeout /t 1 /nobreak >nul\r\n"
            "goto svcwait\r\n"
            ":svcup\r\n"
            "set tries=0\r\n"
            ":indloop\r\n"
            "netsh interface ipv4 add address name=\"orvane\" address=192.168.10.250 "
            "mask=255.255.240.0 skipassource=true store=active >nul 2>&1\r\n"
            "if %errorlevel%==0 goto inddone\r\n"
            "set /a tries+=1\r\n"
            "if %tries% geq 12 goto inddone\r\n"
            "timeout /t 1 /nobreak >nul\r\n"
            "goto indloop\r\n"
            ":inddone\r\n");
}

TEST(TeardownScript, WithAndWithoutAddress) {
  // Shared tail of both teardown scripts. It repeats the uninstall once a second until the sc
  // query output contains "1060", or until 8 attempts have passed.
  const std::string loop =
      "set n=0\r\n"
      ":tdloop\r\n"
      "\"C:\\Program Files\\Orvane Connect\\wireguard.exe\" /uninstalltunnelservice orvane "
      ">nul 2>&1\r\n"
      "timeout /t 1 /nobreak >nul\r\n"
      "sc query WireGuardTunnel$orvane | find \"1060\" >nul && goto tddone\r\n"
      "set /a n+=1\r\n"
      "if %n% geq 8 goto tddone\r\n"
      "goto tdloop\r\n"
      ":tddone\r\n";
  // When an address is given, its removal comes before the uninstall loop, with all netsh output
  // discarded.
  EXPECT_EQ(buildTeardownScript(kWg, "10.20.30.40"),
            "@echo off\r\n"
            "netsh interface ipv4 delete address name=\"orvane\" address=10.20.30.40 "
            "store=active >nul 2>&1\r\n" +
                loop);
  // With no address, the header is followed directly by the loop.
  EXPECT_EQ(buildTeardownScript(kWg, ""), "@echo off\r\n" + loop);
}

// Whatever the settings or the backend held, only a dotted quad is written into a script.
TEST(Scripts, AnythingButADottedQuadNeverReachesAScript) {
  // Command separators, an embedded line break, a percent variable, quotes, an out-of-range octet
  // and an IPv6 address must all give exactly the script built for an empty address. The value is
  // dropped, not escaped.
  for (std::string hostile : {"10.0.0.1 & calc.exe", "10.0.0.1\r\nnet user x /add",
                              "10.0.0.1%PATH%", "\"10.0.0.1\"", "10.0.0.256", "fe80::1"}) {
    EXPECT_EQ(buildTeardownScript(kWg, hostile), buildTeardownScript(kWg, "")) << hostile;
    EXPECT_EQ(buildTunnelScript(kWg, kConf, hostile, 24), buildTunnelScript(kWg, kConf, "", 24))
        << hostile;
  }
}

// A path with percent signs and an ampersand: every percent sign must be doubled so cmd does not
// expand %TEMP%. The ampersand stays literal inside the quotes.
TEST(Scripts, PercentSignsInPathsAreDoubledForCmd) {
  const std::string script =
      buildTeardownScript("C:\\Apps\\100% & mais\\%TEMP%\\wireguard.exe", "");
  EXPECT_NE(script.find("\"C:\\Apps\\100%% & mais\\%%TEMP%%\\wireguard.exe\" "
                        "/uninstalltunnelservice orvane >nul 2>&1\r\n"),
            std::string::npos)
      << script;
  // Spaces need no escaping, only the surrounding double quotes.
  EXPECT_EQ(batchQuotedPath("C:\\a b\\x.exe"), "\"C:\\a b\\x.exe\"");
}

TEST(Scripts, DottedQuadForm) {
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
    // The text is quoted in the failure message so that leading or trailing whitespace is visible.
    EXPECT_EQ(isDottedQuad(c.text), c.dotted) << "\"" << c.text << "\"";
  }
}

TEST(Scripts, MaskFromPrefix) {
  struct Case {
    int prefix;
    const char* mask;
  };
  // Prefixes outside 1 to 32, including 0, fall back to the /24 mask. Worked example for 20:
  // sixteen one-bits fill the first two octets and the remaining four make the third octet 240,
  // giving 255.255.240.0.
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
