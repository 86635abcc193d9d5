// The clock of the whole-program tests: sleepers wait for the time, which moves only when
// the test moves it, to the next end of a sleep.
#include "platform/fake/stepped_clock.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace orvane {
namespace {

using namespace std::chrono_literals;

TEST(SteppedClock, SleepersWakeInTheOrderOfTheirEndsAsTheTestMovesTheTime) {
  SteppedClock clock;
  const auto start = clock.now();
  std::mutex mu;
  std::vector<std::string> woke;
  auto sleeper = [&](const char* name, std::chrono::milliseconds d) {
    return std::thread([&, name, d] {
      clock.sleepFor(d);
      std::lock_guard lock(mu);
      woke.push_back(name + std::string("@") +
                     std::to_string((clock.now() - start) / std::chrono::milliseconds(1)));
    });
  };
  std::thread status = sleeper("status", 5000ms);
  std::thread flow = sleeper("flow", 1000ms);
  while (clock.sleepers() < 2) ASSERT_TRUE(clock.waitQuiet(20ms, 5s));
  EXPECT_TRUE(clock.sleepPending(1000ms));
  EXPECT_TRUE(clock.sleepPending(5000ms));
  EXPECT_FALSE(clock.sleepPending(700ms));
  EXPECT_EQ(clock.now(), start) << "time moved by itself";

  ASSERT_TRUE(clock.advanceToNextWake());
  flow.join();
  EXPECT_EQ(clock.sleepers(), 1);
  ASSERT_TRUE(clock.advanceToNextWake());
  status.join();
  EXPECT_EQ(woke, (std::vector<std::string>{"flow@1000", "status@5000"}));
  EXPECT_FALSE(clock.advanceToNextWake()) << "nothing sleeps";
  EXPECT_EQ(clock.sleepsBegun(), 2u);
}

TEST(SteppedClock, AdvanceWakesEverySleepThatEndsMeanwhile) {
  SteppedClock clock;
  std::thread a([&] { clock.sleepFor(300ms); });
  std::thread b([&] { clock.sleepFor(200ms); });
  while (clock.sleepers() < 2) ASSERT_TRUE(clock.waitQuiet(10ms, 5s));
  clock.advance(250ms);
  b.join();
  EXPECT_EQ(clock.sleepers(), 1);
  clock.advance(50ms);
  a.join();
  clock.sleepFor(0ms);  // returns at once
  EXPECT_EQ(clock.sleepers(), 0);
}

}  // namespace
}  // namespace orvane
