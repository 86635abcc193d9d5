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

void FakeTray::run(std::function<void()> onReady, std::function<void()> onExit) {
  {
    std::lock_guard lock(mu_);
    ran_ = true;
  }
  std::thread ready(std::move(onReady));
  std::unique_lock lock(mu_);
  changed_.wait(lock, [this] { return quit_; });
  lock.unlock();
  ready.join();
  if (onExit) onExit();
  std::lock_guard relock(mu_);
  ++exitCalls_;
}

void FakeTray::quit() {
  std::lock_guard lock(mu_);
  quit_ = true;
  changed_.notify_all();
}

bool FakeTray::ran() const {
  std::lock_guard lock(mu_);
  return ran_;
}

int FakeTray::exitCalls() const {
  std::lock_guard lock(mu_);
  return exitCalls_;
}

}  // namespace orvane
