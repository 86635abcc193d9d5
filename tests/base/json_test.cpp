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
  EXPECT_FALSE(decodeStringMembers(R"({"NAME":"2","name":"1"})", m));
  EXPECT_EQ(r.name, "1");
}

// A file saved by hand in the ANSI code page, or an answer with a broken character, loses
// that character, not the whole document.
TEST(DecodeStringMembers, ForgivesWhatCommonDecodersForgive) {
  struct Case {
    std::string doc, name;
  } cases[] = {
      {"{\"name\":\"F\xe1"
       "brica\"}",
       "F\uFFFDbrica"},
      {"{\"name\":\"\xC3\x28 \xF0\x9F\x98 \xED\xA0\x80\"}",
       "\uFFFD( \uFFFD\uFFFD\uFFFD \uFFFD\uFFFD\uFFFD"},
      {R"({"name":"a\ud800b"})", "a\uFFFDb"},
      {R"({"name":"\udc00\ud800"})", "\uFFFD\uFFFD"},
      {R"({"name":"\ud800\u0041"})", "\uFFFDA"},
      {R"({"name":"\ud83d\ude00 \uFFFD"})", "\U0001F600 \uFFFD"},  // whole pairs stay
      {R"({"name":"\\ud800"})", "\\ud800"},  // an escaped backslash, no escape at all
      {R"({"name":"x","tamanho":1e400,"lista":[-1E+999, 2e-999, 1.5]})", "x"},
      {"{\"name\":\"" + std::string(400, '9') + "\",\"n\":" + std::string(400, '9') + "}",
       std::string(400, '9')},
  };
  for (const Case& c : cases) {
    Record r;
    auto m = r.members();
    EXPECT_FALSE(decodeStringMembers(c.doc, m)) << c.doc;
    EXPECT_EQ(r.name, c.name) << c.doc;
  }
  // Where a text is expected, a number out of range is still the wrong type.
  Record r;
  auto m = r.members();
  EXPECT_TRUE(decodeStringMembers(R"({"name":1e400,"site":"s"})", m));
  EXPECT_EQ(r.site, "s");
  // Bytes that are not UTF-8 outside a string are still a syntax error.
  EXPECT_TRUE(decodeStringMembers("{\"name\":\"a\"\xe1}", m));
}

TEST(MendJsonText, ChangesOnlyWhatAStrictParserRefuses) {
  EXPECT_FALSE(mendJsonText(R"({"a":"ção \ud83d\ude00 \"\\","n":[1e308,-0.5e-999]})"));
  EXPECT_EQ(mendJsonText("[\"\xff\",1e999,-1e999,\"\\udfff\"]"),
            "[\"\xEF\xBF\xBD\",1e308,-1e308,\"\\ufffd\"]");
}

}  // namespace
}  // namespace orvane
