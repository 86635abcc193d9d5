#pragma once
// Native values as script literals for pages: JSON in which nothing can end the script
// element holding it ("<", ">", "&", U+2028 and U+2029 are \u escapes).
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace orvane {

std::string uiJS(std::string_view text);
std::string uiJS(const char* text);
std::string uiJS(const std::string& text);
std::string uiJS(const nlohmann::json& value);

// Any value nlohmann/json can encode (records with to_json, lists, numbers). A value that
// cannot be encoded gives "null".
template <class T>
std::string uiJS(const T& value) {
  try {
    return uiJS(nlohmann::json(value));
  } catch (const std::exception&) {
    return "null";
  }
}

}  // namespace orvane
