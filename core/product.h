#pragma once
// The product's fixed names and the maker's built-in addresses, in one place.
#include <string_view>

namespace orvane {

inline constexpr std::string_view kDisplayName = "Orvane Connect";
inline constexpr std::string_view kVersion = "2.2.1";

// Built-in base URLs, used where the settings file gives none.
inline constexpr std::string_view kDefaultPanelURL = "https://painel.orvane.com.br";
inline constexpr std::string_view kDefaultAPIURL = "https://api.orvane.com.br";

}  // namespace orvane
