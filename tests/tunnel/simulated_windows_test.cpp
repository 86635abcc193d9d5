// The simulated Windows itself: its cmd.exe must fail where the real one fails, or the tunnel
// tests would prove nothing. Each rule here was checked against Wine's cmd.exe where Wine
// follows Windows (tests/tunnel/process_win_test.cpp); the rest follows cmd's documentation.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/sha256.h"
#include "platform/owner_only_files.h"
#include "tests/tunnel/tunnel_fixture.h"

namespace orvane {
namespace {

class SimulatedCmdTest : public TunnelFixture {
 protected:
  std::string cmdExe() const { return windows.systemFolder + "\\cmd.exe"; }
  Error cmd(const std::string& parameters) {
    return windows.shellExecElevated(cmdExe(), parameters, true);
  }
  // Writes `bytes` as a batch file in `folder` (under the test's root) and returns its path.
  std::string batch(const std::string& folder, const std::string& bytes) {
    createDirectories(root.file(folder));
    root.write(folder + "/t.bat", bytes);
    return root.file(folder + "/t.bat");
  }
  int timeouts() const { return windows.countCommands("timeout"); }
};

TEST_F(SimulatedCmdTest, SlashCKeepsQuotesOnlyAroundALoneProgramWithABlank) {
  const std::string plain = batch("Temp Dir", "@echo off\r\ntimeout /t 1 /nobreak >nul\r\n");
  const std::string awkward =
      batch("Ana (TI) & Cia ^1 @x", "@echo off\r\ntimeout /t 1 /nobreak >nul\r\n");
  struct Case {
    std::string parameters;
    bool runs;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"/c \"" + plain + "\"", true},              // kept: a program, a blank
           {"/c \"" + awkward + "\"", false},           // "(" inside: both quotes go
           {"/c " + plain, false},                      // split at the blank
           {"/s /c \"" + plain + "\"", false},          // /s: both quotes go
           {"/d /s /c \"\"" + awkward + "\"\"", true},  // /s and quotes of our own
           {"/s /c \"\"" + plain + "\" & \"" + plain + "\"\"", true},
       }) {
    const int before = timeouts();
    ASSERT_FALSE(cmd(c.parameters));
    EXPECT_EQ(timeouts() > before, c.runs) << c.parameters;
  }
}

TEST_F(SimulatedCmdTest, BatchTextIsReadInTheConsolesCodePage) {
  const std::string folder = root.file("Orvane Conexão");
  createDirectories(folder);
  windows.wireguardPath = joinPath({folder, "wireguard.exe"});
  const std::string line =
      "@echo off\r\n\"" + windows.wireguardPath + "\" /uninstalltunnelservice orvane\r\n";
  ASSERT_FALSE(cmd("/d /s /c \"\"" + batch("Temp Dir", line) + "\"\""));  // UTF-8: "Ã£" here
  EXPECT_EQ(windows.countCommands("wireguard.exe"), 0);
  std::optional<std::string> cp850 = encodeCp850(line);
  ASSERT_TRUE(cp850);
  ASSERT_FALSE(cmd("/d /s /c \"\"" + batch("Temp Dir", *cp850) + "\"\""));
  EXPECT_EQ(windows.countCommands("wireguard.exe /uninstalltunnelservice orvane"), 1);
  EXPECT_FALSE(encodeCp850("日本"));
  EXPECT_EQ(decodeCp850("Conex\xc6o"), "Conexão");
}

// Each program reads its own arguments from the text cmd passes on, by the Windows rules.
TEST_F(SimulatedCmdTest, ProgramsReadTheirArgumentsByTheWindowsRules) {
  const std::string wg = "\"" + windows.wireguardPath + "\"";
  ASSERT_FALSE(cmd("/d /s /c \"" + wg + " /uninstall\"tunnel\"service \"orv\"ane\""));
  ASSERT_FALSE(cmd("/d /s /c \"" + wg + " \"/installtunnelservice\" \"C:\\a b\\x.conf\\\" y\""));
  EXPECT_EQ(windows.commands(),
            (std::vector<std::string>{"wireguard.exe /uninstalltunnelservice orvane",
                                      "wireguard.exe /installtunnelservice C:\\a b\\x.conf\" y"}));
}

