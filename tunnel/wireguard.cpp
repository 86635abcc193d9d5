#include "tunnel/wireguard.h"

#include <mutex>

#include "core/paths.h"

namespace orvane {
namespace {
std::mutex configDirMu;
std::string configDirOverride;  // guarded by configDirMu
}  // namespace

std::string wgConfigDir() {
  std::lock_guard lock(configDirMu);
  return configDirOverride.empty() ? std::string(kWgConfigDir) : configDirOverride;
}

std::string wgConfigPath() {
  std::lock_guard lock(configDirMu);
  if (configDirOverride.empty()) return std::string(kWgConfigPath);
  return joinPath({configDirOverride, std::string(kTunnelName) + ".conf"});
}

void setWgConfigDir(std::string dir) {
  std::lock_guard lock(configDirMu);
  configDirOverride = std::move(dir);
}

}  // namespace orvane
