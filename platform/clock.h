#pragma once
// Wall-clock time and waiting. Every wait in the program goes through here so that tests
// can run timed behaviour (retries, polling, periodic checks) without sleeping.
#include <chrono>

namespace orvane {

struct LocalTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::chrono::system_clock::time_point now() = 0;
  virtual LocalTime toLocal(std::chrono::system_clock::time_point when) = 0;
  virtual void sleepFor(std::chrono::milliseconds duration) = 0;
};

Clock& clock();
void replaceClock(Clock* replacement);  // tests; nullptr restores the real clock

inline void sleepFor(std::chrono::milliseconds duration) { clock().sleepFor(duration); }

}  // namespace orvane
