#include "core/paths.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(JoinPath, CleansLikeTheSystemDoes) {
  struct Case {
    std::initializer_list<std::string_view> parts;
    char sep;
    std::string expected;
  } cases[] = {
      {{"C:\\Users\\ana\\AppData\\Local", "OrvaneConnect"},
       '\\',
       "C:\\Users\\ana\\AppData\\Local\\OrvaneConnect"},
      {{"C:\\Users\\ana\\", "\\OrvaneConnect"}, '\\', "C:\\Users\\ana\\OrvaneConnect"},
      {{"C:/Users//ana/./x/../", "OrvaneConnect"}, '\\', "C:\\Users\\ana\\OrvaneConnect"},
      {{"", "OrvaneConnect", "config.json"}, '\\', "OrvaneConnect\\config.json"},
      {{"\\\\server\\share", "dir"}, '\\', "\\\\server\\share\\dir"},
      {{"/home/ana/.local", "OrvaneConnect"}, '/', "/home/ana/.local/OrvaneConnect"},
      {{"/", "..", "x"}, '/', "/x"},
      {{"", ""}, '/', ""},
  };
  for (const Case& c : cases) EXPECT_EQ(joinPath(c.parts, c.sep), c.expected);
}

TEST(DerivePaths, UsesTheEnvironmentAndIsRelativeWhenUnset) {
  AppPaths p = derivePaths("C:\\Users\\ana\\AppData\\Local", "C:\\ProgramData", '\\');
  EXPECT_EQ(p.userDir, "C:\\Users\\ana\\AppData\\Local\\OrvaneConnect");
  EXPECT_EQ(p.userCfg, "C:\\Users\\ana\\AppData\\Local\\OrvaneConnect\\config.json");
  EXPECT_EQ(p.logPath, "C:\\Users\\ana\\AppData\\Local\\OrvaneConnect\\orvane-connect.log");
  EXPECT_EQ(p.crashReport, "C:\\Users\\ana\\AppData\\Local\\OrvaneConnect\\crash.log");
  EXPECT_EQ(p.systemCfg, "C:\\ProgramData\\OrvaneConnect\\config.json");

  AppPaths unset = derivePaths(std::nullopt, std::nullopt, '\\');
  EXPECT_EQ(unset.userDir, "OrvaneConnect");
  EXPECT_EQ(unset.userCfg, "OrvaneConnect\\config.json");
  EXPECT_EQ(unset.systemCfg, "OrvaneConnect\\config.json");
  EXPECT_EQ(unset.installDir, ".");
}

}  // namespace
}  // namespace orvane
