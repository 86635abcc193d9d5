#pragma once
// The window operations of the dialog host, on the one dialog window. All run on the UI
// thread except uiForegroundHwnd.
#include <cstdint>
#include <string>

#include "ui/host_window.h"

namespace orvane {

double uiScale();
std::uint32_t uiGetStyle();
// Keeps the created style, less the sizing border and the minimize and maximize buttons.
void uiKeepBaseStyle(std::uint32_t createdStyle);
void uiApplyStyle(bool borderless);
void uiSetTitle(const std::string& title);
void uiShowWindow(bool show);
uiRect uiWorkArea();
struct uiChromeSize {
  int chromeW = 0, chromeH = 0;
};
uiChromeSize uiChrome();
void uiPlace(int cssW, int cssH, bool anchorBR);
void uiAdjustHeight(std::int64_t clientPhysH, bool anchorBR);
void uiSetWindowIcon();
void* uiForegroundHwnd();

// The dialog window's component once the UI thread has created it, else null.
HostWindow* uiWindow();
void setUIWindow(HostWindow* window);

// "orvane-win.ico" in the user's temporary folder; an error when the system gives no folder.
Result<std::string> uiIconPath();

}  // namespace orvane
