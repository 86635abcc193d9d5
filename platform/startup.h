#pragma once
// What the program's entry needs from the operating system. The tray facility that owns
// the main thread afterwards is in platform/tray.h.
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

StartupSystem& platformStartupSystem();  // defined per platform

// Ends the process at once with `exitCode` once the tray loop has returned. Standard
// output is flushed first; no static destructor or exit handler runs, because worker
// tasks, the UI thread and dialog close watchers may still be using those objects (they
// are not waited for). Everything else the program writes is written whole when written.
[[noreturn]] void endProcess(int exitCode);

}  // namespace orvane
