// The Windows program's entry: no console, no command line.
#include <windows.h>

#include "app/entry.h"
#include "app/tray_menu.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  orvane::endProcess(
      orvane::runApp(orvane::platformStartupSystem(), orvane::tray(), orvane::onReady));
}
