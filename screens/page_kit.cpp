/*
 * Turns page files and values into a screen's full HTML document, as pure string work with no
 * shared state. pageTemplate drops a page file's template parts and appends its scripts.
 * fillTokens and fillScript then put values into that body, and uiPage wraps the result with the
 * base stylesheet. htmlEscape prepares short outside values for markup, and pagePart pulls one
 * named piece out of a page file.
 */
#include "screens/page_kit.h"

#include "ui/ui_js.h"

namespace orvane {

std::string uiPage(std::string_view css, std::string_view body) {
  // The base stylesheet comes before the screen's own css, so the screen's rules come later in the
  // cascade.
  std::string page = "<!doctype html><html lang=\"pt-BR\"><head><meta charset=\"utf-8\"><style>\n";
  page += baseCSS();
  page += css;
  page += "</style></head><body>";
  page += body;
  page += "</body></html>";
  return page;
}

std::string htmlEscape(std::string_view text) {
  std::string out;
  // Reserves only the input size; each escaped character lengthens the output, e.g. the 3
  // characters "a&b" become the 7 characters "a&amp;b".
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      // Both kinds of quotation mark are escaped, so the result can sit inside an attribute quoted
      // either way.
      case '"':
        out += "&#34;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string fillScript(const std::vector<uiFill>& fills) {
  std::string script = "<script>";
  for (const uiFill& fill : fills) {
    // Assigned as text: whatever the value holds shows as typed and never becomes markup.
    script += "document.getElementById(" + uiJS(fill.id) + ").textContent=" + uiJS(fill.text) + ";";
  }
  return script + "</script>";
}

std::string fillTokens(std::string_view pageTemplate, const std::vector<uiToken>& tokens) {
  std::string page;
  page.reserve(pageTemplate.size());
  std::size_t at = 0;
  // Worked example: template "a__X__b" with token "__X__" → "1" gives "a1b"; with no tokens,
  // "a_b__" keeps one "_" at the "__", finds no further "__" and appends the rest, giving "a_b__"
  // unchanged.
  while (at < pageTemplate.size()) {
    // Tokens begin with "__"; at each such place the longest token that matches wins.
    std::size_t next = pageTemplate.find("__", at);
    if (next == std::string_view::npos) break;
    page.append(pageTemplate, at, next - at);
    const uiToken* match = nullptr;
    for (const uiToken& token : tokens) {
      if (!token.token.empty() && pageTemplate.substr(next).starts_with(token.token) &&
          (match == nullptr || token.token.size() > match->token.size())) {
        match = &token;
      }
    }
    if (match != nullptr) {
      page += match->value;  // never searched again
      at = next + match->token.size();
    } else {
      // No token matches here, so one underscore is kept and the search resumes one character on;
      // "___SITE__" thus still matches "__SITE__" at its second underscore.
      page += '_';
      at = next + 1;
    }
  }
  // The text after the last "__" (or the whole template when it has none) is appended here once
  // the search finds no more.
  if (at < pageTemplate.size()) page.append(pageTemplate, at);
  return page;
}

namespace {

constexpr std::string_view kPartOpen = "<template data-part=\"";
constexpr std::string_view kPartClose = "</template>";

}  // namespace

std::string pageMarkup(std::string_view file) {
  std::string markup;
  std::size_t at = 0;
  // Each template element, from its opening tag through its closing tag, is skipped, and the text
  // between elements is kept.
  for (std::size_t open; (open = file.find(kPartOpen, at)) != std::string_view::npos;) {
    markup.append(file, at, open - at);
    std::size_t close = file.find(kPartClose, open);
    // A template element with no closing tag drops everything from its opening tag to the end of
    // the file.
    if (close == std::string_view::npos) return markup;
    at = close + kPartClose.size();
  }
  markup.append(file, at);
  return markup;
}

std::string pagePart(std::string_view file, std::string_view name) {
  // The full opening tag with the closing quote and bracket, so the name must match exactly: "row"
  // does not find a part named "rows". Only the first part with that name is used.
  std::string open = std::string(kPartOpen) + std::string(name) + "\">";
  std::size_t begin = file.find(open);
  if (begin == std::string_view::npos) return {};
  begin += open.size();
  // The first closing tag after the opening one ends the part, so parts cannot hold nested
  // template elements.
  std::size_t end = file.find(kPartClose, begin);
  if (end == std::string_view::npos) return {};
  return std::string(file.substr(begin, end - begin));
}

std::string pageTemplate(std::string_view html, std::string_view js) {
  std::string body = pageMarkup(html);
  if (!js.empty()) body += "<script>\n" + std::string(js) + "</script>";
  // The shared keys script is always added, after the screen's own script, whether or not the
  // screen has one.
  body += "<script>\n" + std::string(keysJS()) + "</script>";
  return body;
}

}  // namespace orvane
