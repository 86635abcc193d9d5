// The end of the process under Wine: the program's entry with the real tray quits while
// tasks log, change the menu and open and close dialogs (orvane_exit_probe.exe).
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>

#include "platform/win/handle.h"
#include "tests/support/temp_dir.h"
#include "tests/win/process_harness.h"

namespace orvane {
namespace {

std::set<std::string> filesUnder(const std::string& dir) {
  std::set<std::string> names;
  const std::filesystem::path root(wide(dir));
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) {
      names.insert(narrow(std::filesystem::relative(entry.path(), root).generic_wstring()));
    }
  }
  return names;
}

TEST(ProcessEnd, QuitWhileTasksRunEndsCleanlyAndWritesOnlyItsOwnFiles) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    TempDir root, cwd;
    for (const char* dir : {"local", "temp"})
      std::filesystem::create_directory(wide(root.file(dir)));

    auto probe = startProgram("orvane_exit_probe.exe", {},
                              {{"LOCALAPPDATA", root.file("local")},
                               {"TMP", root.file("temp")},
                               {"TEMP", root.file("temp")}},
                              cwd.path());
    auto code = waitForExit(probe, 120000);
    if (!code) TerminateProcess(probe.process.get(), 99);
    EXPECT_EQ(code, std::optional<DWORD>(0));

    EXPECT_EQ(
        filesUnder(root.path()),
        (std::set<std::string>{"local/OrvaneConnect/crash.log",
                               "local/OrvaneConnect/orvane-connect.log", "temp/orvane-win.ico"}));
    EXPECT_EQ(filesUnder(cwd.path()), std::set<std::string>{});
    EXPECT_EQ(root.read("local\\OrvaneConnect\\crash.log"), "");

    // The tasks' lines reached the log. Not every line is checked whole here: under Wine
    // two appends to one file at the same moment can overlap (seen with four tasks
    // logging; Windows appends each write whole). The native run checks every line.
    std::istringstream log(root.read("local\\OrvaneConnect\\orvane-connect.log"));
    const std::regex line(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d tarefa \d, linha \d+)");
    int lines = 0;
    for (std::string text; std::getline(log, text);) {
      if (std::regex_match(text, line)) ++lines;
    }
    EXPECT_GT(lines, 0);
  }
}

}  // namespace
}  // namespace orvane
