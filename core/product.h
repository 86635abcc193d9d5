#pragma once
// The product's fixed names and the maker's built-in addresses, in one place.
#include <string_view>

namespace orvane {

inline constexpr std::string_view kDisplayName = "Orvane Connect";
inline constexpr std::string_view kVersion = "2.2.1";

// Where users write to the maker (the login, empty-account and about screens).
inline constexpr std::string_view kSupportEmail = "suporte@orvane.com.br";
// The maker's closing line of the about box.
inline constexpr std::string_view kMakerNotice = "© Orvane Tecnologia Industrial Ltda.";

// Built-in base URLs, used where the settings file gives none.
inline constexpr std::string_view kDefaultPanelURL = "https://painel.orvane.com.br";
inline constexpr std::string_view kDefaultAPIURL = "https://api.orvane.com.br";

}  // namespace orvane
