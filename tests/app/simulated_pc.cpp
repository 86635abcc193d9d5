#include "tests/app/simulated_pc.h"

#include <cstdlib>

#include "app/entry.h"
#include "app/tray_menu.h"
#include "core/paths.h"
#include "platform/files.h"
#include "tunnel/process_runner.h"
#include "tunnel/wireguard.h"

namespace orvane {

SimulatedPC::SimulatedPC() : clock(*new SteppedClock), clockSeam_(replaceClock, clock) {
  startup.environment = {{"LOCALAPPDATA", root.file("Users/ana/AppData/Local")},
                         {"ProgramData", root.file("ProgramData")}};
  startup.exeDirectory = root.file("Program Files/Orvane Connect");
  // The paths as the entry will derive them, so that a test can write settings first.
  AppPaths paths = derivePaths(startup.environment["LOCALAPPDATA"],
                               startup.environment["ProgramData"], kPathSeparator);
  paths.installDir = *startup.exeDirectory;
  setAppPaths(paths);
  createDirectories(paths.userDir);
  createDirectories(temporaryFolder());
  const char* saved = std::getenv("TMPDIR");
  savedTmp_ = saved != nullptr ? saved : "";
  setenv("TMPDIR", temporaryFolder().c_str(), 1);
  setWgConfigDir(root.file("ProgramData/WireGuard"));
  windows.wireguardPath = wgExe();
  replaceTray(&tray);
}

SimulatedPC::~SimulatedPC() {
  endProgram();
  replaceTray(nullptr);
  setWgConfigDir("");
  if (savedTmp_.empty()) {
    unsetenv("TMPDIR");
  } else {
    setenv("TMPDIR", savedTmp_.c_str(), 1);
  }
  setAppPaths({});
}

void SimulatedPC::startProgram() {
  main_ = std::thread([this] { runApp(startup, tray, onReady); });
  // The menu loop waits for clicks once onReady has built the menu and started it.
  tray.waitUntilClickAwaited(std::chrono::seconds(30));
}

void SimulatedPC::endProgram() {
  if (!main_.joinable()) return;
  tray.quit();
  main_.join();
  // A status pass under way finishes and goes to sleep; nobody moves the time any more.
  clock.waitQuiet(std::chrono::milliseconds(100), std::chrono::seconds(10));
}

bool SimulatedPC::programEnded() { return tray.quitRequested(); }

void SimulatedPC::saveSettings(const Config& c) const { saveConfig(c); }

std::string SimulatedPC::settingsFile() const { return readFile(appPaths().userCfg).value; }

std::vector<std::string> SimulatedPC::logLines() const {
  std::vector<std::string> lines;
  const std::string log = readFile(appPaths().logPath).value;
  for (size_t start = 0; start < log.size();) {
    size_t end = log.find('\n', start);
    if (end == std::string::npos) end = log.size();
    lines.push_back(log.substr(start + 20, end - start - 20));  // past the time stamp
    start = end + 1;
  }
  return lines;
}

std::string SimulatedPC::wgConfigFile() const { return wgConfigPath(); }

std::string SimulatedPC::temporaryFolder() const {
  return root.file("Users/ana/AppData/Local/Temp");
}

}  // namespace orvane
