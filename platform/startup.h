#pragma once
// What the program's entry needs from the operating system, and the tray facility that
// owns the main thread afterwards.
#include <functional>
#include <optional>
#include <string>

#include "base/error.h"

namespace orvane {

enum class InstanceMutex { kCreated, kAlreadyExists, kFailed };

class StartupSystem {
 public:
  virtual ~StartupSystem() = default;
  // Creates or opens the named mutex without owning it; the handle lives as long as the process.
  virtual InstanceMutex createInstanceMutex(const std::string& name) = 0;
  // Makes the process aware of per-monitor DPI before any window exists.
  virtual void setupDPI() = 0;
  virtual std::optional<std::string> executableDirectory() = 0;
  virtual std::optional<std::string> environmentVariable(const std::string& name) = 0;
  virtual Error createDirectories(const std::string& path) = 0;
  // Truncates or creates the crash report and registers it as the destination of the
  // report of a fatal failure. False when the file cannot be opened.
  virtual bool openCrashReport(const std::string& path) = 0;
};

// The notification-area icon and its menu. `run` takes the calling (main) thread: it
// creates the icon, calls `onReady` on a task of its own, pumps window messages until
// `quit`, then removes the icon, calls `onExit` once and returns.
class TrayFacility {
 public:
  virtual ~TrayFacility() = default;
  virtual void run(std::function<void()> onReady, std::function<void()> onExit) = 0;
  virtual void quit() = 0;
};

TrayFacility& tray();
void replaceTray(TrayFacility* replacement);  // tests; nullptr restores
TrayFacility& platformTray();                 // defined per platform

}  // namespace orvane
