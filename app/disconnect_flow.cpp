#include "app/disconnect_flow.h"

#include "app/connect_flow.h"
#include "app/tray_menu.h"
#include "core/config.h"
#include "core/log.h"
#include "platform/tray.h"
#include "screens/ui_screens.h"
#include "tunnel/tunnel_install.h"
#include "tunnel/tunnel_status.h"

namespace orvane {

void askDisconnect() {
  if (askConfirm("disc", loadConfig().ConnectedSite)) disconnect();
}

void disconnect() {
  if (!takeBusy()) return;
  logf("Desconectando...");
  Config c = loadConfig();
  const bool removed = teardownTunnel(c.IndustrialIP);
  // Forgotten whatever the removal's outcome: the user asked to be disconnected.
  c.ConnectedSite.clear();
  c.IndustrialIP.clear();
  saveConfig(c);
  refresh();
  if (!removed) {
    showMsg("info", "Conexão encerrada",
            "A conexão foi encerrada, mas não consegui confirmar a remoção completa do túnel.\n"
            "Se algum aplicativo (ex.: banco) acusar acesso remoto, reinicie o computador.");
  }
  releaseBusy();
}

void logoutAccount() {
  if (!takeBusy()) return;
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
  showMsg("success", "Conta desconectada", "Clique em Conectar para entrar com outra conta.");
  releaseBusy();
}

void quitApp() {
  // No busy flag: a flow that runs meanwhile ends with the process.
  if (tunnelInstalled()) {
    logf("Saindo — derrubando o túnel...");
    teardownTunnel(loadConfig().IndustrialIP);
  } else {
    deleteWgConfig();
  }
  tray().quit();
}

}  // namespace orvane
