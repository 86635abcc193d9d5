#pragma once
// The page kit every screen builds on: the page skeleton with the base stylesheet, and
// the ways native values go into a page:
//   1. fixed text and program constants: written into the markup directly;
//   2. short outside values between fixed tags: htmlEscape;
//   3. other outside texts: an empty element filled by fillScript (textContent);
//   4. values a page script needs: a bare token replaced by its uiJS literal
//      (replaceToken);
//   5. the logo: the "__LOGO__" image source, replaced by the dialog host.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane {

// The whole document: head, base stylesheet, `css`, then `body`. Nothing is escaped.
std::string uiPage(std::string_view css, std::string_view body);

// The base stylesheet (screens/base.css).
std::string_view baseCSS();

// "&", "<", ">" and both quotation marks as character references.
std::string htmlEscape(std::string_view text);

// One script element assigning each text to the textContent of the element with that id.
struct uiFill {
  std::string id;
  std::string text;
};
std::string fillScript(const std::vector<uiFill>& fills);

// `body` with the first occurrence of `token` replaced by `literal` (a uiJS result).
std::string replaceToken(std::string body, std::string_view token, std::string_view literal);

}  // namespace orvane
