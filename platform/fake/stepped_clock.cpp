/*
 * Runs a test clock whose time moves only when the test moves it. sleepFor files its end in a
 * multimap ordered by end, counts the event, and blocks on one condition variable until now_
 * reaches that end. advanceToNextWake and advance move now_ and wake every waiter, and each waiter
 * rechecks its own end. waitQuiet and waitForSleepsBegun wait in real time on the same variable,
 * reading the counters to see when the sleepers have settled.
 */
#include "platform/fake/stepped_clock.h"

#include "platform/fake/fake_clock.h"

namespace orvane {

std::chrono::system_clock::time_point SteppedClock::now() {
  std::lock_guard lock(mu_);
  return now_;
}

LocalTime SteppedClock::toLocal(std::chrono::system_clock::time_point when) {
  return FakeClock().toLocal(when);
}

void SteppedClock::sleepFor(std::chrono::milliseconds duration) {
  std::unique_lock lock(mu_);
  // A zero or negative sleep returns at once, neither counted nor pending.
  if (duration <= std::chrono::milliseconds::zero()) return;
  const auto end = now_ + duration;
  auto entry = pending_.emplace(end, duration);
  ++begun_;
  ++events_;
  changed_.notify_all();
  changed_.wait(lock, [&] { return now_ >= end; });
  pending_.erase(entry);
  ++events_;
  changed_.notify_all();
}

bool SteppedClock::advanceToNextWake() {
  std::lock_guard lock(mu_);
  if (pending_.empty()) return false;
  // Time never moves back: an end already passed leaves now_, yet the notify still wakes that
  // sleeper.
  if (pending_.begin()->first > now_) now_ = pending_.begin()->first;
  changed_.notify_all();
  return true;
}

void SteppedClock::advance(std::chrono::milliseconds by) {
  std::lock_guard lock(mu_);
  now_ += by;
  changed_.notify_all();
}

int SteppedClock::sleepers() const {
  std::lock_guard lock(mu_);
  return static_cast<int>(pending_.size());
}

bool SteppedClock::sleepPending(std::chrono::milliseconds duration) const {
  std::lock_guard lock(mu_);
  for (const auto& [end, asked] : pending_) {
    if (asked == duration) return true;
  }
  return false;
}

bool SteppedClock::waitQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds limit) {
  const auto giveUp = std::chrono::steady_clock::now() + limit;
  std::unique_lock lock(mu_);
  for (;;) {
    const std::uint64_t seen = events_;
    const auto quietUntil = std::chrono::steady_clock::now() + quiet;
    if (!changed_.wait_until(lock, std::min(quietUntil, giveUp), [&] { return events_ != seen; })) {
      // With quiet 50 ms and limit 1 s, a 50 ms silence gives true; reaching giveUp first gives
      // false.
      return quietUntil <= giveUp;  // timed out at the quiet mark, not at the limit
    }
    if (std::chrono::steady_clock::now() >= giveUp) return false;
  }
}

std::uint64_t SteppedClock::sleepsBegun() const {
  std::lock_guard lock(mu_);
  return begun_;
}

bool SteppedClock::waitForSleepsBegun(std::uint64_t count, std::chrono::milliseconds limit) {
  std::unique_lock lock(mu_);
  return changed_.wait_for(lock, limit, [&] { return begun_ >= count; });
}

}  // namespace orvane
