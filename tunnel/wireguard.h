#pragma once
// The names WireGuard for Windows uses for our one tunnel, and where its configuration lives.
#include <string>
#include <string_view>

namespace orvane {

inline constexpr std::string_view kTunnelName = "orvane";
inline constexpr std::string_view kServiceName = "WireGuardTunnel$orvane";
// Shared by every user of the PC; each keeps the configuration in a folder of their own
// (named by the account's SID) inside it, so that users can connect in turn and none can
// read or replace another's (platform/owner_only_files.h).
inline constexpr std::string_view kWgConfigDir = "C:\\ProgramData\\WireGuard";
inline constexpr std::string_view kWgConfigFile = "orvane.conf";  // base name: the tunnel name

// The folders and the file in use: the fixed folder above unless a test moved it.
std::string wgConfigDir();
std::string wgUserConfigDir();         // wgConfigDir()\<current user>
std::string wgConfigPath();            // wgUserConfigDir()\orvane.conf
void setWgConfigDir(std::string dir);  // tests; empty restores the fixed folder

}  // namespace orvane
