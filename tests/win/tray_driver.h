#pragma once
// Drives the tray of a program under Wine as a person would: the icon that Wine's shell
// draws for it, a real click on it, and a line of the popup menu chosen with the keyboard.
// The menu belongs to another process, whose lines cannot be read from here: they are
// counted, from the top or from the bottom (separators are skipped, disabled lines are not).
#include <windows.h>

namespace orvane {

// The first tray icon in Wine's standalone tray (a small window of explorer's), or null.
HWND trayIconWindow();
// The open popup menu ("#32768"), or null.
HWND visiblePopupMenu();
// The tooltip window that shows, or null. Its text comes back through WM_GETTEXT, also
// from another process.
HWND visibleTooltip();
// Clicks the tray icon with the left button and returns the menu that opens (null when
// none opens within `milliseconds`).
HWND openTrayMenu(DWORD milliseconds = 20000);
// Chooses the `fromTop`-th line (1 is the first) or, when `fromTop` is 0, the
// `fromBottom`-th line counted from the bottom; true once the menu has closed.
bool chooseMenuLine(HWND menu, int fromTop, int fromBottom);

}  // namespace orvane
