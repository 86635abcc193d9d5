#include "core/desktop.h"

#include <chrono>

#include "core/config.h"
#include "core/log.h"
#include "core/paths.h"
#include "platform/desktop.h"

namespace orvane {

constexpr auto kClipboardLimit = std::chrono::seconds(5);

void copyToClipboard(const std::string& s) {
  Error err = desktopLauncher().runWithInput(systemToolPath("clip.exe"), {}, s, kClipboardLimit);
  if (err.is(errStillRunning)) logf("AVISO: clip.exe não terminou em 5 s; seguindo sem ele");
}

void openURL(const std::string& u) {
  // The address is one argument of its own: rundll32 hands it to the scheme's handler and
  // never reads it as a command.
  desktopLauncher().start(systemToolPath("rundll32.exe"), {"url.dll,FileProtocolHandler", u});
}

void openPanel() { openURL(loadConfig().PanelURL + "/devices"); }

void openLog() { desktopLauncher().start(systemToolPath("notepad.exe"), {appPaths().logPath}); }

}  // namespace orvane
