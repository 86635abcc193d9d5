// Script literals: nothing a value holds can end the script element around it.
#include <gtest/gtest.h>

#include <vector>

#include "ui/bridge.h"
#include "ui/ui_js.h"

namespace orvane {
namespace {

// The to_json below is found by argument-dependent lookup, which lets uiJS encode vectors of this
// record.
struct device {
  std::string id, name;
};
void to_json(nlohmann::json& j, const device& d) { j = {{"id", d.id}, {"name", d.name}}; }

TEST(UIJS, Strings) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"Olá", "\"Olá\""},
      {"</script><b>&", "\"\\u003c/script\\u003e\\u003cb\\u003e\\u0026\""},
      {"a\"b\\c\nd\te\x01", "\"a\\\"b\\\\c\\nd\\te\\u0001\""},
      {"\xE2\x80\xA8\xE2\x80\xA9", "\"\\u2028\\u2029\""},
      {"bad\xFFutf8", "\"bad\\ufffdutf8\""},
  };
  for (const Case& c : cases) EXPECT_EQ(uiJS(c.in), c.out) << c.in;
}

TEST(UIJS, ListsOfRecords) {
  // Inside a list, the invalid 0xFF comes out as the raw bytes of U+FFFD rather than the escape a
  // lone string gets.
  std::vector<device> devices = {{"r-1", "Usina <Sul> & \"Norte\""}, {"r-2", "L\xE2\x80\xA8x\xFF"}};
  EXPECT_EQ(uiJS(devices),
            "[{\"id\":\"r-1\",\"name\":\"Usina \\u003cSul\\u003e \\u0026 \\\"Norte\\\"\"},"
            "{\"id\":\"r-2\",\"name\":\"L\\u2028x\xEF\xBF\xBD\"}]");
  EXPECT_EQ(uiJS(std::vector<device>{}), "[]");
}

struct broken {};
// Throwing here checks that uiJS catches an encoding failure and yields null.
void to_json(nlohmann::json&, const broken&) { throw std::runtime_error("sem codificação"); }

TEST(UIJS, AValueThatCannotBeEncodedIsNull) { EXPECT_EQ(uiJS(broken{}), "null"); }

// kOneString needs an array of exactly one string and kTwoNumbers exactly two numbers, while kNone
// accepts an empty array. Wrong counts, wrong types, null, objects and unfinished JSON give no
// result.
TEST(Bridge, DecodesArgumentsOnlyForTheirShape) {
  auto pick = decodeCallArgs("[\"r-17\"]", uiParams::kOneString);
  ASSERT_TRUE(pick);
  EXPECT_EQ(pick->strings, std::vector<std::string>{"r-17"});
  auto measure = decodeCallArgs("[812,1.25]", uiParams::kTwoNumbers);
  ASSERT_TRUE(measure);
  EXPECT_EQ(measure->numbers[0], 812);
  EXPECT_EQ(measure->numbers[1], 1.25);
  EXPECT_FALSE(decodeCallArgs("[]", uiParams::kOneString));
  EXPECT_FALSE(decodeCallArgs("[\"a\",\"b\"]", uiParams::kOneString));
  EXPECT_FALSE(decodeCallArgs("[1,\"x\"]", uiParams::kTwoNumbers));
  EXPECT_FALSE(decodeCallArgs("[null]", uiParams::kOneString));
  EXPECT_FALSE(decodeCallArgs("{\"0\":\"a\"}", uiParams::kOneString));
  EXPECT_FALSE(decodeCallArgs("[1", uiParams::kNone));
  EXPECT_TRUE(decodeCallArgs("[]", uiParams::kNone));
}

TEST(Bridge, Messages) {
  // A message is a two-element array of a name and an argument array, whose text lands in
  // argsJSON. A non-array second element, an object or empty input is rejected.
  auto message = decodeBridgeMessage("[\"goLogin\",[\"a@b.c\",\"x\"]]");
  ASSERT_TRUE(message);
  EXPECT_EQ(message->name, "goLogin");
  EXPECT_EQ(message->argsJSON, "[\"a@b.c\",\"x\"]");
  EXPECT_FALSE(decodeBridgeMessage("[\"goLogin\",\"a\"]"));
  EXPECT_FALSE(decodeBridgeMessage("{}"));
  EXPECT_FALSE(decodeBridgeMessage(""));
}

}  // namespace
}  // namespace orvane
