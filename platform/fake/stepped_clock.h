#pragma once
// A clock for runs of the whole program in tests, where several tasks sleep at once (the
// status loop, a flow's waits, the tray panel's focus watcher, the tunnel scripts). A sleep
// lasts until the time has reached its end, and the time moves only when the test moves
// it: to the earliest end of the sleeps under way, so that sleepers wake in the order of
// their ends while the real work between them takes what it takes. Nothing sleeps for real.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>

#include "platform/clock.h"

namespace orvane {

class SteppedClock final : public Clock {
 public:
  std::chrono::system_clock::time_point now() override;
  // Broken down as UTC, so results don't depend on the machine's time zone.
  LocalTime toLocal(std::chrono::system_clock::time_point when) override;
  // Waits until the time has moved past the sleep's end.
  void sleepFor(std::chrono::milliseconds duration) override;

  // Moves the time to the earliest end of the sleeps under way and wakes those that are
  // due; false when nothing sleeps.
  bool advanceToNextWake();
  // Moves the time on by `by`, waking every sleep that ends meanwhile.
  void advance(std::chrono::milliseconds by);

  // The sleeps under way, and whether one of them was asked for exactly `duration`.
  int sleepers() const;
  bool sleepPending(std::chrono::milliseconds duration) const;
  // Waits (for real, at most `limit`) until no sleep has begun or ended for `quiet`: the
  // tasks have done what they could without the time moving. False at the limit.
  bool waitQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds limit);
  // Every sleep begun so far, whatever its length; and a wait (for real, at most `limit`)
  // until there have been `count`.
  std::uint64_t sleepsBegun() const;
  bool waitForSleepsBegun(std::uint64_t count, std::chrono::milliseconds limit);

 private:
  mutable std::mutex mu_;
  std::condition_variable changed_;  // time moved, a sleep began or ended
  std::chrono::system_clock::time_point now_{std::chrono::seconds(1'700'000'000)};
  std::multimap<std::chrono::system_clock::time_point, std::chrono::milliseconds> pending_;
  std::uint64_t begun_ = 0;
  std::uint64_t events_ = 0;  // sleeps begun or ended
};

}  // namespace orvane
