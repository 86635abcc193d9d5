#pragma once
// Small hand-overs to the desktop's own programs: the clipboard, the default browser or
// mail program, Notepad. They never report failures: a missing program simply has no
// effect.
#include <string>

namespace orvane {

// Puts `s` on the Windows clipboard through clip.exe; returns when done or failed, or after
// 5 seconds with a line in the log: a clip.exe that hangs must not hold the tray menu.
void copyToClipboard(const std::string& s);
// Opens `u` with the program Windows associates with its scheme; returns at once.
void openURL(const std::string& u);
// Opens the web panel's router list (PanelURL + "/devices") in the browser.
void openPanel();
// Opens the diagnostic log in Notepad.
void openLog();

}  // namespace orvane
