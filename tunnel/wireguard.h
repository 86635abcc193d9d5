#pragma once
// The names WireGuard for Windows uses for our one tunnel, and where its configuration lives.
#include <string>
#include <string_view>

namespace orvane {

inline constexpr std::string_view kTunnelName = "orvane";
inline constexpr std::string_view kServiceName = "WireGuardTunnel$orvane";
inline constexpr std::string_view kWgConfigDir = "C:\\ProgramData\\WireGuard";
inline constexpr std::string_view kWgConfigPath = "C:\\ProgramData\\WireGuard\\orvane.conf";

// The configuration folder and file in use: the fixed ones above unless a test moved them.
std::string wgConfigDir();
std::string wgConfigPath();
void setWgConfigDir(std::string dir);  // tests; empty restores the fixed folder

}  // namespace orvane