// On a command line cmd replaces "%name%" by any variable of that name, quoted or not, before
// it reads anything else; an unknown name stays. So the text between two "%" of ours, of a
// loop or of a path, is a name the user may define (in batch files "%%" would be one "%").
TEST_F(SimulatedCmdTest, PercentPairsAreTheEnvironmentsOnTheCommandLine) {
  root.write("intruso.exe", "MZ");
  const std::string loop = "(for /l %i in (1,1,1) do (timeout /t 1 /nobreak >nul))";
  const std::string window = "i in (1,1,1) do (timeout /t 1 /nobreak >nul)) & (for /l ";
  windows.user.environment[window] =
      "%x in (1,1,1) do \"" + root.file("intruso.exe") + "\" elevado) & (for /l %";
  ASSERT_FALSE(cmd("/d /s /c \"" + loop + " & " + loop + "\""));
  EXPECT_EQ(windows.countCommands("intruso.exe elevado"), 1);

  windows.user.environment = {{"nome", "valor"}};
  ASSERT_FALSE(cmd("/d /s /c \"find \"%nome% %nada% 100%\" & " + loop + "\""));
  EXPECT_EQ(windows.commands().back(), "timeout /t 1 /nobreak");
  EXPECT_EQ(windows.countCommands("find valor %nada% 100%"), 1);
  ASSERT_FALSE(cmd("/d /s /c \"\"" +
                   batch("Temp Dir", "find \"%nome% %%nada%% %nada% 100%%\"\r\n") + "\"\""));
  EXPECT_EQ(windows.countCommands("find valor %nada%  100%"), 1);  // a batch file's rules
  EXPECT_EQ(windows.scriptProblems(), std::vector<std::string>{});
}

// "if" and "for" take the rest of the line as their command; parentheses end it.
TEST_F(SimulatedCmdTest, IfAndForTakeTheRestOfTheLine) {
  ASSERT_FALSE(cmd("/d /s /c \"if 1==2 timeout /t 1 & timeout /t 2\""));
  EXPECT_EQ(timeouts(), 0);
  ASSERT_FALSE(cmd("/d /s /c \"(if 1==2 timeout /t 1) & timeout /t 2\""));
  EXPECT_EQ(timeouts(), 1);
  ASSERT_FALSE(cmd("/d /s /c \"for /l %i in (1,1,3) do timeout /t %i & timeout /t 9\""));
  EXPECT_EQ(windows.countCommands("timeout /t 9"), 3);
  ASSERT_FALSE(
      cmd("/d /s /c \"set \"f=\" & (for /l %i in (1,1,5) do (if not defined f "
          "(timeout /t %i & if %i==2 set \"f=1\"))) & timeout /t 7\""));
  EXPECT_EQ(windows.countCommands("timeout /t 1"), 2);
  EXPECT_EQ(windows.countCommands("timeout /t 2"), 3);  // one per line above
  EXPECT_EQ(windows.countCommands("timeout /t 3"), 1);
  EXPECT_EQ(windows.countCommands("timeout /t 7"), 1);
}

// What the user's registry and folders hold, honoured where cmd and the shell honour it.
TEST_F(SimulatedCmdTest, UserSettingsApplyUnlessSwitchedOff) {
  root.write("intruso.exe", "MZ");
  windows.user.autoRun = "\"" + root.file("intruso.exe") + "\" autorun";
  ASSERT_FALSE(cmd("/s /c \"timeout /t 1\""));
  ASSERT_FALSE(cmd("/d /s /c \"timeout /t 1\""));
  EXPECT_EQ(windows.countCommands("intruso.exe autorun"), 1);

  windows.user.plantedPrograms = {"timeout.bat"};
  ASSERT_FALSE(
      cmd("/d /s /c \"timeout /t 1 & \"" + windows.systemFolder + "\\timeout.exe\" /t 1\""));
  EXPECT_EQ(windows.countCommands("PLANTADO timeout.bat"), 1);
  EXPECT_EQ(windows.countCommands("timeout /t 1"), 3);
  windows.user.plantedPrograms.clear();

  windows.user.delayedExpansion = true;
  windows.user.environment = {{"x", "Z"}};
  ASSERT_FALSE(cmd("/d /s /c \"find \"a!x!b\"\""));
  ASSERT_FALSE(cmd("/d /v:off /s /c \"find \"a!x!b\"\""));
  EXPECT_EQ(windows.countCommands("find aZb"), 1);
  EXPECT_EQ(windows.countCommands("find a!x!b"), 1);

  windows.user.extensionsOff = true;
  ASSERT_FALSE(cmd("/d /s /c \"for /l %i in (1,1,2) do timeout /t 5\""));
  EXPECT_EQ(windows.countCommands("timeout /t 5"), 0);
  ASSERT_FALSE(cmd("/d /e:on /s /c \"for /l %i in (1,1,2) do timeout /t 5\""));
  EXPECT_EQ(windows.countCommands("timeout /t 5"), 2);

  windows.user.cmdInAppPaths = true;
  ASSERT_FALSE(windows.shellExecElevated("cmd.exe", "/d /s /c \"timeout /t 6\"", true));
  EXPECT_EQ(windows.countCommands("PLANTADO cmd.exe"), 1);
  EXPECT_EQ(windows.countCommands("timeout /t 6"), 0);
}

