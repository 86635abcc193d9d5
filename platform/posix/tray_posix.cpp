#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/startup.h"

namespace orvane {
namespace {

// Linux has no notification area for us; the native build runs the program's tasks
// headless: the ready callback on its own thread, the caller blocked until quit.
class HeadlessTray final : public TrayFacility {
 public:
  void run(std::function<void()> onReady, std::function<void()> onExit) override {
    std::thread(std::move(onReady)).detach();
    std::unique_lock lock(mu_);
    quitRequested_.wait(lock, [this] { return quit_; });
    lock.unlock();
    if (onExit) onExit();
  }
  void quit() override {
    std::lock_guard lock(mu_);
    quit_ = true;
    quitRequested_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable quitRequested_;
  bool quit_ = false;
};

}  // namespace

TrayFacility& platformTray() {
  static HeadlessTray instance;
  return instance;
}

}  // namespace orvane
