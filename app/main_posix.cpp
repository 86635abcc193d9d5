// The native program's entry: the same start-up and tray loop, headless.
#include "app/entry.h"
#include "app/tray_menu.h"

int main() {
  orvane::endProcess(
      orvane::runApp(orvane::platformStartupSystem(), orvane::tray(), orvane::onReady));
}
