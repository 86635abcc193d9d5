#include "tunnel/tunnel_install.h"

#include <chrono>
#include <optional>

#include "base/format.h"
#include "core/log.h"
#include "core/paths.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/owner_only_files.h"
#include "tunnel/process_runner.h"
#include "tunnel/tunnel_scripts.h"
#include "tunnel/tunnel_status.h"
#include "tunnel/wireguard.h"

namespace orvane {

std::string industrialIP;
int industrialPrefix = 0;

namespace {

// Deletes the script on every path out of the function that wrote it.
class ScriptFile {
 public:
  explicit ScriptFile(std::string path) : path_(std::move(path)) {}
  ~ScriptFile() { removeFile(path_); }  // a failed delete is ignored
  ScriptFile(const ScriptFile&) = delete;
  ScriptFile& operator=(const ScriptFile&) = delete;

 private:
  std::string path_;
};

Result<std::string> inTemporaryDirectory(const char* name) {
  auto dir = temporaryDirectory();
  if (dir.err) return dir;
  return {joinPath({dir.value, name}), {}};
}

}  // namespace

Result<std::string> tunnelScriptPath() { return inTemporaryDirectory("orvane-tunnel.bat"); }
Result<std::string> teardownScriptPath() { return inTemporaryDirectory("orvane-teardown.bat"); }

Error applyWgConfig(const std::string& conf) {
  if (Error err = createOwnerOnlyDirectory(wgConfigDir())) {
    return errorf("erro ao criar diretório WireGuard: %w", err);
  }
  // The configuration holds the tunnel's private key: never log it.
  if (Error err = writeOwnerOnlyFile(wgConfigPath(), conf)) {
    return errorf("erro ao salvar config: %w", err);
  }
  return {};
}

Error startTunnel() {
  auto path = tunnelScriptPath();
  if (path.err) return errorf("erro ao criar script: %w", path.err);
  const std::string& batPath = path.value;
  const std::string script =
      buildTunnelScript(wgExe(), wgConfigPath(), industrialIP, industrialPrefix);
  if (Error err = replaceFileContent(batPath, script)) {
    return errorf("erro ao criar script: %w", err);
  }
  ScriptFile cleanup(batPath);
  logf("Executando: %s", batPath);
  if (Error err = runElevated("cmd.exe", {"/c", batPath})) {
    return errorf("falha ao instalar túnel: %w", err);
  }
  return {};
}

void verifyIndustrialAlias() {
  if (industrialIP.empty()) return;
  for (int attempt = 0; attempt < 5; ++attempt) {
    ProcessOutput shown =
        runHidden(netshExe(), {"interface", "ipv4", "show", "addresses", std::string(kTunnelName)});
    // A substring test: "10.0.0.25" also matches an output that holds "10.0.0.250".
    if (shown.output.find(industrialIP) != std::string::npos) {
      logf("IP industrial aplicado na interface: %s", industrialIP);
      return;
    }
    sleepFor(std::chrono::seconds(1));
  }
  logf("AVISO: IP industrial %s não apareceu na interface do túnel", industrialIP);
}

void stopTunnel() {
  if (!tunnelInstalled()) return;
  runElevated(wgExe(), {"/uninstalltunnelservice", std::string(kTunnelName)});
}

bool teardownTunnel(const std::string& industrial) {
  const std::string address = isDottedQuad(industrial) ? industrial : std::string();
  if (!tunnelInstalled() && address.empty()) {
    deleteWgConfig();
    return true;
  }

  auto path = teardownScriptPath();
  const std::string& batPath = path.value;
  std::optional<ScriptFile> cleanup;
  if (Error err = path.err ? path.err
                           : replaceFileContent(batPath, buildTeardownScript(wgExe(), address))) {
    logf("teardown: erro ao criar script (%v); usando fallback simples", err);
    stopTunnel();
  } else {
    cleanup.emplace(batPath);
    if (Error err = runElevated("cmd.exe", {"/c", batPath})) {
      logf("teardown: falha ao executar o script elevado: %v", err);
    }
  }
  for (int attempt = 0; attempt < 6; ++attempt) {
    if (!tunnelInstalled()) {
      logf("Túnel removido — sem resíduo.");
      deleteWgConfig();
      return true;
    }
    sleepFor(std::chrono::milliseconds(500));
  }
  logf("AVISO: túnel ainda parece instalado após o teardown.");
  return false;
}

void deleteWgConfig() {
  const std::string path = wgConfigPath();
  if (!fileExists(path)) return;
  // The private key must not stay on the PC after its tunnel, above all not after a
  // sign-out: a failure is worth a line, the path is no secret.
  if (Error err = removeFile(path)) {
    logf("AVISO: configuração do túnel não apagada (%s): %v", path, err);
  }
}

}  // namespace orvane
