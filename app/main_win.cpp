// The Windows program's entry: no console, no command line.
#include <windows.h>

#include "app/entry.h"
#include "app/tray_menu.h"
#include "platform/win/startup_win.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  return orvane::runApp(orvane::windowsStartupSystem(), orvane::tray(), orvane::onReady);
}
