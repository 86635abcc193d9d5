// The message and confirmation dialogs.
#include "platform/dialogs.h"
#include "screens/page_kit.h"
#include "screens/pages.h"
#include "screens/ui_screens.h"

namespace orvane {
namespace {

// Holds the page's kind word and icon for a message, plus the native dialog kind used when the
// page cannot be shown.
struct MessageKind {
  const char* kind;
  const char* icon;
  DialogKind fallback;
};
// Any kind outside the table shows as "info".
MessageKind messageKind(const std::string& kind) {
  if (kind == "success") return {"success", "✓", DialogKind::kInformation};
  if (kind == "error") return {"error", "✕", DialogKind::kError};
  return {"info", "ⓘ", DialogKind::kInformation};
}

// title, message and confirmLabel fill the page; nativeQuestion is the shorter text that
// askConfirm shows when the page fails.
struct ConfirmKind {
  const char* icon;
  std::string title, message, confirmLabel, nativeQuestion;
};
ConfirmKind confirmKind(const std::string& kind, const std::string& site) {
  if (kind == "logout") {
    return {"👤", "Sair da conta?",
            "A conexão será encerrada e você precisará entrar novamente para usar o Orvane "
            "Connect.",
            "Sair da conta",
            "Sair da conta?\nA conexão será encerrada e será preciso entrar de novo."};
  }
  if (kind == "quit") {
    return {"⏻", "Sair do Orvane Connect?",
            "A conexão VPN será encerrada e o aplicativo será fechado. Para reconectar, abra o "
            "Orvane Connect novamente.",
            "Encerrar e sair", "Sair do Orvane Connect?\nA conexão VPN será encerrada."};
  }
  // Every kind other than "logout" and "quit" gets the disconnect dialog. The site is named only
  // for "disc" with a non-empty site, e.g. kind "disc" and site "R1" give "A conexão com o R1 será
  // encerrada…".
  std::string message =
      kind == "disc" && !site.empty()
          ? "A conexão com o " + site +
                " será encerrada. Você pode reconectar a qualquer momento pela bandeja."
          : "A conexão será encerrada. Você pode reconectar a qualquer momento pela bandeja.";
  return {"🔌", "Desconectar do roteador?", message, "Desconectar", "Desconectar do roteador?"};
}

uiOpts dialogWindow(int width, int height) {
  uiOpts o;
  o.title = "Orvane Connect";
  o.width = width;
  o.height = height;
  return o;
}

}  // namespace

void showMsg(const std::string& kind, const std::string& title, const std::string& msg) {
  const MessageKind k = messageKind(kind);
  std::string body =
      fillTokens(pageTemplate(messageHTML()), {{"__KIND__", k.kind}, {"__ICON__", k.icon}});
  body += fillScript({{"t", title}, {"m", msg}});
  uiOpts o = dialogWindow(380, 400);
  o.html = uiPage(messageCSS(), body);
  o.binds = [](const uiHandle& h) { return uiHandlers{{"goClose", uiAction([h] { h.Close(); })}}; };
  // A falsy Error means the page was shown. Only on an error do the same title and text go to a
  // native message of the kind's fallback type.
  if (!runUI(std::move(o))) return;
  nativeDialogs().message(k.fallback, "Orvane Connect", title + "\n\n" + msg);
}

Result<bool> uiConfirm(const std::string& kind, const std::string& site) {
  const ConfirmKind k = confirmKind(kind, site);
  std::string body = fillTokens(pageTemplate(confirmHTML()), {{"__ICON__", k.icon}});
  body += fillScript({{"t", k.title}, {"m", k.message}, {"b", k.confirmLabel}});
  // The slot starts false, so closing the window without pressing a button counts as cancel.
  auto confirmed = makeResult(false);
  uiOpts o = dialogWindow(380, 320);
  o.html = uiPage(confirmCSS(), body);
  o.binds = [confirmed](const uiHandle& h) {
    return uiHandlers{{"goConfirm", uiAction([confirmed, h] { confirmed->answer(h, true); })},
                      {"goCancel", uiAction([confirmed, h] { confirmed->answer(h, false); })}};
  };
  // If the window could not run, the result carries the error and askConfirm switches to the
  // native question.
  if (Error err = runUI(std::move(o))) return {false, err};
  return {confirmed->get(), {}};
}

bool askConfirm(const std::string& kind, const std::string& site) {
  Result<bool> page = uiConfirm(kind, site);
  // Without an error, the page's answer is final; otherwise a native question with "Sim" and
  // "Cancelar" decides.
  if (!page.err) return page.value;
  // The native question never names the site.
  return nativeDialogs().question("Orvane Connect", confirmKind(kind, "").nativeQuestion, "Sim",
                                  "Cancelar");
}

}  // namespace orvane
