#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "platform/files.h"
#include "platform/startup.h"
#include "platform/win/crash_report_win.h"
#include "platform/win/handle.h"
#include "platform/win/native_library.h"
#include "platform/win/startup_win.h"

namespace orvane {

void uiSetupDPI() {
  using SetContext = BOOL WINAPI(HANDLE);
  // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2; older systems only know the process-wide call.
  if (auto* setContext =
          lookupFunction<SetContext>(L"user32.dll", "SetProcessDpiAwarenessContext")) {
    setContext(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4)));
  } else {
    SetProcessDPIAware();
  }
}

namespace {

class WindowsStartup final : public StartupSystem {
 public:
  InstanceMutex createInstanceMutex(const std::string& name) override {
    // Never closed: the mutex marks this copy as running until the process ends. The last
    // error is only meaningful after a call that set it, so start from a clean one.
    SetLastError(ERROR_SUCCESS);
    HANDLE mutex = CreateMutexW(nullptr, FALSE, wide(name).c_str());
    if (GetLastError() == ERROR_ALREADY_EXISTS) return InstanceMutex::kAlreadyExists;
    return mutex != nullptr ? InstanceMutex::kCreated : InstanceMutex::kFailed;
  }
  void setupDPI() override { uiSetupDPI(); }
  std::optional<std::string> executableDirectory() override {
    return orvane::executableDirectory();
  }
  std::optional<std::string> environmentVariable(const std::string& name) override {
    return orvane::environmentVariable(name);
  }
  Error createDirectories(const std::string& path) override {
    return orvane::createDirectories(path);
  }
  bool openCrashReport(const std::string& path) override { return installCrashReport(path); }
};

}  // namespace

void endProcess(int exitCode) {
  std::fflush(nullptr);
  // Not ExitProcess: it runs the modules' detach code, and with it, depending on the C
  // runtime, the program's exit handlers and destructors. TerminateProcess ends every
  // thread at once and runs nothing of ours.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(exitCode));
  std::_Exit(exitCode);
}

StartupSystem& windowsStartupSystem() {
  static WindowsStartup instance;
  return instance;
}

StartupSystem& platformStartupSystem() { return windowsStartupSystem(); }

}  // namespace orvane
