#include "base/text.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(Utf, RoundTripsAndReplacesInvalidSequences) {
  const std::string text = "Conexão ✓ 𝄞";
  EXPECT_EQ(utf16ToUtf8(utf8ToUtf16(text)), text);
  EXPECT_EQ(utf8ToUtf16("\xF0\x9D\x84\x9E"), std::u16string(u"\xD834\xDD1E"));

  struct Case {
    std::string input;
    std::u16string expected;
  } cases[] = {
      {"a\xFF"
       "b",
       u"a\uFFFDb"},                            // byte that never starts a sequence
      {"\xC3", u"\uFFFD"},                      // truncated sequence
      {"\xC0\xAF", u"\uFFFD\uFFFD"},            // overlong encoding
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
  };
  for (const Case& c : cases) EXPECT_EQ(utf8ToUtf16(c.input), c.expected) << c.input;
  EXPECT_EQ(utf16ToUtf8(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD");  // lone surrogate
}

TEST(Base64, MatchesTheStandardVectors) {
  struct Case {
    std::string plain, encoded;
  } cases[] = {{"", ""},
               {"f", "Zg=="},
               {"fo", "Zm8="},
               {"foo", "Zm9v"},
               {"foob", "Zm9vYg=="},
               {"fooba", "Zm9vYmE="},
               {"foobar", "Zm9vYmFy"},
               {std::string("\0\xFF\xFE", 3), "AP/+"}};
  for (const Case& c : cases) {
    EXPECT_EQ(base64Encode(c.plain), c.encoded);
    std::string decoded;
    ASSERT_TRUE(base64Decode(c.encoded, decoded)) << c.encoded;
    EXPECT_EQ(decoded, c.plain);
  }
}

TEST(Base64, RejectsWhatIsNotBase64) {
  for (const char* bad :
       {"Zg", "Zg=", "Z===", "Zh==", "Zm9=v", "a.b-c_d=", "token-em-claro", "Zg==Zg=="}) {
    std::string out;
    EXPECT_FALSE(base64Decode(bad, out)) << bad;
  }
}

TEST(Text, LowerCaseAndCaseInsensitiveCompareAreAsciiOnly) {
  EXPECT_EQ(toLowerAscii("DESKTOP-AB12"), "desktop-ab12");
  EXPECT_EQ(toLowerAscii("ÁRVORE"), "Árvore");
  EXPECT_TRUE(equalsIgnoringCase("PANEL_URL", "panel_url"));
  EXPECT_FALSE(equalsIgnoringCase("panel_url", "panel_urls"));
}

// What a log line takes from outside stays on its line: no character of it can end the line
// or start another, and nothing else of it changes.
TEST(Text, ControlCharactersAreEscapedAndNothingElse) {
  struct Case {
    std::string text, expected;
  } cases[] = {
      {"Fábrica Norte — linha 2", "Fábrica Norte — linha 2"},
      {"a\nb\r\nc\td", "a\\nb\\r\\nc\\td"},
      {std::string("nul\0fim", 7), "nul\\x00fim"},
      {"esc\x1b[31m del\x7f", "esc\\x1b[31m del\\x7f"},
      {"nel\u0085 ls\u2028 ps\u2029", "nel\\u0085 ls\\u2028 ps\\u2029"},
      {"C:\\Program Files\\x", "C:\\Program Files\\x"},        // backslashes are kept
      {"não utf-8: \xe1\x85 fim", "não utf-8: \xe1\x85 fim"},  // kept byte for byte
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(escapeControlCharacters(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace orvane
