#include "app/entry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/paths.h"
#include "platform/fake/fake_system.h"

namespace orvane {
namespace {

class EntryTest : public ::testing::Test {
 protected:
  EntryTest() {
    system.environment = {{"LOCALAPPDATA", "/home/ana/local"}, {"ProgramData", "/programdata"}};
    system.exeDirectory = "/opt/Orvane Connect";
  }
  ~EntryTest() override { setAppPaths({}); }

  // Runs the entry on its own thread, as the process's main thread would, and quits the
  // tray once the ready callback has run.
  int runAndQuit() {
    std::atomic<bool> ready{false};
    int code = -1;
    std::thread main([&] {
      code = runApp(system, tray, [&] {
        ready = true;
        tray.quit();
      });
    });
    main.join();
    readyRan = ready;
    return code;
  }

  FakeStartupSystem system;
  FakeTray tray;
  bool readyRan = false;
};

TEST_F(EntryTest, StartsInTheDocumentedOrderAndReturnsZeroAfterTheTrayQuits) {
  EXPECT_EQ(runAndQuit(), 0);
  EXPECT_TRUE(readyRan);
  EXPECT_EQ(tray.iconRemovals(), 1);
  const std::vector<std::string> expected = {
      "mutex Local\\OrvaneConnectTray",
      "dpi",
      "exe",
      "mkdir " + joinPath({"/home/ana/local", "OrvaneConnect"}),
      "crash " + joinPath({"/home/ana/local", "OrvaneConnect", "crash.log"}),
  };
  EXPECT_EQ(system.calls, expected);
  EXPECT_EQ(appPaths().installDir, "/opt/Orvane Connect");
  EXPECT_EQ(appPaths().systemCfg, joinPath({"/programdata", "OrvaneConnect", "config.json"}));
}

TEST_F(EntryTest, SecondCopyLeavesAtOnceWithoutATrace) {
  system.existingMutexes.insert("Local\\OrvaneConnectTray");
  EXPECT_EQ(runApp(system, tray, [] { FAIL() << "ready must not run"; }), 0);
  EXPECT_EQ(system.calls, std::vector<std::string>{"mutex Local\\OrvaneConnectTray"});
  EXPECT_FALSE(tray.ran());
}

TEST_F(EntryTest, FailuresOfTheMutexAndDirectoryAreIgnored) {
  system.mutexFails = true;
  system.directoryFails = true;
  system.exeDirectory = std::nullopt;
  EXPECT_EQ(runAndQuit(), 0);
  EXPECT_TRUE(readyRan);
  EXPECT_EQ(appPaths().installDir, ".");
}

}  // namespace
}  // namespace orvane
