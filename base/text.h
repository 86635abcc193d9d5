#pragma once
// Small text helpers shared by the core and the Windows layer.
#include <string>
#include <string_view>

namespace orvane {

// UTF-8 <-> UTF-16. Invalid sequences become U+FFFD, so a conversion never fails.
std::u16string utf8ToUtf16(std::string_view utf8);
std::string utf16ToUtf8(std::u16string_view utf16);

// Decodes one code point at `pos`, advancing it; invalid bytes yield U+FFFD and advance by one.
char32_t decodeUtf8(std::string_view text, size_t& pos);
void appendUtf8(std::string& out, char32_t codePoint);

// The text with every control character (C0, DEL, C1) and the line and paragraph separators
// written as a backslash escape (a line feed becomes the two characters \n; likewise \r, \t,
// \x1b, \u0085, \u2028), so that it stays on one line; everything else, bytes that are not
// UTF-8 included, is kept as it is.
std::string escapeControlCharacters(std::string_view text);

std::string toLowerAscii(std::string_view text);
bool equalsIgnoringCase(std::string_view a, std::string_view b);  // ASCII letters only

// Standard Base64 (RFC 4648 alphabet, "=" padding). Decoding is strict: wrong length,
// characters outside the alphabet or bad padding fail.
std::string base64Encode(std::string_view bytes);
bool base64Decode(std::string_view text, std::string& bytes);

}  // namespace orvane
