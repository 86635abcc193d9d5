#pragma once
// The screens: each shows its page in the dialog host and, where the host cannot show
// pages (no WebView2), falls back to the native dialogs or hands the error to its caller.
// Blocking screens return once their window has closed.
#include <functional>
#include <string>
#include <vector>

#include "backend/devices.h"
#include "backend/login_prompt.h"
#include "base/error.h"
#include "core/config.h"
#include "ui/ui.h"

namespace orvane {

// --- messages and confirmations ---
// kind: "success", "error" or "info" (any other kind shows as "info"). `msg` may hold line
// breaks. Without pages, a native message box.
void showMsg(const std::string& kind, const std::string& title, const std::string& msg);
// kind: "logout", "quit", or "disc" and any other (disconnect; `site` named only for
// "disc"). True only when the confirm button was pressed; the host's error when no page
// can be shown.
Result<bool> uiConfirm(const std::string& kind, const std::string& site);
// uiConfirm, or without pages the native question "Sim"/"Cancelar".
bool askConfirm(const std::string& kind, const std::string& site);

// --- login ---
// One sign-in attempt with what the user typed: empty on success, else the text to show.
// It runs on a worker task and may outlive the window, so it must own what it uses.
using LoginAttempt = LoginPrompt::Attempt;
// True after a successful attempt, false when the user closed the window; the host's
// error, with nothing shown, when no page can be shown.
Result<bool> uiLogin(LoginAttempt attempt);
// Puts the login page and the native dialogs behind doLogin; called once at start-up.
void installLoginPrompt();

// --- routers ---
// The chosen router (an element of `devices`), or null when the user chose nothing. A
// single router is taken without asking; without pages, a native list.
const backendDevice* pickDevice(const std::vector<backendDevice>& devices);
// The picker page: the chosen router or null; the host's error when no page can be shown.
Result<const backendDevice*> uiPickDevice(const std::vector<backendDevice>& devices);
// The account has no router: buy one in the web panel or write to support.
void showEmptyAccount(const Config& c);

// --- a connection ---
// The progress screen, open until the caller ends it with CloseWait; a null handle when
// no page can be shown. Never waits for the window.
uiHandle uiConnectingOpen(const std::string& site);
// Step i (0 to 3) active, the earlier ones done; nothing for a null or closed handle.
void uiProgStep(const uiHandle& h, int i);
void uiProgDone(const uiHandle& h);
// The success screen; the host's error, with nothing shown, when no page can be shown.
Error uiConnSuccess(const std::string& site, const std::string& routerIP,
                    const std::string& notebookIP, const std::string& wanKind);
// The failure screen: true when the user pressed "Tentar de novo"; the host's error when
// no page can be shown.
Result<bool> uiConnFail(const std::string& site, const std::string& code, const std::string& desc);

// --- about and updates ---
// Gathers the program's state and shows the about box (page or native message box).
void showAbout();
Error showAboutUI(const std::string& version, const std::string& status, bool connected,
                  const std::string& updNew, const std::string& machine,
                  const std::string& panelHost);
// The caller's update work: downloads, starts the install and ends the program, with the
// prompt still showing its busy state; on a failure it closes the prompt itself first.
using UpdateWork = std::function<void(const uiHandle& prompt)>;
// The update prompt; "Atualizar agora" runs `onUpdate` on a worker task. The host's error,
// with nothing shown, when no page can be shown.
Error uiUpdatePrompt(const std::string& curV, const std::string& newV, UpdateWork onUpdate);

}  // namespace orvane
