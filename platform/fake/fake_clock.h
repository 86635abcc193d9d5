#pragma once
// A clock for tests: time stands still until a test or a sleep moves it, so timed
// behaviour runs in microseconds and can be asserted exactly.
#include <mutex>
#include <vector>

#include "platform/clock.h"

namespace orvane {

class FakeClock final : public Clock {
 public:
  std::chrono::system_clock::time_point now() override;
  // Broken down as UTC, so results don't depend on the machine's time zone.
  LocalTime toLocal(std::chrono::system_clock::time_point when) override;
  // Records the sleep and advances the time by it; returns at once.
  void sleepFor(std::chrono::milliseconds duration) override;

  void set(std::chrono::system_clock::time_point when);
  void advance(std::chrono::milliseconds by);
  std::vector<std::chrono::milliseconds> sleeps() const;

 private:
  mutable std::mutex mu_;
  std::chrono::system_clock::time_point now_{std::chrono::seconds(1'700'000'000)};
  std::vector<std::chrono::milliseconds> sleeps_;
};

}  // namespace orvane
