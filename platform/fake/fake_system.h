#pragma once
// Fakes of the start-up system, the tray facility and the machine facts.
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/startup.h"
#include "platform/system_info.h"
#include "platform/tray.h"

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

// The tray facility as the native build runs it (state in memory), with the user's side
// added: clicks on the icon and on menu items. The ready task is joined when the fake ends,
// so a test's callback never outlives the test.
class FakeTray final : public TrayFacility {
 public:
  ~FakeTray() override;

  // A click on a menu item, as the native menu delivers it: true when the waiting menu
  // loop took it; false, and dropped, when nobody waits or the item is disabled or hidden.
  bool clickItem(TrayItem item);
  // The first item with this title, or an empty item.
  TrayItem findItem(const std::string& title);
  // A click on the icon: runs the button's handler on the calling thread; without one,
  // the native menu opens (counted in menuOpens).
  void clickIcon(TrayButton button);
  int menuOpens() const;
  // A close request from outside, as Windows' WM_CLOSE to the tray window brings it.
  void requestClose();
  // The notifications shown beside the icon, in order.
  std::vector<TrayNotification> notifications() const;

  bool ran() const;
  int iconRemovals() const;

 protected:
  bool openIcon(const TrayState&) override;
  void closeIcon() override;
  void startReadyTask(std::function<void()> onReady) override;
  void notificationShown(const TrayState&, const TrayNotification& shown) override;

 private:
  mutable std::mutex notificationsMu_;
  std::vector<TrayNotification> notifications_;
  std::thread ready_;
  std::atomic<bool> ran_{false};
  std::atomic<int> iconRemovals_{0};
  std::atomic<int> menuOpens_{0};
};

}  // namespace orvane
