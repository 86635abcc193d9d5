#include "platform/fake/fake_clock.h"

namespace orvane {

std::chrono::system_clock::time_point FakeClock::now() {
  std::lock_guard lock(mu_);
  return now_;
}

LocalTime FakeClock::toLocal(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  const auto day = floor<days>(when);
  const year_month_day date{day};
  const hh_mm_ss time{floor<seconds>(when - day)};
  return {static_cast<int>(date.year()),
          static_cast<int>(unsigned(date.month())),
          static_cast<int>(unsigned(date.day())),
          static_cast<int>(time.hours().count()),
          static_cast<int>(time.minutes().count()),
          static_cast<int>(time.seconds().count())};
}

void FakeClock::sleepFor(std::chrono::milliseconds duration) {
  std::lock_guard lock(mu_);
  sleeps_.push_back(duration);
  now_ += duration;
}

void FakeClock::set(std::chrono::system_clock::time_point when) {
  std::lock_guard lock(mu_);
  now_ = when;
}

void FakeClock::advance(std::chrono::milliseconds by) {
  std::lock_guard lock(mu_);
  now_ += by;
}

std::vector<std::chrono::milliseconds> FakeClock::sleeps() const {
  std::lock_guard lock(mu_);
  return sleeps_;
}

}  // namespace orvane