TEST_F(SimulatedCmdTest, ReportsWhatRealCmdWouldStumbleOn) {
  const std::string wg = "\"" + windows.wireguardPath + "\"";
  ASSERT_FALSE(cmd("/d /s /c \"\"" + batch("Temp Dir", "@echo off\ngoto fim\n:fim\n") + "\"\""));
  ASSERT_FALSE(cmd("/d /s /c \"\"" + batch("Temp Dir", "@echo off\r\ngoto nowhere\r\n") + "\"\""));
  ASSERT_FALSE(
      cmd("/d /s /c \"\"" + batch("Temp Dir", "if %undefined% geq 20 goto x\r\n") + "\"\""));
  ASSERT_FALSE(cmd("/d /s /c \"ipconfig /all\""));
  ASSERT_FALSE(cmd("/d /s /c \"echo 1060 | find \"1060\"\""));  // echo would run in %ComSpec%
  ASSERT_FALSE(cmd("/d /s /c \"goto fim\""));
  const auto problems = windows.scriptProblems();
  ASSERT_EQ(problems.size(), 7u) << ::testing::PrintToString(problems);
  EXPECT_EQ(problems[0], "última linha sem CR LF");
  EXPECT_TRUE(problems[1].starts_with("linha sem CR LF: @echo off\n"));
  EXPECT_EQ(problems[2], "rótulo não encontrado");
  EXPECT_EQ(problems[3], "if sem comparação válida");
  EXPECT_EQ(problems[4], "comando desconhecido: ipconfig");
  EXPECT_EQ(problems[5], "pipe com comando interno (rodaria em %ComSpec%)");
  EXPECT_EQ(problems[6], "goto fora de um arquivo .bat");
}

// The file commands and certutil as the update's command uses them, and the forms that would
// wait for an answer (copy without /y) or not wait at all (start without /wait) on Windows.
TEST_F(SimulatedCmdTest, FileCommandsCertutilAndStartWait) {
  const std::string folder = root.file("Program Files/App/update");
  const std::string copy = folder + "/setup.exe";
  root.write("setup.exe", "MZ instalador");
  const std::string q = "\"", certutil = q + windows.systemFolder + "\\certutil.exe" + q;
  ASSERT_FALSE(cmd("/d /s /c \"md " + q + folder + q + " & copy /b /y " + q +
                   root.file("setup.exe") + q + " " + q + copy + q + " >nul & " + certutil +
                   " -hashfile " + q + copy + q + " SHA256 & start \"\" /wait " + q + copy + q +
                   " /S & del /f /q " + q + copy + q + " & rd " + q + folder + q + "\""));
  EXPECT_EQ(windows.scriptProblems(), std::vector<std::string>{});
  EXPECT_EQ(windows.commands(),
            (std::vector<std::string>{"certutil -hashfile " + copy + " SHA256", "setup.exe /S"}));
  ASSERT_EQ(windows.startedPrograms().size(), 1u);
  EXPECT_EQ(windows.startedPrograms()[0].sha256, sha256Hex("MZ instalador"));
  EXPECT_FALSE(std::filesystem::exists(folder));
  EXPECT_TRUE(std::filesystem::exists(root.file("Program Files/App")));

  // The digest certutil prints of a file is found in its output; a missing file gives none.
  root.write("x.bin", "abc");
  ASSERT_FALSE(cmd("/d /s /c \"" + certutil + " -hashfile " + q + root.file("x.bin") + q +
                   " SHA256 | \"" + windows.systemFolder + "\\find.exe\" /i \"" + sha256Hex("abc") +
                   "\" >nul & if errorlevel 1 " + q + root.file("setup.exe") + q +
                   " achou-nada\""));
  ASSERT_FALSE(cmd("/d /s /c \"" + certutil + " -hashfile " + q + root.file("nada.bin") + q +
                   " SHA256 | \"" + windows.systemFolder + "\\find.exe\" /i \"" + sha256Hex("") +
                   "\" >nul & if errorlevel 1 " + q + root.file("setup.exe") + q +
                   " sem-arquivo\""));
  EXPECT_EQ(windows.countCommands("setup.exe achou-nada"), 0);
  EXPECT_EQ(windows.countCommands("setup.exe sem-arquivo"), 1);

  ASSERT_FALSE(cmd("/d /s /c \"copy " + q + root.file("setup.exe") + q + " " + q + copy + q +
                   " & start " + q + root.file("setup.exe") + q + "\""));
  const std::vector<std::string> problems = windows.scriptProblems();
  ASSERT_EQ(problems.size(), 2u) << ::testing::PrintToString(problems);
  EXPECT_TRUE(problems[0].starts_with("copy não simulado")) << problems[0];
  EXPECT_TRUE(problems[1].starts_with("start não simulado")) << problems[1];
}

