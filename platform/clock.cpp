#include "platform/clock.h"

#include <thread>

#include "platform/local_time.h"
#include "platform/seam.h"

namespace orvane {
namespace {

class SystemClock final : public Clock {
 public:
  std::chrono::system_clock::time_point now() override { return std::chrono::system_clock::now(); }
  LocalTime toLocal(std::chrono::system_clock::time_point when) override {
    return localTimeOf(std::chrono::system_clock::to_time_t(when));
  }
  void sleepFor(std::chrono::milliseconds duration) override {
    std::this_thread::sleep_for(duration);
  }
};

Clock& systemClock() {
  static SystemClock instance;
  return instance;
}

SeamSlot<Clock> slot(systemClock);

}  // namespace

Clock& clock() { return slot.get(); }
void replaceClock(Clock* replacement) { slot.replace(replacement); }

}  // namespace orvane
