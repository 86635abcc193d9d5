// The hand-overs to the desktop's programs: which program, with which arguments.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/desktop.h"
#include "platform/fake/fake_desktop.h"
#include "tests/core/config_fixture.h"

namespace orvane {
namespace {

class DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("SystemRoot", "C:\\Windows", 1); }
  void TearDown() override { unsetenv("SystemRoot"); }

  FakeDesktopLauncher launcher;
  ScopedSeam<DesktopLauncher> seam{replaceDesktopLauncher, launcher};
  ConfigFixture settings;
};

TEST_F(DesktopTest, EachActionStartsItsWindowsProgramWithTheValueAsOneArgument) {
  settings.writeUser(R"({"panel_url":"https://painel.example"})");
  copyToClipboard("10.1.2.3");
  openURL("mailto:suporte@example.com?subject=a b&c");
  openPanel();
  openLog();

  std::vector<FakeDesktopLauncher::Started> started = launcher.started();
  ASSERT_EQ(started.size(), 4u);
  EXPECT_EQ(started[0].program, "C:\\Windows/System32/clip.exe");
  EXPECT_TRUE(started[0].args.empty());
  EXPECT_EQ(started[0].input, "10.1.2.3");
  EXPECT_TRUE(started[0].waited);
  EXPECT_EQ(started[0].limit, std::chrono::seconds(5)) << "a hung clip.exe holds the menu";
  const std::vector<std::string> mail = {"url.dll,FileProtocolHandler",
                                         "mailto:suporte@example.com?subject=a b&c"};
  EXPECT_EQ(started[1].program, "C:\\Windows/System32/rundll32.exe");
  EXPECT_EQ(started[1].args, mail);
  EXPECT_FALSE(started[1].waited);
  EXPECT_EQ(started[2].args.back(), "https://painel.example/devices");
  EXPECT_EQ(started[3].program, "C:\\Windows/System32/notepad.exe");
  EXPECT_EQ(started[3].args, std::vector<std::string>{appPaths().logPath});
}

}  // namespace
}  // namespace orvane