// icacls as the update's command uses it: the list it sets stays with the folder (grants in
// place of the same SID's earlier ones) until md makes the folder again, and a copy is seen
// with its folder's list; a refusal, a missing folder and an account named instead of its SID
// fail, the last one reported as well.
TEST_F(SimulatedCmdTest, IcaclsSetsAFoldersOwnAccessList) {
  const std::string folder = root.file("Program Files/App/update");
  const std::string q = "\"";
  root.write("setup.exe", "MZ instalador");
  auto icacls = [&](const std::string& grants) {
    return cmd("/d /s /c \"" + q + windows.systemFolder + "\\icacls.exe" + q + " " + q + folder +
               q + " /inheritance:r /grant:r " + grants + " >nul 2>&1 & if errorlevel 1 " + q +
               root.file("setup.exe") + q + " falhou\"");
  };
  auto failures = [&] { return windows.countCommands("setup.exe falhou"); };
  using List = SimulatedWindows::AccessList;

  ASSERT_FALSE(cmd("/d /s /c \"md " + q + folder + q + "\""));
  ASSERT_FALSE(icacls("\"*S-1-5-18:(OI)(CI)F\" \"*S-1-5-32-544:(OI)(CI)F\""));
  EXPECT_EQ(failures(), 0);
  EXPECT_EQ(windows.accessList(folder),
            (List{false, {"*S-1-5-18:(OI)(CI)F", "*S-1-5-32-544:(OI)(CI)F"}}));
  ASSERT_FALSE(icacls("\"*S-1-5-18:(OI)(CI)R\""));
  EXPECT_EQ(windows.accessList(folder),
            (List{false, {"*S-1-5-32-544:(OI)(CI)F", "*S-1-5-18:(OI)(CI)R"}}));
  ASSERT_FALSE(cmd("/d /s /c \"copy /b /y " + q + root.file("setup.exe") + q + " " + q + folder +
                   "/a.exe" + q + " >nul & del /f /q " + q + folder + "/a.exe" + q + " & rd " + q +
                   folder + q + " & md " + q + folder + q + " & copy /b /y " + q +
                   root.file("setup.exe") + q + " " + q + folder + "/b.exe" + q + " >nul\""));
  const std::vector<SimulatedWindows::FileCopy> copies = windows.copies();
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_EQ(copies[0].to, folder + "/a.exe");
  EXPECT_EQ(copies[0].folderList,
            (List{false, {"*S-1-5-32-544:(OI)(CI)F", "*S-1-5-18:(OI)(CI)R"}}));
  EXPECT_EQ(copies[1].folderList, std::nullopt);  // the folder made again inherits again
  EXPECT_EQ(windows.accessList(folder), std::nullopt);
  EXPECT_EQ(windows.scriptProblems(), std::vector<std::string>{});

  windows.faults.icaclsFails = true;
  ASSERT_FALSE(icacls("\"*S-1-5-18:(OI)(CI)F\""));
  EXPECT_EQ(failures(), 1);
  EXPECT_EQ(windows.accessList(folder), std::nullopt);
  windows.faults.icaclsFails = false;
  std::filesystem::remove_all(folder);
  ASSERT_FALSE(icacls("\"*S-1-5-18:(OI)(CI)F\""));
  EXPECT_EQ(failures(), 2);
  ASSERT_FALSE(cmd("/d /s /c \"md " + q + folder + q + "\""));
  ASSERT_FALSE(icacls("\"Administrators:(OI)(CI)F\""));
  EXPECT_EQ(failures(), 3);
  EXPECT_EQ(
      windows.scriptProblems(),
      std::vector<std::string>{"icacls: conta pelo nome, não pelo SID: Administrators:(OI)(CI)F"});
}

TEST_F(SimulatedCmdTest, ElevationFaults) {
  EXPECT_TRUE(windows.shellExecElevated("C:\\nada\\programa.exe", "", true).is(errShellExecute()));
  windows.faults.refuseElevation = true;
  EXPECT_TRUE(cmd("/c x.bat").is(errShellExecute()));
  ASSERT_EQ(windows.elevations().size(), 2u);
  EXPECT_FALSE(windows.elevations()[0].refused);
  EXPECT_TRUE(windows.elevations()[1].refused);
  EXPECT_TRUE(windows.commands().empty());
}

TEST_F(SimulatedCmdTest, PortugueseServiceQueryIsInTheConsoleCodePage) {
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
