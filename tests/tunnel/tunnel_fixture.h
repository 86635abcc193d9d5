#pragma once
// A simulated Windows for the tunnel steps: the process seam answered by SimulatedWindows,
// a fake clock, the log, the temporary folder and the configuration folder in a fresh
// directory, and WireGuard installed in a folder whose name cmd would split or change
// unless it is quoted and read by cmd's own rules.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/paths.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/simulated_windows.h"
#include "platform/files.h"
#include "tests/support/seams.h"
#include "tests/support/temp_dir.h"
#include "tunnel/process_runner.h"
#include "tunnel/tunnel_install.h"
#include "tunnel/wireguard.h"

namespace orvane {

class TunnelFixture : public ::testing::Test {
 protected:
  TunnelFixture() {
    AppPaths paths = derivePaths(root.path(), root.path(), kPathSeparator);
    paths.installDir = root.file(kInstallFolder);
    setAppPaths(paths);
    createDirectories(paths.userDir);
    createDirectories(temp());
    setWgConfigDir(root.file("ProgramData/WireGuard"));
    const char* saved = std::getenv("TMPDIR");
    savedTmp = saved != nullptr ? saved : "";
    setenv("TMPDIR", temp().c_str(), 1);
    industrialIP.clear();
    industrialPrefix = 0;
    windows.wireguardPath = wgExe();
  }
  ~TunnelFixture() override {
    if (savedTmp.empty()) {
      unsetenv("TMPDIR");
    } else {
      setenv("TMPDIR", savedTmp.c_str(), 1);
    }
    setWgConfigDir("");
    setAppPaths({});
    industrialIP.clear();
    industrialPrefix = 0;
  }

  static constexpr const char* kInstallFolder = "Program Files/Orvane (TI) & Co ^1 @x !y!";
  std::string temp() const { return root.file("Temp Dir"); }
  std::vector<std::string> logLines() const {
    std::vector<std::string> lines;
    std::string log = readFile(appPaths().logPath).value;
    for (size_t start = 0; start < log.size();) {
      size_t end = log.find('\n', start);
      lines.push_back(log.substr(start + 20, end - start - 20));  // past the time stamp
      start = end + 1;
    }
    return lines;
  }
  bool logHas(const std::string& line) const {
    for (const std::string& l : logLines()) {
      if (l == line) return true;
    }
    return false;
  }
  std::chrono::milliseconds slept() const {
    std::chrono::milliseconds total{0};
    for (auto s : clock.sleeps()) total += s;
    return total;
  }

  TempDir root;
  std::string savedTmp;
  FakeClock clock;
  ScopedSeam<Clock> clockSeam{replaceClock, clock};
  SimulatedWindows windows;
  ScopedSeam<ProcessRunner> windowsSeam{replaceProcessRunner, windows};
  ScopedSeam<ServiceManager> servicesSeam{replaceServiceManager, windows};
};

}  // namespace orvane
