#include "tunnel/tunnel_install.h"

#include <chrono>

#include "base/format.h"
#include "core/log.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/owner_only_files.h"
#include "tunnel/process_runner.h"
#include "tunnel/tunnel_commands.h"
#include "tunnel/tunnel_status.h"
#include "tunnel/wireguard.h"

namespace orvane {

std::string industrialIP;
int industrialPrefix = 0;

namespace {

// The shared folder or the user's own: refused ones are logged here, and repaired ones.
Error ensureConfigFolder(const std::string& path,
                         Result<FolderState> (*ensure)(const std::string&)) {
  Result<FolderState> state = ensure(path);
  if (state.err) {
    logf("ERRO pasta de configuração do WireGuard: %v", state.err);
    return state.err;
  }
  if (state.value == FolderState::kRepaired) {
    logf("AVISO: permissões da pasta %s corrigidas", path);
  }
  return {};
}

}  // namespace

Error applyWgConfig(const std::string& conf) {
  if (Error err = ensureConfigFolder(wgConfigDir(), ensureSharedFolder)) {
    return errorf("erro ao criar diretório WireGuard: %w", err);
  }
  if (Error err = ensureConfigFolder(wgUserConfigDir(), ensureOwnerOnlyFolder)) {
    return errorf("erro ao criar diretório WireGuard: %w", err);
  }
  // The configuration holds the tunnel's private key: never log it.
  if (Error err = writeOwnerOnlyFile(wgConfigPath(), conf)) {
    return errorf("erro ao salvar config: %w", err);
  }
  return {};
}

Error startTunnel() {
  Result<ElevatedCmd> cmd =
      buildTunnelCommand(wgExe(), wgConfigPath(), industrialIP, industrialPrefix);
  if (cmd.err) return errorf("erro ao criar script: %w", cmd.err);
  logf("Executando: %s", cmd.value.commandLine());
  if (Error err = runElevatedCmd(cmd.value, true)) {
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

bool stopTunnel() {
  if (tunnelInstalled()) {
    runElevated(wgExe(), {"/uninstalltunnelservice", std::string(kTunnelName)});
    if (tunnelInstalled()) return false;  // refused or failed: the tunnel still reads it
  }
  deleteWgConfig();
  return true;
}

bool teardownTunnel(const std::string& industrial) {
  const std::string address = isDottedQuad(industrial) ? industrial : std::string();
  if (!tunnelInstalled() && address.empty()) {
    deleteWgConfig();
    return true;
  }

  Result<ElevatedCmd> cmd = buildTeardownCommand(wgExe(), address);
  if (cmd.err) {
    logf("teardown: erro ao criar script (%v); usando fallback simples", cmd.err);
    stopTunnel();
  } else if (Error err = runElevatedCmd(cmd.value, true)) {
    logf("teardown: falha ao executar o script elevado: %v", err);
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

bool deleteLeftoverWgConfig() {
  const std::string path = wgConfigPath();
  // A metadata query, no read: the status loop asks this while the PC is idle.
  if (!fileExists(path)) return false;
  logf("AVISO: configuração do túnel sem túnel instalado; apagando (%s)", path);
  deleteWgConfig();
  return true;
}

}  // namespace orvane
