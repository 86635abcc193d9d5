// The screens of a connection attempt: progress, success and failure.
#include "base/format.h"
#include "core/desktop.h"
#include "screens/page_kit.h"
#include "screens/pages.h"
#include "screens/ui_screens.h"
#include "ui/ui_js.h"

namespace orvane {
namespace {

// Shared window options for the connection screens; only the height differs: 480 for progress and
// success, 460 for failure.
uiOpts connectionWindow(int height) {
  uiOpts o;
  o.title = "Orvane Connect";
  o.width = 400;
  o.height = height;
  return o;
}

// The row value for the router's uplink kind; empty (no row) for any other kind.
std::string uplinkLabel(const std::string& wanKind) {
  // Any other kind, the empty one included, yields "", and successRows then leaves out the uplink
  // row.
  if (wanKind == "wifi") return "📶 Wi-Fi";
  if (wanKind == "modem") return "📡 Modem 4G";
  if (wanKind == "ethernet") return "🔌 Cabo";
  return "";
}

std::string successRows(const std::string& routerIP, const std::string& notebookIP,
                        const std::string& wanKind) {
  // Each row is built from the "row" part of the success page file; if the file has no such part,
  // every row comes out empty.
  const std::string row = pagePart(successHTML(), "row");
  std::string rows;
  auto add = [&](const char* label, const std::string& value) {
    // A row is added only for a non-empty value, so an unknown IP or uplink kind simply drops its
    // line instead of showing a blank value.
    if (!value.empty()) rows += fillTokens(row, {{"__LABEL__", label}, {"__VALUE__", value}});
  };
  add("IP do roteador", htmlEscape(routerIP));
  add("IP deste notebook", htmlEscape(notebookIP));
  add("Conexão do roteador", uplinkLabel(wanKind));
  return rows;
}

}  // namespace

uiHandle uiConnectingOpen(const std::string& site) {
  // The site goes in as a uiJS literal for the page script rather than as markup.
  std::string body =
      fillTokens(pageTemplate(progressHTML(), progressJS()), {{"__SITE__", uiJS(site)}});
  uiOpts o = connectionWindow(480);
  o.html = uiPage(progressCSS(), body);
  // Opens the window without waiting for it; if it cannot open, a default-constructed handle is
  // returned instead of an error.
  Result<uiHandle> opened = runUIAsync(std::move(o));
  return opened.ok() ? opened.value : uiHandle{};
}

// Calls the page's window.setStep with the step number, e.g. i = 2 runs "window.setStep(2)".
void uiProgStep(const uiHandle& h, int i) { h.Eval(format("window.setStep(%d)", i)); }

void uiProgDone(const uiHandle& h) { h.Eval("window.setDone()"); }

Error uiConnSuccess(const std::string& site, const std::string& routerIP,
                    const std::string& notebookIP, const std::string& wanKind) {
  std::string body = fillTokens(pageTemplate(successHTML()),
                                {{"__ROWS__", successRows(routerIP, notebookIP, wanKind)}});
  body += fillScript({{"site", site}});
  uiOpts o = connectionWindow(480);
  o.html = uiPage(successCSS(), body);
  o.binds = [](const uiHandle& h) {
    // goPanel opens the panel first and only then closes the success window.
    return uiHandlers{{"goClose", uiAction([h] { h.Close(); })}, {"goPanel", uiAction([h] {
                                                                    openPanel();
                                                                    h.Close();
                                                                  })}};
  };
  return runUI(std::move(o));
}

Result<bool> uiConnFail(const std::string& site, const std::string& code, const std::string& desc) {
  std::string message = site.empty() ? "Não foi possível estabelecer a conexão."
                                     : "Não foi possível estabelecer a conexão com o " + site + ".";
  std::string body = pageTemplate(failureHTML());
  body += fillScript({{"fm", message}, {"cd", code}, {"ds", desc}});
  // The slot starts false, so a window closed without either button counts as no retry.
  auto retry = makeResult(false);
  uiOpts o = connectionWindow(460);
  o.html = uiPage(failureCSS(), body);
  o.binds = [retry](const uiHandle& h) {
    return uiHandlers{{"goClose", uiAction([retry, h] { retry->answer(h, false); })},
                      {"goRetry", uiAction([retry, h] { retry->answer(h, true); })}};
  };
  // If the window could not run, the result is false with runUI's error; otherwise it is the
  // answer kept by goClose (false) or goRetry (true).
  if (Error err = runUI(std::move(o))) return {false, err};
  return {retry->get(), {}};
}

}  // namespace orvane
