// The about box and the update prompt.
#include <thread>

#include "backend/devices.h"
#include "core/desktop.h"
#include "core/product.h"
#include "platform/dialogs.h"
#include "screens/page_kit.h"
#include "screens/pages.h"
#include "screens/ui_screens.h"
#include "update/update.h"

namespace orvane {
namespace {

std::string withoutPrefix(std::string text, std::string_view prefix) {
  if (text.starts_with(prefix)) text.erase(0, prefix.size());
  return text;
}

// The pending update's version when it is newer than this program, else empty.
std::string newerPendingVersion() {
  // Holds updateMu while reading pendingUpdate and returns the version by value, so the caller
  // keeps no lock while it builds the screen.
  std::lock_guard lock(updateMu);
  // A pending update is reported only when newerVersion says it is ahead of kVersion; otherwise
  // the empty result means no update is shown.
  if (pendingUpdate && newerVersion(pendingUpdate->Version, kVersion)) {
    return pendingUpdate->Version;
  }
  return "";
}

}  // namespace

Error showAboutUI(const std::string& version, const std::string& status, bool connected,
                  const std::string& updNew, const std::string& machine,
                  const std::string& panelHost) {
  // Version and the two program constants are escaped into the markup; the pill and update tokens
  // get fixed words chosen by the flags, e.g. not connected gives "off" and an empty updNew gives
  // "ok".
  std::string body =
      fillTokens(pageTemplate(aboutHTML()), {{"__VERSION__", htmlEscape(version)},
                                             {"__PILL__", connected ? "" : "off"},
                                             {"__UPDATE__", updNew.empty() ? "ok" : "new"},
                                             {"__SUPPORT__", htmlEscape(kSupportEmail)},
                                             {"__NOTICE__", htmlEscape(kMakerNotice)}});
  std::string update = updNew.empty() ? "✓ Você está com a versão mais recente."
                                      : "⬆ Atualização disponível: v" + updNew;
  // Status, update line, machine ID and panel host are outside texts, so fillScript sets them as
  // textContent of the elements with those ids and they never become markup.
  body += fillScript({{"st", status}, {"up", update}, {"mid", machine}, {"pn", panelHost}});
  uiOpts o;
  o.title = "Sobre o Orvane Connect";
  o.width = 400;
  o.height = 530;
  o.html = uiPage(aboutCSS(), body);
  o.binds = [](const uiHandle& h) {
    return uiHandlers{
        {"goClose", uiAction([h] { h.Close(); })},
        {"goOpenPanel", uiAction([] { openPanel(); })},
        {"goSupport", uiAction([] { openURL("mailto:" + std::string(kSupportEmail)); })}};
  };
  return runUI(std::move(o));
}

void showAbout() {
  Config c = loadConfig();
  const bool connected = !c.ConnectedSite.empty();
  const std::string status = connected ? "Conectado — " + c.ConnectedSite : "Desconectado";
  const std::string updNew = newerPendingVersion();
  const std::string panelHost = withoutPrefix(withoutPrefix(c.PanelURL, "https://"), "http://");
  const std::string machine = machineID(c);
  const std::string version(kVersion);
  // A falsy Error means the page ran, and nothing more is shown. Only on an error does the same
  // information go out as a plain native message, which shows the full PanelURL instead of the
  // stripped host.
  if (!showAboutUI(version, status, connected, updNew, machine, panelHost)) return;
  std::string updateLine =
      updNew.empty() ? "Você está com a versão mais recente."
                     : "⬆ Atualização disponível: v" + updNew + " (use \"Atualizar\" no menu).";
  nativeDialogs().message(
      DialogKind::kPlain, "Sobre o Orvane Connect",
      "Orvane Connect\nVersão " + version + "\n\nStatus: " + status + "\n" + updateLine +
          "\n\nID desta máquina: " + machine + "\nPainel: " + c.PanelURL +
          "\nSuporte: " + std::string(kSupportEmail) + "\n\n" + std::string(kMakerNotice));
}

Error uiUpdatePrompt(const std::string& curV, const std::string& newV, UpdateWork onUpdate) {
  std::string body = fillTokens(pageTemplate(updatePromptHTML(), updatePromptJS()),
                                {{"__CURRENT__", htmlEscape(curV)}, {"__NEW__", htmlEscape(newV)}});
  uiOpts o;
  o.title = "Orvane Connect — atualização";
  o.width = 400;
  o.height = 400;
  o.html = uiPage(updatePromptCSS(), body);
  // onUpdate is moved into the binder once, and the goUpdate handler then copies it into each
  // thread it starts.
  o.binds = [onUpdate = std::move(onUpdate)](const uiHandle& h) {
    return uiHandlers{
        // The work ends the program or closes the prompt itself; the window may also be
        // closed meanwhile, and the work goes on.
        {"goUpdate", uiAction([onUpdate, h] {
           // The work runs on a detached thread, so the handler returns at once and the window
           // keeps responding. The thread owns its own copies of onUpdate and the handle, and a
           // null onUpdate makes the button do nothing.
           if (onUpdate) std::thread([onUpdate, h] { onUpdate(h); }).detach();
         })},
        {"goLater", uiAction([h] { h.Close(); })}};
  };
  return runUI(std::move(o));
}

}  // namespace orvane
