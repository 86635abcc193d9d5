#include "app/entry.h"

#include "core/paths.h"
#include "platform/files.h"

namespace orvane {

int runApp(StartupSystem& system, TrayFacility& tray, std::function<void()> onReady) {
  AppPaths paths = derivePaths(system.environmentVariable("LOCALAPPDATA"),
                               system.environmentVariable("ProgramData"), kPathSeparator);
  setAppPaths(paths);

  // Another copy in this logon session: leave without a trace. Other failures are ignored.
  if (system.createInstanceMutex(kInstanceMutexName) == InstanceMutex::kAlreadyExists) return 0;

  system.setupDPI();
  paths.installDir = system.executableDirectory().value_or(".");
  setAppPaths(paths);
  system.createDirectories(paths.userDir);    // failure: later writers fail quietly
  system.openCrashReport(paths.crashReport);  // failure: we run without a crash report

  tray.run(std::move(onReady), [] {});
  return 0;
}

}  // namespace orvane
