// The desktop's programs for real under Wine: the clipboard, browser and Notepad hand-overs
// reach a recorder of ours that stands in for clip.exe, rundll32.exe and notepad.exe (in
// the System32 folder of a SystemRoot made for the test), and a program started for the
// user holds no handle of ours.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "base/json.h"
#include "core/desktop.h"
#include "core/paths.h"
#include "platform/desktop.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/win/handle.h"
#include "tests/support/temp_dir.h"
#include "tests/win/process_harness.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;

// Longer than any of these programs takes on a loaded machine.
constexpr std::chrono::milliseconds kNoLimit = 120s;

std::string toolDouble() { return programDirectory() + "\\orvane_tool_double.exe"; }

// A named event of this test, and its name for the programs that open it.
struct NamedEvent {
  explicit NamedEvent(const std::string& purpose)
      : name("orvane-" + purpose + "-" + std::to_string(GetCurrentProcessId()) + "-" +
             std::to_string(counter++)),
        handle(CreateEventW(nullptr, TRUE, FALSE, wide(name).c_str())) {}
  bool isSet(DWORD milliseconds = 0) const {
    return WaitForSingleObject(handle.get(), milliseconds) == WAIT_OBJECT_0;
  }
  std::string name;
  UniqueHandle handle;
  static inline int counter = 0;
};

class DesktopHandOvers : public ::testing::Test {
 protected:
  DesktopHandOvers() : savedRoot_(environmentVariable("SystemRoot")) {
    EXPECT_FALSE(createDirectories(dir_.file("System32")));
    for (const char* tool : {"clip.exe", "notepad.exe", "rundll32.exe"}) {
      EXPECT_TRUE(CopyFileW(wide(programDirectory() + "\\orvane_recorder.exe").c_str(),
                            wide(toolPath(tool)).c_str(), FALSE));
    }
    SetEnvironmentVariableW(L"SystemRoot", wide(dir_.path()).c_str());
    SetEnvironmentVariableW(L"ORVANE_RECORDER_DONE", wide(done_.name).c_str());
  }
  ~DesktopHandOvers() override {
    SetEnvironmentVariableW(L"SystemRoot", savedRoot_ ? wide(*savedRoot_).c_str() : nullptr);
    SetEnvironmentVariableW(L"ORVANE_RECORDER_DONE", nullptr);
  }

  std::string toolPath(const std::string& tool) const { return dir_.file("System32\\" + tool); }
  // How the stand-in for `tool` was started: "hidden" or "shown", then its arguments.
  std::string startedAs(const std::string& tool) const {
    return readFile(toolPath(tool) + ".args").value;
  }
  std::string input(const std::string& tool) const {
    return readFile(toolPath(tool) + ".input").value;
  }
  // Programs started without waiting: their record is complete once they set the event.
  bool recorded() {
    const bool set = done_.isSet(20000);
    ResetEvent(done_.handle.get());
    return set;
  }

 private:
  TempDir dir_;
  NamedEvent done_{"recorded"};
  std::optional<std::string> savedRoot_;
};

TEST_F(DesktopHandOvers, ClipboardToolGetsTheTextOnItsInputWithItsWindowHidden) {
  const std::string text = "10.20.30.40 — ação \"x\"\r\nsegunda linha\n";
  copyToClipboard(text);  // returns once the tool has ended
  EXPECT_EQ(startedAs("clip.exe"), "hidden\n");
  EXPECT_EQ(input("clip.exe"), text);
}

TEST_F(DesktopHandOvers, NotepadAndTheBrowserStartShownWithTheirArguments) {
  AppPaths paths;
  paths.logPath = "C:\\Users\\Ana Maria\\AppData\\Local\\OrvaneConnect\\orvane-connect.log";
  setAppPaths(paths);
  openLog();
  setAppPaths({});
  ASSERT_TRUE(recorded());
  EXPECT_EQ(startedAs("notepad.exe"), "shown\n" + jsonQuote(paths.logPath) + "\n");

  const std::string url = "https://painel.orvane.com.br/devices?site=Fábrica Norte&x=\"1\"&y=^%";
  openURL(url);
  ASSERT_TRUE(recorded());
  EXPECT_EQ(startedAs("rundll32.exe"),
            "shown\n" + jsonQuote("url.dll,FileProtocolHandler") + "\n" + jsonQuote(url) + "\n");
}

TEST(DesktopLauncherWin, InputLargerThanThePipeReachesTheProgramOrIsDropped) {
  TempDir dir;
  const std::string recorder = dir.file("clip.exe");
  ASSERT_TRUE(CopyFileW(wide(programDirectory() + "\\orvane_recorder.exe").c_str(),
                        wide(recorder).c_str(), FALSE));
  std::string big(3 << 20, 'x');
  big[0] = '\0';
  big[big.size() - 1] = '\xff';
  EXPECT_FALSE(platformDesktopLauncher().runWithInput(recorder, {}, big, kNoLimit));
  EXPECT_EQ(readFile(recorder + ".input").value, big);

  // A program that reads nothing, or none at all: the call still returns.
  EXPECT_EQ(
      platformDesktopLauncher().runWithInput(toolDouble(), {"exit", "7"}, big, kNoLimit).text(),
      "exit status 7");
  EXPECT_TRUE(
      platformDesktopLauncher().runWithInput(dir.file("nao-existe.exe"), {}, big, kNoLimit));
  EXPECT_TRUE(platformDesktopLauncher().start(dir.file("nao-existe.exe"), {"x"}));
}

