/*
 * Resolves the configuration folder, the user's folder under it and the file path, all from one
 * override guarded by a mutex; an empty override means the fixed folder.
 */
#include "tunnel/wireguard.h"

#include <mutex>

#include "core/paths.h"
#include "platform/owner_only_files.h"

namespace orvane {
namespace {
std::mutex configDirMu;
std::string configDirOverride;  // guarded by configDirMu
}  // namespace

std::string wgConfigDir() {
  std::lock_guard lock(configDirMu);
  return configDirOverride.empty() ? std::string(kWgConfigDir) : configDirOverride;
}

std::string wgUserConfigDir() { return joinPath({wgConfigDir(), currentUserFolderName()}); }

std::string wgConfigPath() { return joinPath({wgUserConfigDir(), kWgConfigFile}); }

void setWgConfigDir(std::string dir) {
  std::lock_guard lock(configDirMu);
  configDirOverride = std::move(dir);
}

}  // namespace orvane
