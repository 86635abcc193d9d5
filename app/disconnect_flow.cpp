#include "app/disconnect_flow.h"

#include <atomic>

#include "app/connect_flow.h"
#include "app/tray_menu.h"
#include "core/config.h"
#include "core/log.h"
#include "platform/tray.h"
#include "screens/ui_screens.h"
#include "tunnel/tunnel_install.h"
#include "tunnel/tunnel_status.h"

namespace orvane {
namespace {

std::atomic<bool> quitStarted{false};

void tellAnotherFlowRuns() { showMsg("info", "Operação em andamento", kAnotherFlowRuns); }

// Asks `kind` when the action can run, and runs it on a confirmation. The busy flag is not
// held while the question is open (a connect clicked meanwhile must not be dropped), so a
// flow that began meanwhile is told too.
void askThenRun(const char* kind, const std::string& site, bool (*action)()) {
  if (flowRunning()) {
    tellAnotherFlowRuns();
    return;
  }
  if (askConfirm(kind, site) && !action()) tellAnotherFlowRuns();
}

}  // namespace

void askDisconnect() { askThenRun("disc", loadConfig().ConnectedSite, disconnect); }

void askLogout() { askThenRun("logout", "", logoutAccount); }

bool disconnect() {
  if (!takeBusy()) return false;
  logf("Desconectando...");
  Config c = loadConfig();
  const bool removed = teardownTunnel(c.IndustrialIP);
  // Forgotten whatever the removal's outcome: the user asked to be disconnected.
  c.ConnectedSite.clear();
  c.IndustrialIP.clear();
  saveConfig(c);
  refresh();
  // Released before the message: a "Conectar" clicked while it is open must not be dropped.
  releaseBusy();
  if (!removed) {
    showMsg("info", "Conexão encerrada",
            "A conexão foi encerrada, mas não consegui confirmar a remoção completa do túnel.\n"
            "Se algum aplicativo (ex.: banco) acusar acesso remoto, reinicie o computador.");
  }
  return true;
}

bool logoutAccount() {
  if (!takeBusy()) return false;
  Config c = loadConfig();
  if (tunnelInstalled()) {
    teardownTunnel(c.IndustrialIP);  // deletes the configuration once the removal is confirmed
  } else {
    // No tunnel reads it: the previous account's key must not stay on the PC.
    deleteWgConfig();
  }
  c.BackendToken.clear();
  c.ConnectedSite.clear();
  c.IndustrialIP.clear();
  saveConfig(c);
  refresh();
  // Released before the message, which asks the user to click "Conectar".
  releaseBusy();
  showMsg("success", "Conta desconectada", "Clique em Conectar para entrar com outra conta.");
  return true;
}

void quitApp() {
  // No busy flag: a flow that runs meanwhile ends with the process. One removal only, when
  // "Sair" and a close request from outside come together.
  if (quitStarted.exchange(true)) return;
  tunnelChangeBegins();
  if (tunnelInstalled()) {
    logf("Saindo — derrubando o túnel...");
    teardownTunnel(loadConfig().IndustrialIP);
  } else {
    deleteWgConfig();
  }
  tray().quit();
}

bool quitting() { return quitStarted; }

void resetQuitForNewRun() { quitStarted = false; }

}  // namespace orvane
