/*
 * Starts the built product as a real process, with LOCALAPPDATA pointed at a temporary folder, at
 * a file, or at nothing. The tests check that a second copy ends at once, that the crash report is
 * emptied at start, and that each copy quits with code 0 when its tray window is asked to close.
 */
#include <gtest/gtest.h>

#include "platform/files.h"
#include "tests/support/temp_dir.h"
#include "tests/win/process_harness.h"

namespace orvane {
namespace {

constexpr DWORD kWait = 60000;

// Ends a running copy through its tray window, as a close request from outside would.
std::optional<DWORD> quitRunningCopy(const StartedProgram& app) {
  // With no tray window to ask, the copy is killed with code 99 and nullopt is returned, so the
  // caller's expectation of 0 fails.
  HWND tray = findTrayWindow(app.id);
  if (tray == nullptr) {
    TerminateProcess(app.process.get(), 99);
    return std::nullopt;
  }
  PostMessageW(tray, WM_CLOSE, 0, 0);
  return waitForExit(app, kWait);
}

TEST(Startup, SecondCopyEndsAtOnceWithoutATrace) {
  TempDir first, second;
  ASSERT_FALSE(createDirectories(first.file("OrvaneConnect")));
  first.write("OrvaneConnect\\crash.log", "relatório antigo");

  auto app = startProgram("Orvane Connect.exe", {}, {{"LOCALAPPDATA", first.path()}});
  ASSERT_EQ(WaitForInputIdle(app.process.get(), kWait), 0u) << "the first copy did not start";
  EXPECT_EQ(first.read("OrvaneConnect\\crash.log"), "") << "crash report not emptied at start";

  auto copy = startProgram("Orvane Connect.exe", {}, {{"LOCALAPPDATA", second.path()}});
  EXPECT_EQ(waitForExit(copy, kWait), std::optional<DWORD>(0));
  EXPECT_FALSE(fileExists(second.file("OrvaneConnect")));

  EXPECT_EQ(quitRunningCopy(app), std::optional<DWORD>(0));
}

TEST(Startup, RunsWithoutADataDirectory) {
  TempDir dir;
  dir.write("arquivo", "a file where the data directory's parent should be");
  // LOCALAPPDATA names a file, so the data directory cannot be made under it.
  auto app = startProgram("Orvane Connect.exe", {}, {{"LOCALAPPDATA", dir.file("arquivo")}});
  ASSERT_EQ(WaitForInputIdle(app.process.get(), kWait), 0u);
  EXPECT_EQ(quitRunningCopy(app), std::optional<DWORD>(0));
}

TEST(Startup, WithoutLocalAppDataTheDataDirectoryIsRelative) {
  TempDir cwd;
  // An empty value removes the variable, and the working directory is then where the relative data
  // directory must appear.
  auto app = startProgram("Orvane Connect.exe", {}, {{"LOCALAPPDATA", ""}}, cwd.path());
  ASSERT_EQ(WaitForInputIdle(app.process.get(), kWait), 0u);
  EXPECT_TRUE(fileExists(cwd.file("OrvaneConnect\\crash.log")));
  EXPECT_EQ(quitRunningCopy(app), std::optional<DWORD>(0));
}

}  // namespace
}  // namespace orvane
