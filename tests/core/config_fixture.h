#pragma once
// A settings store in a temporary directory, with a fake secret store and host name; its
// machine-wide file counts as an administrator's, whoever wrote it.
#include "core/config.h"
#include "core/paths.h"
#include "platform/fake/fake_admin_only_files.h"
#include "platform/fake/fake_secret.h"
#include "platform/fake/fake_system.h"
#include "tests/support/seams.h"
#include "tests/support/temp_dir.h"

namespace orvane {

class ConfigFixture {
 public:
  ConfigFixture() {
    AppPaths paths;
    paths.userDir = dir.file("user");
    paths.userCfg = dir.file("user.json");
    paths.systemCfg = dir.file("system.json");
    paths.logPath = dir.file("log.txt");
    setAppPaths(paths);
  }
  ~ConfigFixture() { setAppPaths({}); }

  void writeUser(const std::string& text) const { dir.write("user.json", text); }
  void writeSystem(const std::string& text) const { dir.write("system.json", text); }
  std::string userFile() const { return dir.read("user.json"); }

  TempDir dir;
  FakeSecretProtector secrets;
  FakeSystemInfo machine;
  FakeAdminOnlyFiles machineWideTrust;
  ScopedSeam<SecretProtector> secretsSeam{replaceSecretProtector, secrets};
  ScopedSeam<SystemInfo> machineSeam{replaceSystemInfo, machine};
  ScopedSeam<AdminOnlyFiles> machineWideTrustSeam{replaceAdminOnlyFiles, machineWideTrust};
};

}  // namespace orvane
