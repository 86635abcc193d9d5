#include "app/tray_menu.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "app/connect_flow.h"
#include "app/disconnect_flow.h"
#include "app/tray_panel_actions.h"
#include "app/update_flow.h"
#include "assets/assets.h"
#include "core/config.h"
#include "core/desktop.h"
#include "core/log.h"
#include "core/product.h"
#include "platform/clock.h"
#include "screens/ui_screens.h"
#include "tunnel/tunnel_install.h"
#include "tunnel/tunnel_status.h"
#include "ui/ui.h"

namespace orvane {

TrayItem mStatus, mUpdate, mIP, mIndustrial, mConnect, mSwitch, mDisconnect;

namespace {

// The items only the menu loop knows.
TrayItem mPanel, mLog, mAbout, mLogout, mQuit;

constexpr auto kStatusPeriod = std::chrono::seconds(5);
// A service that starts takes a few seconds; one that is still not running after three
// passes in a row (10 to 15 seconds) has stopped, or never started.
constexpr int kPassesUntilStopped = 3;

// What the passes remember, under passMu: they run one at a time, so that each one judges
// the service against the pass before it.
std::mutex passMu;
int lastState = kWgAbsent;     // of the previous pass; never "running" after a change of ours
int stoppedPasses = 0;         // passes in a row in state 2 with no change of ours
bool leftoverChecked = false;  // in this stretch of passes without a service
unsigned changesSeen = 0;      // tunnelChanges at the previous pass
std::atomic<unsigned> tunnelChanges{0};
std::atomic<bool> shownStopped{false};

// The web panel's host name, the tooltip of its item.
std::string panelHost() {
  std::string_view url = kDefaultPanelURL;
  url.remove_prefix(url.find("://") + 3);
  return std::string(url);
}

void startTask(void (*task)()) { std::thread(task).detach(); }

void buildMenu() {
  TrayFacility& t = tray();
  mStatus = t.addItem("Status: verificando...", "");
  mStatus.disable();
  mUpdate = t.addItem("", "Baixar e instalar a nova versão");
  mUpdate.hide();
  mIP = t.addItem("", "");
  mIP.disable();
  mIP.hide();
  mIndustrial = t.addItem("", "Clique para copiar o IP industrial");
  mIndustrial.hide();
  t.addSeparator();
  mConnect = t.addItem("Conectar", "Ativar acesso remoto");
  mSwitch = t.addItem("Trocar Roteador", "Conectar a outro roteador");
  mDisconnect = t.addItem("Desconectar", "Desativar acesso remoto");
  t.addSeparator();
  mPanel = t.addItem("Abrir painel de controle", panelHost());
  mLog = t.addItem("Diagnóstico (abrir log)", "");
  mAbout = t.addItem("Sobre o Orvane Connect", "Versão e informações do aplicativo");
  mLogout = t.addItem("Sair da conta", "Desconectar e trocar de conta");
  t.addSeparator();
  mQuit = t.addItem("Sair (desconecta a VPN)", "Encerra a conexão e fecha o app");
}

// Copies the industrial IP of the settings and says so in the item until the next pass.
void copyIndustrialIP() {
  const std::string ip = loadConfig().IndustrialIP;
  if (ip.empty()) return;
  copyToClipboard(ip);
  mIndustrial.setTitle("IP industrial copiado: " + ip);
}

// The record the update checker stored (read under its lock); the prompt runs on a task.
void startUpdatePrompt() {
  std::optional<latestInfo> pending = currentPendingUpdate();
  std::thread([pending] { showUpdatePrompt(pending); }).detach();
}

// The columns of a pass, in order: icon, status, network, industrial IP, the three actions,
// tooltip.
void showDisconnected() {
  TrayFacility& t = tray();
  t.setIcon(iconOffICO());
  mStatus.setTitle("Status: Desconectado");
  mIP.hide();
  mIndustrial.hide();
  mConnect.enable();
  mSwitch.disable();
  mDisconnect.disable();
  t.setTooltip("Orvane Connect — Desconectado");
}

// The service exists but has not run for three passes: nothing is reachable, and the
// tunnel can be connected again or removed.
void showStopped() {
  TrayFacility& t = tray();
  t.setIcon(iconOffICO());
  mStatus.setTitle("Status: Túnel parado");
  mIP.hide();
  mIndustrial.hide();
  mConnect.enable();
  mSwitch.disable();
  mDisconnect.enable();  // removes the stopped tunnel
  t.setTooltip("Orvane Connect — Túnel parado");
}

void showConnected(const std::string& network) {
  TrayFacility& t = tray();
  t.setIcon(iconOnICO());
  // The settings are read afresh for each use: they are the truth, not a flow's memory.
  const std::string site = loadConfig().ConnectedSite;
  mStatus.setTitle(site.empty() ? "Status: Conectado" : "Status: Conectado — " + site);
  if (!network.empty()) mIP.setTitle("Rede acessível: " + network);  // stays disabled
  const std::string industrial = loadConfig().IndustrialIP;
  if (industrial.empty()) {
    mIndustrial.hide();
  } else {
    mIndustrial.setTitle("IP industrial: " + industrial + " (clique p/ copiar)");
  }
  mConnect.disable();
  mSwitch.enable();
  mDisconnect.enable();
  t.setTooltip("Orvane Connect — Conectado");
}

// Whether the tunnel is the program's own business now: a flow changes it, or began to
// since the previous pass (and may have ended already).
bool ownChangeSincePreviousPass() {
  const unsigned changes = tunnelChanges;
  const bool began = changes != changesSeen;
  changesSeen = changes;
  return began || flowRunning() || quitting() || updateInProgress();
}

// The tunnel stopped running and nobody here asked for it: said once, in the log and in
// a notification beside the icon.
void announceLostConnection() {
  const std::string site = loadConfig().ConnectedSite;
  const std::string text = site.empty() ? "Conexão perdida." : "Conexão com " + site + " perdida.";
  logf("AVISO: %s", text);
  tray().notify("Orvane Connect", text);
}

}  // namespace

void tunnelChangeBegins() { ++tunnelChanges; }

bool tunnelShownStopped() { return shownStopped; }

void refresh() {
  std::lock_guard lock(passMu);
  const WgStatus status = getWgStatus();
  // Asked after the query, so that a change of ours that began before it counts.
  const bool own = ownChangeSincePreviousPass();
  if (lastState == kWgRunning && status.state != kWgRunning && !own) announceLostConnection();
  lastState = own ? kWgAbsent : status.state;
  stoppedPasses = status.state == kWgNotRunning && !own ? stoppedPasses + 1 : 0;
  shownStopped = stoppedPasses >= kPassesUntilStopped;
  if (status.state != kWgAbsent || own) leftoverChecked = false;

  switch (status.state) {
    case kWgAbsent:
      showDisconnected();
      // Once per stretch without a service, not every pass: a program killed after writing
      // the configuration, or in the middle of a removal, left the private key behind.
      if (!own && !leftoverChecked) {
        leftoverChecked = true;
        deleteLeftoverWgConfig();
      }
      break;
    case kWgRunning:
      showConnected(status.network);
      break;
    default:
      if (shownStopped) {
        showStopped();
      } else {  // starting or stopping: everything else stays as the last pass left it
        mStatus.setTitle("Status: verificando...");
      }
      break;
  }
}

void statusLoop() {
  for (;;) {
    refresh();
    sleepFor(kStatusPeriod);
  }
}

void menuLoop() {
  for (;;) {
    const TrayItem clicked = tray().waitForClick();
    if (!clicked) return;  // the tray has quit
    if (clicked == mUpdate) {
      startUpdatePrompt();
    } else if (clicked == mIndustrial) {
      copyIndustrialIP();
    } else if (clicked == mConnect || clicked == mSwitch) {
      startTask(connectFlow);
    } else if (clicked == mDisconnect) {
      startTask(askDisconnect);
    } else if (clicked == mPanel) {
      openPanel();
    } else if (clicked == mLog) {
      openLog();
    } else if (clicked == mAbout) {
      startTask(showAbout);
    } else if (clicked == mLogout) {
      startTask(askLogout);
    } else if (clicked == mQuit) {
      // Asked here, so that clicks meanwhile are dropped; confirmed, the loop ends for good.
      if (askConfirm("quit", "")) {
        quitApp();
        return;
      }
    }
  }
}

namespace {

// A new run of the program: nothing remembered of passes or a quit before it.
void resetStatusMemory() {
  std::lock_guard lock(passMu);
  lastState = kWgAbsent;
  stoppedPasses = 0;
  leftoverChecked = false;
  changesSeen = tunnelChanges;
  shownStopped = false;
  resetQuitForNewRun();
}

}  // namespace

void onReady() {
  resetStatusMemory();
  installLoginPrompt();  // the login page, and its native fallbacks, behind doLogin
  TrayFacility& t = tray();
  // A close request from outside (taskkill without /F, another program) ends the program
  // as "Sair" does, without its question: the tunnel does not outlive the program.
  t.setCloseRequestHandler([] { startTask(quitApp); });
  t.setIcon(iconOffICO());
  t.setTooltip(kStartTooltip);
  buildMenu();
  setUpdateMenuItem(mUpdate);  // before the checker starts: it retitles and shows the item
  startTask(updateChecker);
  // Asked once: installing or removing WebView2 takes effect at the next start.
  if (uiAvailable()) {
    t.setLeftClickHandler(startTrayPanel);
    t.setRightClickHandler(startTrayPanel);
  }
  startTask(menuLoop);
  startTask(statusLoop);
}

}  // namespace orvane
