#include "base/json.h"

#include <gtest/gtest.h>

#include <array>

namespace orvane {
namespace {

TEST(JsonQuote, EscapesLikeAnHtmlSafeEncoder) {
  struct Case {
    std::string input, expected;
  } cases[] = {
      {"simples", R"("simples")"},
      {"A & B <x>", R"("A \u0026 B \u003cx\u003e")"},
      {"aspas \" e \\", R"("aspas \" e \\")"},
      {"linha\nnova\r\t", R"("linha\nnova\r\t")"},
      {std::string("\x01\x1f\b\f", 4), R"("\u0001\u001f\b\f")"},
      {"sep\u2028par\u2029", R"("sep\u2028par\u2029")"},
      {"ção ✓", "\"ção ✓\""},
      {"ruim\xFF", R"("ruim\ufffd")"},
      {"\xEF\xBF\xBD", "\"\xEF\xBF\xBD\""},  // a real U+FFFD stays as it is
      {"</script>", R"("\u003c/script\u003e")"},
  };
  for (const Case& c : cases) EXPECT_EQ(jsonQuote(c.input), c.expected) << c.input;
}

struct Record {
  std::string name, site;
  std::array<StringMember, 2> members() { return {{{"name", &name}, {"site", &site}}}; }
};

TEST(DecodeStringMembers, FillsMatchingMembersIgnoringCaseAndUnknowns) {
  Record r;
  auto m = r.members();
  EXPECT_FALSE(decodeStringMembers(R"({"NAME":"a","Site":"b","other":{"x":[1,2]}})", m));
  EXPECT_EQ(r.name, "a");
  EXPECT_EQ(r.site, "b");
}

TEST(DecodeStringMembers, NullLeavesTheFieldAndTopLevelNullIsNoChange) {
  Record r{"keep", "also"};
  auto m = r.members();
  EXPECT_FALSE(decodeStringMembers(R"({"name":null})", m));
  EXPECT_FALSE(decodeStringMembers("null", m));
  EXPECT_EQ(r.name, "keep");
  EXPECT_EQ(r.site, "also");
}

TEST(DecodeStringMembers, WrongTypeFailsButKeepsTheOtherMembers) {
  Record r;
  auto m = r.members();
  Error err = decodeStringMembers(R"({"name":5,"site":"depois"})", m);
  EXPECT_TRUE(err);
  EXPECT_EQ(r.site, "depois");
  EXPECT_EQ(r.name, "");
  for (const char* value : {"true", "[]", "{}", "1.5"}) {
    Record s;
    auto ms = s.members();
    EXPECT_TRUE(decodeStringMembers(std::string(R"({"site":)") + value + "}", ms)) << value;
  }
}

TEST(DecodeStringMembers, SyntaxErrorsAndNonObjectsSetNothing) {
  for (const char* doc : {"", "{", R"({"name":"a",})", R"({"name":"a"} x)", R"(["name"])",
                          R"("texto")", "42", "\xFF"}) {
    Record r;
    auto m = r.members();
    EXPECT_TRUE(decodeStringMembers(doc, m)) << doc;
    EXPECT_EQ(r.name, "") << doc;
  }
  Record r;
  auto m = r.members();
  EXPECT_TRUE(decodeStringMembers(R"({"name":"a","site":"b"}{)", m));
  EXPECT_EQ(r.name, "");
}

TEST(DecodeStringMembers, DeepNestingNeitherCrashesNorSetsAnything) {
  const size_t depth = 100'000;
  std::string deep =
      R"({"name":"ok","x":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
  Record r;
  auto m = r.members();
  EXPECT_FALSE(decodeStringMembers(deep, m));
  EXPECT_EQ(r.name, "ok");
  std::string unclosed(depth, '{');
  EXPECT_TRUE(decodeStringMembers(unclosed, m));
}

TEST(DecodeStringMembers, LaterDuplicatesWin) {
  Record r;
  auto m = r.members();
  EXPECT_FALSE(decodeStringMembers(R"({"name":"1","NAME":"2"})", m));
  EXPECT_EQ(r.name, "2");
}

}  // namespace
}  // namespace orvane
