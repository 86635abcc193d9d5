// The end of the process: the tray quits while tasks still log, change the menu and open
// and close dialogs; the process must end at once and cleanly (no sanitizer report, exit
// code 0, an empty crash report) and write nothing outside its own files.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>

#include "tests/support/temp_dir.h"

extern char** environ;

namespace orvane {
namespace {

std::set<std::string> filesUnder(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) {
      names.insert(std::filesystem::relative(entry.path(), dir).generic_string());
    }
  }
  return names;
}

struct ProbeRun {
  int exitCode = -1;
  std::string errors;  // what it wrote to standard output and error
};

// Runs the probe with its data, temporary and runtime folders under `root`, `cwd` as its
// working directory and `extra` added to its environment.
ProbeRun runProbe(const TempDir& root, const std::string& cwd, const std::string& extra = "") {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    if (entry.rfind("LOCALAPPDATA=", 0) != 0 && entry.rfind("TMPDIR=", 0) != 0 &&
        entry.rfind("XDG_RUNTIME_DIR=", 0) != 0) {
      env.push_back(entry);
    }
  }
  env.push_back("LOCALAPPDATA=" + root.file("local"));
  env.push_back("TMPDIR=" + root.file("temp"));
  env.push_back("XDG_RUNTIME_DIR=" + root.file("run"));
  if (!extra.empty()) env.push_back(extra);
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);

  const std::string output = root.file("output.txt");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  std::string program = ORVANE_EXIT_PROBE;
  char* argv[] = {program.data(), nullptr};
  pid_t pid = 0;
  ProbeRun run;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  run.errors = root.read("output.txt");
  std::filesystem::remove(output);
  return run;
}

TEST(ProcessEnd, QuitWhileTasksRunEndsCleanlyAndWritesOnlyItsOwnFiles) {
  // The fault this guards against showed in most runs, not all: run several times.
  for (int attempt = 0; attempt < 5; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    TempDir root, cwd;
    for (const char* dir : {"local", "temp", "run"})
      std::filesystem::create_directory(root.file(dir));

    ProbeRun run = runProbe(root, cwd.path());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.errors, "");

    EXPECT_EQ(filesUnder(root.path()),
              (std::set<std::string>{
                  "local/OrvaneConnect/crash.log", "local/OrvaneConnect/orvane-connect.log",
                  "run/orvane-Local-OrvaneConnectTray.lock", "temp/orvane-win.ico"}));
    EXPECT_EQ(filesUnder(cwd.path()), std::set<std::string>{});
    EXPECT_EQ(root.read("local/OrvaneConnect/crash.log"), "");

    // Every line whole: the tasks' lines, and the probe's own before it quits.
    std::istringstream log(root.read("local/OrvaneConnect/orvane-connect.log"));
    const std::regex line(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d (tarefa \d, linha \d+|saindo))");
    int lines = 0;
    for (std::string text; std::getline(log, text); ++lines) {
      ASSERT_TRUE(std::regex_match(text, line)) << text;
    }
    EXPECT_GT(lines, 0);
  }
}

TEST(ProcessEnd, AFatalFaultIsWrittenToTheCrashReport) {
  TempDir root, cwd;
  for (const char* dir : {"local", "temp", "run"})
    std::filesystem::create_directory(root.file(dir));
  std::filesystem::create_directory(root.file("local/OrvaneConnect"));
  root.write("local/OrvaneConnect/crash.log", "relatório da execução anterior\n");
  ProbeRun run = runProbe(root, cwd.path(), "ORVANE_PROBE_CRASH=1");
  EXPECT_EQ(run.exitCode, 3);
  const std::string report = root.read("local/OrvaneConnect/crash.log");
  EXPECT_EQ(report.find("execução anterior"), std::string::npos) << "not emptied at start";
  EXPECT_NE(report.find("falha: SIGSEGV"), std::string::npos) << report;
  EXPECT_NE(report.find("pilha de chamadas:\n"), std::string::npos) << report;
  EXPECT_NE(report.find("orvane_exit_probe"), std::string::npos) << "no frame of ours\n" << report;
}

}  // namespace
}  // namespace orvane
