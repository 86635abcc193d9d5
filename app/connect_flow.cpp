#include "app/connect_flow.h"

#include <chrono>
#include <mutex>

#include "app/tray_menu.h"
#include "backend/session.h"
#include "core/log.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "screens/ui_screens.h"
#include "tunnel/tunnel_commands.h"
#include "tunnel/tunnel_install.h"
#include "tunnel/tunnel_status.h"

namespace orvane {
namespace {

std::mutex busyMu;
bool busy = false;  // guarded by busyMu

constexpr int kServiceChecks = 15;
constexpr auto kServiceCheckPause = std::chrono::seconds(1);
constexpr auto kDoneShownFor = std::chrono::milliseconds(700);

// The backend rejected the token (401): forget it, so the next pass signs in again.
void forgetToken(Config& c) {
  c.BackendToken.clear();
  saveConfig(c);
}

bool fail(const std::string& site, const ConnectFailure& failure) {
  return connFail(site, failure.code, failure.description);
}

// The address part of the router's first LAN entry ("192.168.50.1/24" gives
// "192.168.50.1"); empty without entries.
std::string routerAddress(const wgConfigResponse& resp) {
  if (resp.PiLanIPs.empty()) return "";
  const std::string& first = resp.PiLanIPs.front();
  return first.substr(0, first.find('/'));
}

// The settings name no connection any more: its tunnel is gone, and the tray, the panel and
// the industrial IP's copy read them. Saved only when something changes.
void forgetConnection() {
  Config c = loadConfig();
  if (c.ConnectedSite.empty() && c.IndustrialIP.empty()) return;
  c.ConnectedSite.clear();
  c.IndustrialIP.clear();
  saveConfig(c);
}

// Up to 15 checks one second apart; true at the first that sees the service running.
bool waitForService() {
  for (int check = 0; check < kServiceChecks; ++check) {
    sleepFor(kServiceCheckPause);
    if (getWgStatus().state == kWgRunning) return true;
  }
  return false;
}

}  // namespace

bool takeBusy() {
  {
    std::lock_guard lock(busyMu);
    if (busy) return false;
    busy = true;
  }
  tunnelChangeBegins();
  return true;
}

void releaseBusy() {
  std::lock_guard lock(busyMu);
  busy = false;
}

bool flowRunning() {
  std::lock_guard lock(busyMu);
  return busy;
}

void connectFlow() {
  if (!takeBusy()) return;
  while (tryConnect()) {
  }
  refresh();
  releaseBusy();
}

bool tryConnect() {
  // An installed tunnel goes first, with a prompt of its own. Once none is left, the old
  // site is forgotten, whatever this attempt ends in, and the tray says so at once: a
  // switch must not leave it naming a router, or offering an address, it no longer reaches.
  if (stopTunnel()) {
    forgetConnection();
    refresh();
  }
  Config c = loadConfig();
  // Pass 1 exists only for a token the backend rejected in pass 0: one renewal per attempt.
  for (int pass = 0; pass < 2; ++pass) {
    if (!ensureToken(c)) return false;
    DevicesResult listed = fetchDevices(c);
    if (listed.status == 401) {
      forgetToken(c);
      continue;
    }
    if (listed.err) {
      logf("ERRO fetchDevices: %v", listed.err);
      return fail("", kE100);
    }
    if (listed.devices.empty()) {
      showEmptyAccount(c);
      return false;
    }
    const backendDevice* picked = pickDevice(listed.devices);
    if (picked == nullptr) return false;
    const backendDevice dev = *picked;
    uiHandle prog = uiConnectingOpen(dev.Name);
    WgConfigResult fetched = fetchWgConfig(c, dev.ID);
    if (fetched.status == 401) {
      prog.CloseWait();
      forgetToken(c);
      continue;
    }
    if (fetched.err) {
      logf("ERRO fetchWgConfig: %v", fetched.err);
      prog.CloseWait();
      return fail(dev.Name, kE103);
    }
    return finishConnect(c, dev, fetched.config, prog);
  }
  return false;  // rejected twice: the flow ends without a word
}

bool finishConnect(Config& c, const backendDevice& dev, const wgConfigResponse& resp,
                   const uiHandle& prog) {
  // Checked before anything is written: only a dotted quad may reach the tunnel script.
  if (!resp.IndustrialIP.empty() && !isDottedQuad(resp.IndustrialIP)) {
    logf("ERRO fetchWgConfig: %v", errUnexpectedAnswer);
    prog.CloseWait();
    return fail(dev.Name, kE103);
  }
  industrialIP = resp.IndustrialIP;
  industrialPrefix = resp.IndustrialPrefixLen;
  if (!industrialIP.empty()) logf("IP industrial da sessão: %s/%d", industrialIP, industrialPrefix);
  logf("Conectando ao site: %s", dev.Name);

  if (Error err = applyWgConfig(resp.WgConfig)) {
    logf("ERRO applyWgConfig: %v", err);
    prog.CloseWait();
    return fail(dev.Name, kE104);
  }
  uiProgStep(prog, 1);  // the page now asks the user to confirm the Windows prompt
  if (Error err = startTunnel()) {
    logf("ERRO startTunnel: %v", err);
    // Nothing was installed (the prompt refused, or the command never made): the private
    // key must not stay on the PC for a tunnel that does not exist.
    deleteWgConfig();
    prog.CloseWait();
    return fail(dev.Name, kE102);
  }
  uiProgStep(prog, 2);
  const bool running = waitForService();
  uiProgStep(prog, 3);
  verifyIndustrialAlias();  // only logs; also when the service never ran
  if (!running) {
    logf("ERRO: serviço do túnel não ficou RUNNING em 15s");
    prog.CloseWait();
    return fail(dev.Name, kE105);  // the service stays; the next attempt removes it
  }

  c.ConnectedSite = dev.Name;
  c.IndustrialIP = industrialIP;
  saveConfig(c);
  refresh();
  logf("Conectado ao site: %s", dev.Name);
  uiProgDone(prog);
  sleepFor(kDoneShownFor);
  prog.CloseWait();
  // Without pages there is no success message: the tray shows the new state.
  uiConnSuccess(dev.Name, routerAddress(resp), resp.IndustrialIP, dev.LastStatus.WanActive);
  return false;
}

bool connFail(const std::string& site, const std::string& code, const std::string& desc) {
  Result<bool> retry = uiConnFail(site, code, desc);
  if (!retry.err) return retry.value;
  // The native message offers no retry.
  nativeDialogs().message(DialogKind::kError, "Orvane Connect — falha ao conectar",
                          format("%s\n\nCódigo: %s — consulte o manual do roteador.", desc, code));
  return false;
}

}  // namespace orvane
