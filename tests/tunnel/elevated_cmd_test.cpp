// The mechanism every elevated step goes through: what may be written into cmd's command
// line, and the update's wait-then-install built with it on the simulated Windows.
#include <gtest/gtest.h>

#include "tests/tunnel/tunnel_fixture.h"
#include "tunnel/elevated_cmd.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;

TEST(CmdValues, QuotedOnlyWhenTheyStayThemselvesInCmd) {
  struct Case {
    std::string value;
    bool ok;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"C:\\Program Files\\Orvane Connect\\wireguard.exe", true},
           {"C:\\Users\\Ana (TI) & Cia ^1 @x !y!\\AppData\\Local\\Temp\\x.exe", true},
           {"C:\\Users\\João\\Orvane Conexão\\日本\\x.exe", true},
           {"imagename eq Orvane Connect.exe", true},
           {"C:\\Users\\Ana 100%\\x.exe", false},  // "%...%" is the environment's, even quoted
           {"%", false},
           {"C:\\a\"b", false},
           {"C:\\dir\\", false},  // the program would read \" as a quote of its own
           {"a\tb", false},
           {"a\r\nb", false},
           {"", false},
       }) {
    Result<std::string> quoted = cmdQuoted(c.value);
    EXPECT_EQ(quoted.ok(), c.ok) << c.value;
    if (c.ok) {
      EXPECT_EQ(quoted.value, "\"" + c.value + "\"");
    }
  }
}

TEST(CmdValues, CommandHoldsAtMostOnePercentAndFitsCmdsLine) {
  const std::string loop = cmdLoop(3, "done", "set \"done=1\"");
  EXPECT_FALSE(elevatedCmd({loop}).err);
  // Two loops: the text between their "%i" would be a variable name the user may define.
  EXPECT_TRUE(elevatedCmd({loop, loop}).err);
  EXPECT_FALSE(elevatedCmd({cmdLoopWrittenOut(3, "done", "set \"done=1\""), loop}).err);
  EXPECT_FALSE(elevatedCmd({std::string(8000, 'x')}).err);
  EXPECT_TRUE(elevatedCmd({std::string(8191, 'x')}).err);
}

// The update's script, as this mechanism serves it: wait up to 30 times, a second apart,
// while the application's image runs, then start the installer with its silent switches.
Result<ElevatedCmd> updateCommand(const std::string& exeName, const std::string& setupPath) {
  Result<std::string> image = cmdQuoted(exeName);
  Result<std::string> filter = cmdQuoted("imagename eq " + exeName);
  Result<std::string> setup = cmdQuotedPath(setupPath);
  for (const Error& err : {image.err, filter.err, setup.err}) {
    if (err) return {{}, err};
  }
  return elevatedCmd({
      cmdClearFlags({"gone", "waited"}),
      cmdLoop(30, "gone",
              cmdPauseAfterFirst("waited") + " & " + cmdSystemTool("tasklist.exe") + " /fi " +
                  filter.value + " | " + cmdSystemTool("find.exe") + " /i " + image.value +
                  " >nul & " + cmdFlagIfFailed("gone")),
      setup.value + " /VERYSILENT /SUPPRESSMSGBOXES /NORESTART",
  });
}

class UpdateCommand : public TunnelFixture {
 protected:
  UpdateCommand() {
    createDirectories(root.file("Users/João (TI) & Cia/Temp"));
    root.write(kSetup, "MZ");
  }
  void runUpdate() {
    Result<ElevatedCmd> cmd = updateCommand("Orvane Connect.exe", root.file(kSetup));
    ASSERT_FALSE(cmd.err) << cmd.err.text();
    ASSERT_FALSE(runElevatedCmd(cmd.value, false));
    EXPECT_EQ(windows.scriptProblems(), std::vector<std::string>{});
  }
  const std::string kSetup = "Users/João (TI) & Cia/Temp/OrvaneConnect-Setup.exe";
  const std::string kInstaller = "OrvaneConnect-Setup.exe /VERYSILENT /SUPPRESSMSGBOXES /NORESTART";
};

TEST_F(UpdateCommand, InstallsAtOnceWhenTheApplicationHasEnded) {
  runUpdate();
  ASSERT_EQ(windows.elevations().size(), 1u);
  EXPECT_FALSE(windows.elevations()[0].wait);
  EXPECT_EQ(windows.countCommands("tasklist /fi imagename eq Orvane Connect.exe"), 1);
  EXPECT_EQ(windows.countCommands(kInstaller), 1);
  EXPECT_EQ(slept(), 0s);
}

TEST_F(UpdateCommand, InstallsAfterThirtyChecksWhenTheApplicationNeverEnds) {
  windows.runningImages = {"Orvane Connect.exe"};
  runUpdate();
  EXPECT_EQ(windows.countCommands("tasklist"), 30);
  EXPECT_EQ(slept(), 29s);
  EXPECT_EQ(windows.commands().back(), kInstaller);
}

TEST_F(UpdateCommand, NamesThatCmdCannotTakeAsTheyAreFailBeforeAnyPrompt) {
  EXPECT_TRUE(updateCommand("Orvane 100%.exe", root.file(kSetup)).err);
  EXPECT_TRUE(updateCommand("Orvane Connect.exe", root.file("Users/Ana 100%/x.exe")).err);
  EXPECT_TRUE(windows.elevations().empty());
}

}  // namespace
}  // namespace orvane
