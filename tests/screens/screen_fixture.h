#pragma once
// What every screen test stands on: the settings and the log in a temporary folder, the
// desktop's programs recorded instead of started, and native dialogs that must stay
// unused while pages can be shown.
#include <gtest/gtest.h>

#include "platform/fake/fake_desktop.h"
#include "platform/fake/fake_dialogs.h"
#include "tests/core/config_fixture.h"
#include "tests/screens/browser.h"
#include "tests/support/seams.h"

namespace orvane {

class ScreenTest : public ::testing::Test {
 protected:
  void TearDown() override {
    std::shared_ptr<uiDialog> open = uiCurrent();  // its close watcher may still be on the way
    if (open && !open->done->isSet()) {
      ADD_FAILURE() << "a dialog was left open";
      closeOpenDialog();
    }
    EXPECT_TRUE(dialogs.shown().empty()) << "a native dialog was shown beside the pages";
  }

  // The programs started for the user: "<program> <arg> <arg>..." each.
  std::vector<std::string> started() const {
    std::vector<std::string> lines;
    for (const auto& run : desktop.started()) {
      std::string line = run.program;
      for (const std::string& arg : run.args) line += " " + arg;
      lines.push_back(line);
    }
    return lines;
  }

  ConfigFixture files;
  FakeDesktopLauncher desktop;
  ScopedSeam<DesktopLauncher> desktopSeam{replaceDesktopLauncher, desktop};
  FakeDialogs dialogs;
  ScopedSeam<NativeDialogs> dialogsSeam{replaceNativeDialogs, dialogs};
};

}  // namespace orvane
