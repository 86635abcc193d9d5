#pragma once
// Fakes of the start-up system, the tray facility and the machine facts.
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/startup.h"
#include "platform/system_info.h"

namespace orvane {

class FakeSystemInfo final : public SystemInfo {
 public:
  std::optional<std::string> dnsHostName() override { return hostName; }
  std::optional<std::string> hostName = "TEST-PC";
};

// Records every start-up step in `calls`, in order, and keeps the named mutexes of one
// logon session in `existingMutexes`.
class FakeStartupSystem final : public StartupSystem {
 public:
  InstanceMutex createInstanceMutex(const std::string& name) override;
  void setupDPI() override;
  std::optional<std::string> executableDirectory() override;
  std::optional<std::string> environmentVariable(const std::string& name) override;
  Error createDirectories(const std::string& path) override;
  bool openCrashReport(const std::string& path) override;

  std::map<std::string, std::string> environment;
  std::optional<std::string> exeDirectory;
  std::set<std::string> existingMutexes;
  bool mutexFails = false;
  bool directoryFails = false;
  std::vector<std::string> calls;
};

// Runs the ready callback on a thread of its own, then blocks until quit, like the real one.
class FakeTray final : public TrayFacility {
 public:
  void run(std::function<void()> onReady, std::function<void()> onExit) override;
  void quit() override;

  bool ran() const;
  int exitCalls() const;

 private:
  mutable std::mutex mu_;
  std::condition_variable changed_;
  bool ran_ = false;
  bool quit_ = false;
  int exitCalls_ = 0;
};

}  // namespace orvane
