#include "ui/ui_js.h"

#include "base/json.h"

namespace orvane {

std::string uiJS(std::string_view text) { return jsonQuote(text); }
std::string uiJS(const char* text) { return jsonQuote(text); }
std::string uiJS(const std::string& text) { return jsonQuote(text); }

std::string uiJS(const nlohmann::json& value) {
  std::string dumped;
  try {
    // Invalid UTF-8 inside strings becomes U+FFFD instead of failing the whole value.
    dumped = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  } catch (const std::exception&) {
    return "null";
  }
  // These characters occur only inside string literals of the dump, where a \u escape
  // means the same; outside script they could end the element holding the literal.
  std::string out;
  out.reserve(dumped.size());
  for (size_t i = 0; i < dumped.size(); ++i) {
    char c = dumped[i];
    if (c == '<') {
      out += "\\u003c";
    } else if (c == '>') {
      out += "\\u003e";
    } else if (c == '&') {
      out += "\\u0026";
    } else if (c == '\xE2' && i + 2 < dumped.size() && dumped[i + 1] == '\x80' &&
               (dumped[i + 2] == '\xA8' || dumped[i + 2] == '\xA9')) {
      out += dumped[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace orvane
