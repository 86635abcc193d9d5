#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/startup.h"
#include "tests/support/temp_dir.h"

namespace orvane {
namespace {

TEST(PosixStartup, TheInstanceLockIsHeldUntilTheProcessEnds) {
  TempDir run;
  ASSERT_EQ(setenv("XDG_RUNTIME_DIR", run.path().c_str(), 1), 0);
  StartupSystem& system = platformStartupSystem();
  EXPECT_EQ(system.createInstanceMutex("Local\\OrvaneTestLock"), InstanceMutex::kCreated);
  EXPECT_EQ(system.createInstanceMutex("Local\\OrvaneTestLock"), InstanceMutex::kAlreadyExists);
  EXPECT_EQ(system.createInstanceMutex("Local\\AnotherName"), InstanceMutex::kCreated);

  ASSERT_EQ(setenv("XDG_RUNTIME_DIR", run.file("missing").c_str(), 1), 0);
  EXPECT_EQ(system.createInstanceMutex("Local\\OrvaneTestLock"), InstanceMutex::kFailed);
  unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
}  // namespace orvane
