#include "core/desktop.h"

#include "core/config.h"
#include "core/paths.h"
#include "platform/desktop.h"

namespace orvane {

void copyToClipboard(const std::string& s) {
  desktopLauncher().runWithInput(systemToolPath("clip.exe"), {}, s);
}

void openURL(const std::string& u) {
  // The address is one argument of its own: rundll32 hands it to the scheme's handler and
  // never reads it as a command.
  desktopLauncher().start(systemToolPath("rundll32.exe"), {"url.dll,FileProtocolHandler", u});
}

void openPanel() { openURL(loadConfig().PanelURL + "/devices"); }

void openLog() { desktopLauncher().start(systemToolPath("notepad.exe"), {appPaths().logPath}); }

}  // namespace orvane
