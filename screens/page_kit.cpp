#include "screens/page_kit.h"

#include "ui/ui_js.h"

namespace orvane {

std::string uiPage(std::string_view css, std::string_view body) {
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

std::string replaceToken(std::string body, std::string_view token, std::string_view literal) {
  size_t at = body.find(token);
  if (at != std::string::npos) body.replace(at, token.size(), literal);
  return body;
}

}  // namespace orvane
