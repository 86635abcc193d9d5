// The update's wait-then-install as the elevated cmd.exe runs it on the simulated Windows:
// the script's steps in their order, read by cmd's own rules.
#include <gtest/gtest.h>

#include "tests/tunnel/tunnel_fixture.h"
#include "update/update_install.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;

class UpdateCommand : public TunnelFixture {
 protected:
  UpdateCommand() {
    createDirectories(root.file("Users/João (TI) & Cia/Temp"));
    root.write(kSetup, "MZ");
  }
  void runUpdate() {
    Result<ElevatedCmd> cmd = buildUpdateCommand("Orvane Connect.exe", root.file(kSetup));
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
  EXPECT_TRUE(buildUpdateCommand("Orvane 100%.exe", root.file(kSetup)).err);
  EXPECT_TRUE(buildUpdateCommand("Orvane Connect.exe", root.file("Users/Ana 100%/x.exe")).err);
  EXPECT_TRUE(windows.elevations().empty());
}

}  // namespace
}  // namespace orvane
