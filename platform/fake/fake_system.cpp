#include "platform/fake/fake_system.h"

#include <thread>

namespace orvane {

InstanceMutex FakeStartupSystem::createInstanceMutex(const std::string& name) {
  calls.push_back("mutex " + name);
  if (mutexFails) return InstanceMutex::kFailed;
  return existingMutexes.insert(name).second ? InstanceMutex::kCreated
                                             : InstanceMutex::kAlreadyExists;
}

void FakeStartupSystem::setupDPI() { calls.push_back("dpi"); }

std::optional<std::string> FakeStartupSystem::executableDirectory() {
  calls.push_back("exe");
  return exeDirectory;
}

std::optional<std::string> FakeStartupSystem::environmentVariable(const std::string& name) {
  auto it = environment.find(name);
  if (it == environment.end()) return std::nullopt;
  return it->second;
}

Error FakeStartupSystem::createDirectories(const std::string& path) {
  calls.push_back("mkdir " + path);
  return directoryFails ? Error::make("sem permissão") : Error();
}

bool FakeStartupSystem::openCrashReport(const std::string& path) {
  calls.push_back("crash " + path);
  return true;
}

FakeTray::~FakeTray() {
  if (ready_.joinable()) ready_.join();
}

bool FakeTray::openIcon(const TrayState&) {
  ran_ = true;
  return true;
}

void FakeTray::closeIcon() { ++iconRemovals_; }

void FakeTray::startReadyTask(std::function<void()> onReady) {
  ready_ = std::thread(std::move(onReady));
}

bool FakeTray::clickItem(TrayItem item) { return itemClicked(item.id()); }

TrayItem FakeTray::findItem(const std::string& title) {
  for (const TrayMenuEntry& e : state().menu) {
    if (!e.separator && e.title == title) return itemWithId(e.id);
  }
  return {};
}

void FakeTray::clickIcon(TrayButton button) {
  if (!iconClicked(button)) ++menuOpens_;
}

int FakeTray::menuOpens() const { return menuOpens_; }

void FakeTray::requestClose() { closeRequested(); }

void FakeTray::notificationShown(const TrayState&, const TrayNotification& shown) {
  std::lock_guard lock(notificationsMu_);
  notifications_.push_back(shown);
}

std::vector<TrayNotification> FakeTray::notifications() const {
  std::lock_guard lock(notificationsMu_);
  return notifications_;
}
bool FakeTray::ran() const { return ran_; }
int FakeTray::iconRemovals() const { return iconRemovals_; }

}  // namespace orvane
