#pragma once
#include <functional>

#include "platform/startup.h"
#include "platform/tray.h"

namespace orvane {

inline constexpr const char* kInstanceMutexName = "Local\\OrvaneConnectTray";

// The program's start-up: single instance, DPI, paths, data directory, crash report, then
// the tray loop with `onReady`. Returns the process exit code (always 0); the entry then
// ends the process with endProcess, without waiting for tasks still running.
int runApp(StartupSystem& system, TrayFacility& tray, std::function<void()> onReady);

}  // namespace orvane
