#pragma once
// The page tests' browser: one headless Chromium behind the real dialog host for the
// whole test program, as the one WebView2 window is for the whole application.
#include <string>

#include "ui/posix/chromium_host.h"
#include "ui/ui.h"

namespace orvane {

// The program's browser, at 120 DPI so that every page also checks the scaling.
ChromiumHost& browser();
inline constexpr unsigned kBrowserDPI = 120;

// Opens the dialog and waits until its page satisfies `loaded` (a script condition) and
// the window shows.
uiHandle showPage(uiOpts o, const std::string& loaded);

// Saves the current page as <name>.png in $ORVANE_SCREENSHOTS, when that is set, so a
// person can look at what the test saw.
void keepScreenshot(const std::string& name);

}  // namespace orvane
