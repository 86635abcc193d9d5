#include "app/tray_panel_actions.h"

#include <chrono>
#include <thread>

#include "app/connect_flow.h"
#include "app/disconnect_flow.h"
#include "app/tray_menu.h"
#include "backend/session.h"
#include "core/config.h"
#include "core/desktop.h"
#include "platform/clock.h"
#include "screens/ui_panel.h"
#include "screens/ui_screens.h"
#include "ui/window.h"

namespace orvane {
namespace {

constexpr auto kFocusFirstLook = std::chrono::milliseconds(500);  // the window takes the focus
constexpr auto kFocusPoll = std::chrono::milliseconds(250);

void* dialogWindowHandle() {
  HostWindow* w = uiWindow();
  return w == nullptr ? nullptr : w->nativeHandle();
}

}  // namespace

void showPanel() { showTrayPanel({runPanelAction, watchPanelFocus, tunnelShownStopped}); }

void startTrayPanel() { std::thread(showPanel).detach(); }

void runPanelAction(const std::string& code) {
  if (code == "connect" || code == "switch") {
    connectFlow();
  } else if (code == "disconnect") {
    askDisconnect();
  } else if (code == "login") {
    Config c = loadConfig();
    if (doLogin(c)) {
      // Back, now signed in. The panel is never queued behind another dialog, so it waits
      // here until the login window's close watcher has let go of the window.
      uiWaitUntilNoDialog();
      showPanel();
    }
  } else if (code == "panel") {
    openPanel();
  } else if (code == "about") {
    showAbout();
  } else if (code == "logout") {
    askLogout();
  } else if (code == "quit") {
    if (askConfirm("quit", "")) quitApp();
  } else if (code == "log") {
    openLog();
  }
}

void watchPanelFocus(const uiHandle& panel) {
  // The first look counts from the window's showing: the page loads while it is hidden.
  panel.d->shown->wait();
  sleepFor(kFocusFirstLook);
  for (;;) {
    // The done signal first: once the panel has closed, the window may already show the
    // next dialog, which this watcher must not touch.
    if (panel.Done()->isSet()) return;
    if (uiForegroundHwnd() != dialogWindowHandle()) {
      uiCloseDialog(panel.d);
      return;
    }
    sleepFor(kFocusPoll);
  }
}

}  // namespace orvane
