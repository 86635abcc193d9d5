// The tray panel: its state, its body and its window.
#include <atomic>
#include <memory>
#include <thread>

#include "core/product.h"
#include "screens/page_kit.h"
#include "screens/pages.h"
#include "screens/ui_panel.h"

namespace orvane {
namespace {

std::string part(std::string_view name) { return pagePart(trayPanelHTML(), name); }

// "Roteador: <b>site</b>", then on a new line the industrial IP or else the network.
// Each value is escaped: it sits in markup between fixed tags.
std::string connectedDetail(const Config& c, const std::string& subnet) {
  std::string site = c.ConnectedSite.empty() ? "Roteador" : c.ConnectedSite;
  std::string detail = fillTokens(part("router-line"), {{"__SITE__", htmlEscape(site)}});
  if (!c.IndustrialIP.empty()) {
    detail += fillTokens(part("industrial-line"), {{"__ADDRESS__", htmlEscape(c.IndustrialIP)}});
  } else if (!subnet.empty()) {
    detail += fillTokens(part("network-line"), {{"__ADDRESS__", htmlEscape(subnet)}});
  }
  return detail;
}

}  // namespace

TrayPanelState trayPanelState(const Config& c, const WgStatus& status, bool stopped) {
  if (c.BackendToken.empty()) return TrayPanelState::kNoAccount;
  if (status.state == kWgRunning) return TrayPanelState::kConnected;
  if (status.state == kWgNotRunning && stopped) return TrayPanelState::kStopped;
  return TrayPanelState::kDisconnected;
}

std::string trayPanelBody(TrayPanelState state, const Config& c, const std::string& subnet) {
  std::string headline, detail, actions;
  switch (state) {
    case TrayPanelState::kNoAccount:
      headline = "Sem conta conectada";
      detail = "Entre com sua conta Orvane para acessar seus roteadores.";
      actions = fillTokens(part("signed-out-actions"),
                           {{"__CODE__", "login"}, {"__LABEL__", "Entrar na conta"}});
      break;
    case TrayPanelState::kDisconnected:
      headline = "Desconectado";
      detail = "Clique em Conectar para acessar seu roteador.";
      actions = fillTokens(part("signed-out-actions"),
                           {{"__CODE__", "connect"}, {"__LABEL__", "Conectar"}});
      break;
    case TrayPanelState::kStopped:
      headline = "Túnel parado";
      detail =
          "O túnel está instalado, mas não está em execução. Conecte de novo ou desconecte "
          "para removê-lo.";
      actions = part("stopped-actions");
      break;
    case TrayPanelState::kConnected:
      headline = "Conectado";
      detail = connectedDetail(c, subnet);
      actions = part("connected-actions");
      break;
  }
  std::string foot = state == TrayPanelState::kNoAccount ? "" : part("logout-button");
  foot += part("quit-button");
  return fillTokens(pageTemplate(trayPanelHTML()),
                    {{"__DOT__", state == TrayPanelState::kConnected ? "on" : "off"},
                     {"__HEADLINE__", headline},
                     {"__DETAIL__", detail},
                     {"__ACTIONS__", actions},
                     {"__FOOT__", foot},
                     {"__VERSION__", std::string(kVersion)}});
}

uiOpts trayPanelWindow() {
  uiOpts o;
  o.title = "Orvane Connect";
  o.width = 340;
  o.height = 495;
  o.borderless = true;
  o.anchorBR = true;
  o.tryLock = true;
  return o;
}

void showTrayPanel(const TrayPanelHooks& hooks) {
  WgStatus status = getWgStatus();
  Config c = loadConfig();
  const bool stopped = hooks.tunnelStopped && hooks.tunnelStopped();
  uiOpts o = trayPanelWindow();
  o.html =
      uiPage(trayPanelCSS(), trayPanelBody(trayPanelState(c, status, stopped), c, status.network));
  auto runAction = hooks.runAction;
  // One action per showing: a double click would otherwise ask its question twice.
  auto acted = std::make_shared<std::atomic<bool>>(false);
  o.binds = [runAction, acted](const uiHandle& h) {
    return uiHandlers{
        {"goClose", uiAction([h] { h.Close(); })},
        // The panel closes first, so the dialogs of the action follow it in the window.
        {"goAct", uiAction1([runAction, acted, h](const std::string& code) {
           if (acted->exchange(true)) return;
           std::thread([runAction, h, code] {
             h.CloseWait();
             if (runAction) runAction(code);
           }).detach();
         })}};
  };
  Result<uiHandle> opened = runUIAsync(std::move(o));
  if (!opened.ok()) return;  // another dialog is open, or no page can be shown: silently
  if (hooks.watchFocus) std::thread(hooks.watchFocus, opened.value).detach();
  opened.value.Done()->wait();
}

}  // namespace orvane
