// The mechanism every elevated step goes through: what may be written into cmd's command
// line. (The update's wait-then-install built with it: tests/update/update_install_test.cpp.)
#include <gtest/gtest.h>

#include "tests/tunnel/tunnel_fixture.h"
#include "tunnel/elevated_cmd.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;

TEST(CmdValues, QuotedOnlyWhenTheyStayThemselvesInCmd) {
  struct Case {
    std::string value;
    bool ok;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"C:\\Program Files\\Orvane Connect\\wireguard.exe", true},
           {"C:\\Users\\Ana (TI) & Cia ^1 @x !y!\\AppData\\Local\\Temp\\x.exe", true},
           {"C:\\Users\\João\\Orvane Conexão\\日本\\x.exe", true},
           {"imagename eq Orvane Connect.exe", true},
           {"C:\\Users\\Ana 100%\\x.exe", false},  // "%...%" is the environment's, even quoted
           {"%", false},
           {"C:\\a\"b", false},
           {"C:\\dir\\", false},  // the program would read \" as a quote of its own
           {"a\tb", false},
           {"a\r\nb", false},
           {"", false},
       }) {
    Result<std::string> quoted = cmdQuoted(c.value);
    EXPECT_EQ(quoted.ok(), c.ok) << c.value;
    if (c.ok) {
      EXPECT_EQ(quoted.value, "\"" + c.value + "\"");
    }
  }
}

TEST(CmdValues, CommandHoldsAtMostOnePercentAndFitsCmdsLine) {
  const std::string loop = cmdLoop(3, "done", "set \"done=1\"");
  EXPECT_FALSE(elevatedCmd({loop}).err);
  // Two loops: the text between their "%i" would be a variable name the user may define.
  EXPECT_TRUE(elevatedCmd({loop, loop}).err);
  EXPECT_FALSE(elevatedCmd({cmdLoopWrittenOut(3, "done", "set \"done=1\""), loop}).err);
  EXPECT_FALSE(elevatedCmd({std::string(8000, 'x')}).err);
  EXPECT_TRUE(elevatedCmd({std::string(8191, 'x')}).err);
}

}  // namespace
}  // namespace orvane
