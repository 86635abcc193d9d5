// The update's wait-then-install as the elevated cmd.exe runs it on the simulated Windows:
// the script's steps in their order, read by cmd's own rules, and the installer run only from
// the elevated command's own copy whose hash is the checked file's.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/sha256.h"
#include "tests/tunnel/tunnel_fixture.h"
#include "update/update_install.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;

// The copy's folder as the elevated command leaves it: inheritance from Program Files removed,
// SYSTEM and the Administrators alone, also for what is made inside.
const SimulatedWindows::AccessList kAdministratorsOnly{
    false, {"*S-1-5-18:(OI)(CI)F", "*S-1-5-32-544:(OI)(CI)F"}};

class UpdateCommand : public TunnelFixture {
 protected:
  UpdateCommand() {
    createDirectories(root.file("Users/João (TI) & Cia/Temp"));
    root.write(kSetup, "MZ o instalador");
  }
  void runUpdate(const std::string& sha256 = sha256Hex("MZ o instalador")) {
    Result<ElevatedCmd> cmd =
        buildUpdateCommand("Orvane Connect.exe", root.file(kSetup), sha256, copyFolder());
    ASSERT_FALSE(cmd.err) << cmd.err.text();
    ASSERT_FALSE(runElevatedCmd(cmd.value, false));
    EXPECT_EQ(windows.scriptProblems(), std::vector<std::string>{});
  }
  std::string copyFolder() const { return root.file("Program Files/Orvane Connect/update"); }
  std::string copyPath() const { return copyFolder() + "/OrvaneConnect-Setup.exe"; }
  std::vector<std::string> started() const {
    std::vector<std::string> paths;
    for (const auto& program : windows.startedPrograms()) paths.push_back(program.path);
    return paths;
  }
  const std::string kSetup = "Users/João (TI) & Cia/Temp/OrvaneConnect-Setup.exe";
  const std::string kInstaller = "OrvaneConnect-Setup.exe /VERYSILENT /SUPPRESSMSGBOXES /NORESTART";
};

TEST_F(UpdateCommand, InstallsItsOwnCopyAtOnceWhenTheApplicationHasEnded) {
  runUpdate();
  ASSERT_EQ(windows.elevations().size(), 1u);
  EXPECT_FALSE(windows.elevations()[0].wait);
  EXPECT_EQ(windows.countCommands("tasklist /fi imagename eq Orvane Connect.exe"), 1);
  EXPECT_EQ(windows.countCommands("certutil -hashfile " + copyPath() + " SHA256"), 1);
  EXPECT_EQ(windows.commands().back(), kInstaller);
  EXPECT_EQ(started(), std::vector<std::string>{copyPath()});
  EXPECT_EQ(slept(), 0s);
  // Copied only once its folder was SYSTEM's and the Administrators' alone: what the elevated
  // copy reads from the user's temporary folder never lies where other users may read it.
  ASSERT_EQ(windows.copies().size(), 1u);
  EXPECT_EQ(windows.copies()[0].to, copyPath());
  EXPECT_EQ(windows.copies()[0].folderList, kAdministratorsOnly);
  // The copy and its folder are gone; the checked file stays where it was.
  EXPECT_FALSE(std::filesystem::exists(copyFolder()));
  EXPECT_TRUE(std::filesystem::exists(root.file("Program Files/Orvane Connect")));
  EXPECT_EQ(root.read(kSetup), "MZ o instalador");
}

TEST_F(UpdateCommand, InstallsAfterThirtyChecksWhenTheApplicationNeverEnds) {
  windows.runningImages = {"Orvane Connect.exe"};
  runUpdate();
  EXPECT_EQ(windows.countCommands("tasklist"), 30);
  EXPECT_EQ(slept(), 29s);
  EXPECT_EQ(windows.commands().back(), kInstaller);
}

// A program of the user replaces or appends to the installer after its check, during the
// prompt and the wait: only a copy with the checked hash runs, and the copy goes either way.
TEST_F(UpdateCommand, AnInstallerChangedAfterItsCheckNeverRuns) {
  windows.faults.tamperWithFilesIn = root.file("Users/João (TI) & Cia/Temp");
  windows.faults.tamperLine = "outro programa";
  runUpdate();
  EXPECT_EQ(windows.countCommands("certutil -hashfile " + copyPath() + " SHA256"), 1);
  EXPECT_EQ(windows.countCommands("OrvaneConnect-Setup.exe"), 0);
  EXPECT_TRUE(started().empty());
  EXPECT_FALSE(std::filesystem::exists(copyFolder()));
}

