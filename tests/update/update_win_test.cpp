// The end of an update under Wine: the program (orvane_update_probe.exe, the real entry and
// tray) checks a signed installer, starts the wait-then-install elevated in Wine's own
// cmd.exe and quits; the command looks for the program's image until it is gone, then copies
// the installer into the program's folder, once that folder has its own access list, and runs
// the copy with its silent switches only when its hash is the checked file's. tasklist.exe is
// our double here, which reads the real process list (Wine's own tasklist prints nothing), and
// so are certutil.exe and icacls.exe (Wine's are stubs).
#include <gtest/gtest.h>
#include <windows.h>
// windows.h first: aclapi.h needs its types.
#include <aclapi.h>

#include <sstream>

#include "platform/files.h"
#include "platform/owner_only_files.h"
#include "platform/process.h"
#include "platform/win/folder_facts_win.h"
#include "platform/win/handle.h"
#include "tests/support/temp_dir.h"
#include "tests/update/test_authorities_win.h"
#include "tests/win/process_harness.h"

namespace orvane {
namespace {

std::uint64_t ticks(const FILETIME& time) {
  return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}
constexpr std::uint64_t kTicksPerSecond = 10'000'000;

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Whether anyone but the user, SYSTEM and the Administrators may open the file, by its
// access list as the system keeps it.
bool othersMayOpen(const std::string& path) {
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(wide(path).c_str(), SE_FILE_OBJECT,
                            OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr,
                            &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
    ADD_FAILURE() << "no access list for " << path;
    return true;
  }
  const FolderFacts facts = folderFactsFromSecurity(owner, dacl, wide(currentUserFolderName()));
  LocalFree(descriptor);
  return facts.othersCanOpen || facts.othersCanChange;
}

// The folder of the elevated command's copy comes from the machine's own settings, never from
// the environment, which any program of the user may set.
TEST(UpdateWinFolders, TheProgramFilesFolderIsTheSystemsNotTheEnvironments) {
  const wchar_t* const names[] = {L"ProgramFiles", L"ProgramW6432"};
  std::vector<std::optional<std::string>> saved;
  for (const wchar_t* name : names) {
    saved.push_back(environmentVariable(narrow(name)));
    SetEnvironmentVariableW(name, L"C:\\Users\\Public\\Falso");
  }
  Result<std::string> folder = platformProgramFilesDirectory();
  for (std::size_t i = 0; i < saved.size(); ++i) {
    SetEnvironmentVariableW(names[i], saved[i] ? wide(*saved[i]).c_str() : nullptr);
  }
  ASSERT_TRUE(folder.ok()) << folder.err.text();
  EXPECT_EQ(folder.value, "C:\\Program Files");
}

class UpdateWin : public ::testing::Test {
 protected:
  UpdateWin() {
    trustTestAuthorities();
    for (const char* folder : {"local", "temp", "data", "Sys32", "state", "Programs"}) {
      createDirectories(dir.file(folder));
    }
    const std::string system = platformProcessRunner().systemDirectory();
    CopyFileW(wide(system + "\\cmd.exe").c_str(), wide(dir.file("Sys32\\cmd.exe")).c_str(), FALSE);
    for (const char* tool :
         {"tasklist.exe", "find.exe", "timeout.exe", "certutil.exe", "icacls.exe"}) {
      CopyFileW(wide(programDirectory() + "\\orvane_tool_double.exe").c_str(),
                wide(dir.file("Sys32\\" + std::string(tool))).c_str(), FALSE);
    }
    dir.write("state\\processes", "");  // tasklist answers from the real process list
  }

  // Runs the probe until it quits; false when it failed or hung.
  bool runProbe(const std::string& replaceWith = "") {
    auto probe = startProgram("orvane_update_probe.exe", {},
                              {{"LOCALAPPDATA", dir.file("local")},
                               {"TMP", dir.file("temp")},
                               {"TEMP", dir.file("temp")},
                               {"ProgramData", dir.file("data")},
                               {"ORVANE_DOUBLE_DIR", dir.file("state")},
                               {"ORVANE_PROBE_INSTALLER", installer},
                               {"ORVANE_PROBE_SYSTEM", dir.file("Sys32")},
                               {"ORVANE_PROBE_PROGRAM_FILES", dir.file("Programs")},
                               {"ORVANE_PROBE_REPLACE_WITH", replaceWith},
                               {"ORVANE_PROBE_RECORD", dir.file("record.txt")}},
                              dir.path());
    std::optional<DWORD> code = waitForExit(probe, 60000);
    if (!code) TerminateProcess(probe.process.get(), 99);
    EXPECT_EQ(code, std::optional<DWORD>(0));
    FILETIME created{}, kernel{}, user{};
    GetProcessTimes(probe.process.get(), &created, &exited, &kernel, &user);
    return code == std::optional<DWORD>(0);
  }
  // The elevated command runs on without the program (real processes, so the wait is real,
  // up to 60 seconds): it has ended once it removed the folder of its copy, after its hash.
  bool waitForTheCommand() {
    for (int i = 0; i < 600; ++i) {
      if (readFile(dir.file("state\\runs.txt")).value.find("certutil") != std::string::npos &&
          !fileExists(copyFolder())) {
        return true;
      }
      Sleep(100);
    }
    return false;
  }
  std::string copyFolder() const { return dir.file("Programs\\Orvane Connect\\update"); }
  std::string installerRuns() const { return dir.file("data\\OrvaneTest\\installer-runs.txt"); }