// A clipboard tool that hangs holds the caller (the tray menu) only until the limit; the
// tool keeps its input and runs on.
TEST(DesktopLauncherWin, AProgramThatDoesNotEndIsWaitedForOnlyUntilTheLimit) {
  TempDir dir;
  const std::string recorder = dir.file("clip.exe");
  ASSERT_TRUE(CopyFileW(wide(programDirectory() + "\\orvane_recorder.exe").c_str(),
                        wide(recorder).c_str(), FALSE));
  NamedEvent release("release");
  SetEnvironmentVariableW(L"ORVANE_RECORDER_HOLD", wide(release.name).c_str());
  auto copied = std::async(std::launch::async, [&] {
    return platformDesktopLauncher().runWithInput(recorder, {}, "10.20.30.40", 300ms);
  });
  const bool returned = copied.wait_for(60s) == std::future_status::ready;
  SetEnvironmentVariableW(L"ORVANE_RECORDER_HOLD", nullptr);
  SetEvent(release.handle.get());  // the held program ends, and a wait that never would
  ASSERT_TRUE(returned) << "the wait for a program that does not end has no limit";
  Error err = copied.get();
  EXPECT_TRUE(err.is(errStillRunning)) << err.text();
  // It had its input all the same (written once it has started, which takes Wine a while).
  for (int waited = 0; waited < 200 && !fileExists(recorder + ".args"); ++waited) Sleep(100);
  EXPECT_EQ(readFile(recorder + ".input").value, "10.20.30.40");
}

// Starts a program that keeps running while an inheritable pipe end of ours exists (as it
// does while a hidden run starts its tool), and tells whether that program holds the pipe.
bool pipeHeldByProgramStarted(
    const std::function<void(const std::vector<std::string>& holdArgs)>& start) {
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  EXPECT_TRUE(CreatePipe(&readEnd, &writeEnd, &inheritable, 0));
  UniqueHandle reader(readEnd), writer(writeEnd);
  NamedEvent go("go"), done("done");
  start({"wait-event", go.name, done.name});
  writer.reset();
  // With every write end closed the pipe is broken; one held by the program keeps it open.
  DWORD available = 0;
  const bool held = PeekNamedPipe(reader.get(), nullptr, 0, nullptr, &available, nullptr) != FALSE;
  EXPECT_FALSE(done.isSet()) << "the program should still be running";
  SetEvent(go.handle.get());
  EXPECT_TRUE(done.isSet(20000)) << "the program never ran";
  return held;
}

TEST(DesktopLauncherWin, AStartedProgramHoldsNoPipeOfOurs) {
  EXPECT_FALSE(pipeHeldByProgramStarted([](const std::vector<std::string>& args) {
    EXPECT_FALSE(platformDesktopLauncher().start(toolDouble(), args));
  }));
  // The same program started with our inheritable handles does hold it, as a browser or
  // Notepad would for hours.
  EXPECT_TRUE(pipeHeldByProgramStarted([](const std::vector<std::string>& args) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    std::wstring commandLine =
        wide(quoteWindowsArgument(toolDouble()) + " " + joinWindowsArguments(args));
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                               nullptr, &startup, &info));
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
  }));
}

// Programs started for the user while hidden runs start their tools: no hidden run may wait
// for one of them. The started programs run until the end of the test.
TEST(DesktopLauncherWin, HiddenRunsEndWhileProgramsStartedMeanwhileKeepRunning) {
  TempDir dir;
  const std::string holder = dir.file("notepad.exe");
  ASSERT_TRUE(CopyFileW(wide(programDirectory() + "\\orvane_recorder.exe").c_str(),
                        wide(holder).c_str(), FALSE));
  NamedEvent release("release");
  SetEnvironmentVariableW(L"ORVANE_RECORDER_HOLD", wide(release.name).c_str());
  auto startPrograms = std::async(std::launch::async, [&] {
    for (int i = 0; i < 10; ++i) EXPECT_FALSE(platformDesktopLauncher().start(holder, {}));
  });
  auto hiddenRuns = std::async(std::launch::async, [] {
    int ended = 0;
    for (int i = 0; i < 10; ++i) {
      if (!platformProcessRunner().runHidden(toolDouble(), {"exit", "0"}).err) ++ended;
    }
    return ended;
  });
  startPrograms.wait();
  SetEnvironmentVariableW(L"ORVANE_RECORDER_HOLD", nullptr);
  EXPECT_EQ(hiddenRuns.wait_for(60s), std::future_status::ready)
      << "a hidden run waits for a program that the launcher started";
  SetEvent(release.handle.get());  // lets the started programs end, and any run they held
  EXPECT_EQ(hiddenRuns.get(), 10);
}

}  // namespace
}  // namespace orvane