TEST_F(UpdateCommand, AnotherHashThanTheCopysNeverRuns) {
  runUpdate(sha256Hex("MZ outro instalador"));
  EXPECT_EQ(windows.countCommands("certutil"), 1);
  EXPECT_TRUE(started().empty());
  EXPECT_FALSE(std::filesystem::exists(copyFolder()));
}

// A copy left by an earlier run with the same name is replaced before the check, never run
// as it stands; its folder, left with the rights it inherits, is given its own list first.
TEST_F(UpdateCommand, ACopyLeftFromBeforeIsReplaced) {
  createDirectories(copyFolder());
  ASSERT_FALSE(replaceFileContent(copyPath(), "MZ um instalador antigo"));
  runUpdate();
  ASSERT_EQ(windows.startedPrograms().size(), 1u);
  EXPECT_EQ(windows.startedPrograms()[0].sha256, sha256Hex("MZ o instalador"));
  ASSERT_EQ(windows.copies().size(), 1u);
  EXPECT_EQ(windows.copies()[0].folderList, kAdministratorsOnly);
}

// When the folder cannot be given its own access list, nothing is copied into it and nothing
// runs: not even a copy of the very installer left there from before.
struct UnlockedFolder {
  const char* name;
  bool icaclsFails;
  bool copyLeftFromBefore;
  bool folderCannotBeMade;  // a file stands where its parent should be
};

void PrintTo(const UnlockedFolder& c, std::ostream* out) { *out << c.name; }

class UpdateCommandUnlocked : public UpdateCommand,
                              public ::testing::WithParamInterface<UnlockedFolder> {};

TEST_P(UpdateCommandUnlocked, NothingIsCopiedAndNothingRuns) {
  const UnlockedFolder& c = GetParam();
  windows.faults.icaclsFails = c.icaclsFails;
  if (c.copyLeftFromBefore) {
    createDirectories(copyFolder());
    ASSERT_FALSE(replaceFileContent(copyPath(), "MZ o instalador"));
  }
  if (c.folderCannotBeMade) {
    createDirectories(root.file("Program Files"));
    root.write("Program Files/Orvane Connect", "");
  }
  runUpdate();
  EXPECT_EQ(windows.countCommands("icacls " + copyFolder() + " "), 1);
  EXPECT_TRUE(windows.copies().empty());
  EXPECT_TRUE(started().empty());
  EXPECT_EQ(windows.countCommands("OrvaneConnect-Setup.exe"), 0);
  EXPECT_FALSE(std::filesystem::exists(copyPath()));
}

INSTANTIATE_TEST_SUITE_P(
    Falhas, UpdateCommandUnlocked,
    ::testing::Values(UnlockedFolder{"IcaclsFalha", true, false, false},
                      UnlockedFolder{"IcaclsFalhaComCopiaDeAntes", true, true, false},
                      UnlockedFolder{"PastaNaoPodeSerCriada", false, false, true}),
    [](const ::testing::TestParamInfo<UnlockedFolder>& info) { return info.param.name; });

TEST_F(UpdateCommand, ValuesThatCmdCannotTakeAsTheyAreFailBeforeAnyPrompt) {
  const std::string sha = sha256Hex("MZ o instalador");
  EXPECT_TRUE(buildUpdateCommand("Orvane 100%.exe", root.file(kSetup), sha, copyFolder()).err);
  EXPECT_TRUE(
      buildUpdateCommand("Orvane Connect.exe", root.file("Users/Ana 100%/x.exe"), sha, copyFolder())
          .err);
  // The digest goes into the command as it stands: plain lower-case hex of SHA-256's length.
  for (const std::string& bad : {sha.substr(1), sha + "0", "\"" + sha.substr(2) + "\"",
                                 std::string(64, '%'), std::string(64, 'A')}) {
    EXPECT_TRUE(buildUpdateCommand("Orvane Connect.exe", root.file(kSetup), bad, copyFolder()).err)
        << bad;
  }
  EXPECT_TRUE(windows.elevations().empty());
}

}  // namespace
}  // namespace orvane