  TempDir dir;
  std::string installer = testInstaller("maker.exe");
  FILETIME exited{};
};

TEST_F(UpdateWin, TheProgramQuitsAndTheCheckedCopyRunsOnceItHasGone) {
  ASSERT_TRUE(runProbe());

  // The elevated start succeeded, and the program then quit by itself. Its half-second
  // pause is checked on the fake clock natively; the bound here only tells a program that
  // quit from one that hung until the command gave up on it, with room for a loaded machine.
  const std::string record = dir.read("record.txt");
  ASSERT_FALSE(record.empty() || record.starts_with("falha")) << record;
  const std::uint64_t started = std::stoull(record);
  EXPECT_LT(ticks(exited) - started, 10 * kTicksPerSecond) << "quit after the elevated start";
  const std::string log = dir.read("local\\OrvaneConnect\\orvane-connect.log");
  EXPECT_NE(log.find("Atualizando para v2.3.0..."), std::string::npos) << log;
  EXPECT_NE(log.find("Instalador v2.3.0 disparado — fechando para atualizar."), std::string::npos)
      << log;

  // The command ends with the installer, run from its copy in the program's folder.
  ASSERT_TRUE(waitForTheCommand());
  ASSERT_TRUE(fileExists(installerRuns()));
  EXPECT_EQ(readFile(installerRuns()).value, "/VERYSILENT /SUPPRESSMSGBOXES /NORESTART\n");
  WIN32_FILE_ATTRIBUTE_DATA ran{};
  ASSERT_TRUE(GetFileAttributesExW(wide(installerRuns()).c_str(), GetFileExInfoStandard, &ran));
  EXPECT_GE(ticks(ran.ftLastWriteTime), ticks(exited));
  const std::string runs = dir.read("state\\runs.txt");
  EXPECT_NE(runs.find("icacls " + copyFolder() + " /inheritance:r /grant:r *S-1-5-18:(OI)(CI)F " +
                      "*S-1-5-32-544:(OI)(CI)F\ncertutil -hashfile " + copyFolder() +
                      "\\OrvaneConnect-Setup.exe SHA256"),
            std::string::npos)
      << runs;
  // Each look found the program until it had gone; the installer came after "gone".
  const std::vector<std::string> answers = lines(dir.read("state\\processes"));
  ASSERT_FALSE(answers.empty());
  EXPECT_EQ(answers.back(), "gone");
  for (size_t i = 0; i + 1 < answers.size(); ++i) EXPECT_EQ(answers[i], "running") << i;
  // The download stays for the command, readable by its owner (and the admins) only.
  const std::string setup = dir.file("temp\\OrvaneConnect-Setup.exe");
  EXPECT_EQ(fileSize(setup), fileSize(installer));
  EXPECT_FALSE(othersMayOpen(setup));
}

// A program of the user puts another publisher's installer in place of the checked one as
// the elevation prompt opens: the elevated command checks its copy's hash and runs nothing.
TEST_F(UpdateWin, AnInstallerReplacedAfterItsCheckNeverRuns) {
  ASSERT_TRUE(runProbe(testInstaller("other.exe")));
  const std::string record = dir.read("record.txt");
  ASSERT_FALSE(record.empty() || record.starts_with("falha")) << record;
  ASSERT_TRUE(waitForTheCommand());
  EXPECT_FALSE(fileExists(installerRuns()));
  EXPECT_EQ(readFile(dir.file("temp\\OrvaneConnect-Setup.exe")).value,
            readFile(testInstaller("other.exe")).value);
}

// The download from an older release of the maker is refused before any prompt, and deleted.
TEST_F(UpdateWin, AnOlderInstallerOfTheMakerIsRefusedAndDeleted) {
  installer = testInstaller("old.exe");
  ASSERT_TRUE(runProbe());
  const std::string record = dir.read("record.txt");
  EXPECT_TRUE(record.starts_with("falha: ")) << record;
  EXPECT_NE(record.find("O download da atualização veio incompleto — tente de novo."),
            std::string::npos)
      << record;
  EXPECT_FALSE(fileExists(dir.file("temp\\OrvaneConnect-Setup.exe")));
  EXPECT_FALSE(fileExists(dir.file("state\\runs.txt")));
}

}  // namespace
}  // namespace orvane
