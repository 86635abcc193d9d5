// The simulated Windows itself: it must fail where the real cmd.exe fails, or the tunnel
// tests above would prove nothing.
#include <gtest/gtest.h>

#include "tests/tunnel/tunnel_fixture.h"
#include "tunnel/tunnel_scripts.h"

namespace orvane {
namespace {

class SimulatedCmd : public TunnelFixture {
 protected:
  void runScript(const std::string& script) {
    root.write("Temp Dir/t.bat", script);
    ASSERT_FALSE(windows.shellExecElevated("cmd.exe", {"/c", root.file("Temp Dir/t.bat")}, true));
  }
};

TEST_F(SimulatedCmd, UnescapedPercentOrUnquotedAmpersandRunsTheWrongProgram) {
  const std::string wg = windows.wireguardPath;  // ".../Orvane & Co 100%/wireguard.exe"
  runScript("@echo off\r\n\"" + wg + "\" /uninstalltunnelservice orvane\r\n");
  runScript("@echo off\r\n" + wg + " /uninstalltunnelservice orvane\r\n");
  EXPECT_EQ(windows.countCommands("wireguard.exe"), 0);
  runScript("@echo off\r\n\"" + batchQuotedPath(wg).substr(1) +
            " /uninstalltunnelservice orvane\r\n");
  EXPECT_EQ(windows.countCommands("wireguard.exe /uninstalltunnelservice orvane"), 1);
}

TEST_F(SimulatedCmd, ReportsWhatRealCmdWouldStumbleOn) {
  runScript("@echo off\ngoto fim\n:fim\n");
  runScript("@echo off\r\ngoto nowhere\r\n");
  runScript("if %undefined% geq 20 goto x\r\n");
  runScript("@echo off\r\nipconfig /all\r\n");
  const auto problems = windows.scriptProblems();
  ASSERT_EQ(problems.size(), 5u) << ::testing::PrintToString(problems);
  EXPECT_EQ(problems[0], "última linha sem CR LF");
  EXPECT_TRUE(problems[1].starts_with("linha sem CR LF: @echo off\n"));
  EXPECT_EQ(problems[2], "rótulo não encontrado: nowhere");
  EXPECT_EQ(problems[3], "if sem comparação válida");
  EXPECT_EQ(problems[4], "comando desconhecido: ipconfig");
}

TEST_F(SimulatedCmd, ScriptPathWithABlankRunsOnlyWhenQuoted) {
  root.write("Temp Dir/t.bat", "@echo off\r\ntimeout /t 1 /nobreak >nul\r\n");
  // The shell gets the parameters as one text; unquoted, cmd looks for ".../Temp".
  ASSERT_FALSE(windows.shellExecElevated("cmd.exe", {"/c", root.file("Temp Dir/t.bat")}, true));
  EXPECT_EQ(windows.countCommands("timeout"), 1);
  auto split = windows.shellExecElevated("cmd.exe", {"/c", root.file("Temp"), "Dir/t.bat"}, true);
  EXPECT_FALSE(split);  // cmd started; the script did not
  EXPECT_EQ(windows.countCommands("timeout"), 1);
}

TEST_F(SimulatedCmd, ElevationFaults) {
  EXPECT_TRUE(windows.shellExecElevated("C:\\nada\\programa.exe", {}, true).is(errShellExecute()));
  windows.faults.refuseElevation = true;
  EXPECT_TRUE(windows.shellExecElevated("cmd.exe", {"/c", "x.bat"}, true).is(errShellExecute()));
  ASSERT_EQ(windows.elevations().size(), 2u);
  EXPECT_FALSE(windows.elevations()[0].refused);
  EXPECT_TRUE(windows.elevations()[1].refused);
  EXPECT_TRUE(windows.commands().empty());
}

TEST_F(SimulatedCmd, PortugueseServiceQueryIsInTheConsoleCodePage) {
  windows.language = SimulatedWindows::Language::kPortuguese;
  windows.installServiceNow("orvane", {}, SimulatedWindows::ServiceState::kRunning);
  ProcessOutput out = windows.runHidden(scExe(), {"query", "WireGuardTunnel$orvane"});
  EXPECT_FALSE(out.err);
  EXPECT_NE(out.output.find(": 4  EM EXECU"), std::string::npos) << out.output;
  EXPECT_EQ(out.output.find("RUNNING"), std::string::npos);
  windows.installServiceNow("orvane", {}, SimulatedWindows::ServiceState::kAbsent);
  out = windows.runHidden(scExe(), {"query", "WireGuardTunnel$orvane"});
  EXPECT_EQ(out.err.text(), "exit status 1060");
  EXPECT_NE(out.output.find("FALHA 1060"), std::string::npos);
}

}  // namespace
}  // namespace orvane
