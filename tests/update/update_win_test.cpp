// The end of an update under Wine: the program (orvane_update_probe.exe, the real entry and
// tray) checks a signed installer, starts the wait-then-install elevated in Wine's own
// cmd.exe and quits; the command looks for the program's image until it is gone, and only
// then runs the installer with its silent switches. tasklist.exe is our double here, which
// reads the real process list (Wine's own tasklist prints nothing).
#include <gtest/gtest.h>
#include <windows.h>

#include <sstream>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/win/handle.h"
#include "tests/support/temp_dir.h"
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

TEST(UpdateWin, TheProgramQuitsAndTheInstallerRunsOnceItHasGone) {
  TempDir dir;
  for (const char* folder : {"local", "temp", "data", "Sys32", "state"}) {
    ASSERT_FALSE(createDirectories(dir.file(folder)));
  }
  const std::string system = platformProcessRunner().systemDirectory();
  ASSERT_TRUE(CopyFileW(wide(system + "\\cmd.exe").c_str(),
                        wide(dir.file("Sys32\\cmd.exe")).c_str(), FALSE));
  for (const char* tool : {"tasklist.exe", "find.exe", "timeout.exe"}) {
    ASSERT_TRUE(CopyFileW(wide(programDirectory() + "\\orvane_tool_double.exe").c_str(),
                          wide(dir.file("Sys32\\" + std::string(tool))).c_str(), FALSE));
  }
  dir.write("state\\processes", "");  // tasklist answers from the real process list
  const std::string installer =
      environmentVariable("ORVANE_TEST_INSTALLERS").value_or("") + "\\maker.exe";

  auto probe = startProgram("orvane_update_probe.exe", {},
                            {{"LOCALAPPDATA", dir.file("local")},
                             {"TMP", dir.file("temp")},
                             {"TEMP", dir.file("temp")},
                             {"ProgramData", dir.file("data")},
                             {"ORVANE_DOUBLE_DIR", dir.file("state")},
                             {"ORVANE_PROBE_INSTALLER", installer},
                             {"ORVANE_PROBE_SYSTEM", dir.file("Sys32")},
                             {"ORVANE_PROBE_RECORD", dir.file("record.txt")}},
                            dir.path());
  std::optional<DWORD> code = waitForExit(probe, 60000);
  if (!code) TerminateProcess(probe.process.get(), 99);
  ASSERT_EQ(code, std::optional<DWORD>(0));
  FILETIME created{}, exited{}, kernel{}, user{};
  ASSERT_TRUE(GetProcessTimes(probe.process.get(), &created, &exited, &kernel, &user));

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

  // The command runs on without the program: it ends with the installer (real processes,
  // so the wait is real, up to 60 seconds).
  const std::string runs = dir.file("data\\OrvaneTest\\installer-runs.txt");
  for (int i = 0; i < 600 && !fileExists(runs); ++i) Sleep(100);
  ASSERT_TRUE(fileExists(runs));
  EXPECT_EQ(readFile(runs).value, "/VERYSILENT /SUPPRESSMSGBOXES /NORESTART\n");
  WIN32_FILE_ATTRIBUTE_DATA ran{};
  ASSERT_TRUE(GetFileAttributesExW(wide(runs).c_str(), GetFileExInfoStandard, &ran));
  EXPECT_GE(ticks(ran.ftLastWriteTime), ticks(exited));
  // Each look found the program until it had gone; the installer came after "gone".
  const std::vector<std::string> answers = lines(dir.read("state\\processes"));
  ASSERT_FALSE(answers.empty());
  EXPECT_EQ(answers.back(), "gone");
  for (size_t i = 0; i + 1 < answers.size(); ++i) EXPECT_EQ(answers[i], "running") << i;
  EXPECT_EQ(fileSize(dir.file("temp\\OrvaneConnect-Setup.exe")), fileSize(installer));
}

}  // namespace
}  // namespace orvane
