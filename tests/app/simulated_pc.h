#pragma once
// The PC that the whole program runs on in tests: its folders in a temporary directory, the
// simulated Windows behind the process seam (service manager, sc, netsh, wireguard and
// cmd.exe), the desktop's programs and the native dialogs recorded, secrets protected by a
// fake, a tray that the test clicks, and the stepped clock, which the test alone moves.
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/config.h"
#include "platform/fake/fake_desktop.h"
#include "platform/fake/fake_dialogs.h"
#include "platform/fake/fake_secret.h"
#include "platform/fake/fake_system.h"
#include "platform/fake/simulated_windows.h"
#include "platform/fake/stepped_clock.h"
#include "tests/support/seams.h"
#include "tests/support/temp_dir.h"

namespace orvane {

class SimulatedPC {
 public:
  SimulatedPC();
  ~SimulatedPC();
  SimulatedPC(const SimulatedPC&) = delete;
  SimulatedPC& operator=(const SimulatedPC&) = delete;

  // Starts the program as its entry does, on a thread that plays the main thread, and
  // returns once the tray is ready and the menu is built.
  void startProgram();
  // Quits the tray (if the program has not) and returns once the entry has returned and
  // every task left has gone to sleep: the time stands still from here on, so they never
  // wake, as in the program, whose process ends here.
  void endProgram();
  bool programEnded();

  // The settings file as the program writes it, and the record it holds.
  void saveSettings(const Config& c) const;
  std::string settingsFile() const;
  // The log's lines without their time stamps.
  std::vector<std::string> logLines() const;

  std::string wgConfigFile() const;
  std::string temporaryFolder() const;

  TempDir root;
  // Tasks of the program may still sleep in it when the test ends: it lives on (see
  // endProgram).
  SteppedClock& clock;
  SimulatedWindows windows;
  FakeDesktopLauncher desktop;
  FakeDialogs dialogs;
  FakeSecretProtector secrets;
  FakeSystemInfo machine;
  FakeStartupSystem startup;
  FakeTray tray;

 private:
  ScopedSeam<Clock> clockSeam_;
  ScopedSeam<ProcessRunner> windowsSeam_{replaceProcessRunner, windows};
  ScopedSeam<ServiceManager> servicesSeam_{replaceServiceManager, windows};
  ScopedSeam<DesktopLauncher> desktopSeam_{replaceDesktopLauncher, desktop};
  ScopedSeam<NativeDialogs> dialogsSeam_{replaceNativeDialogs, dialogs};
  ScopedSeam<SecretProtector> secretsSeam_{replaceSecretProtector, secrets};
  ScopedSeam<SystemInfo> machineSeam_{replaceSystemInfo, machine};
  std::string savedTmp_;
  std::thread main_;
};

}  // namespace orvane
