/*
 * Finds the icon window in Wine's standalone tray, clicks it with real mouse input, and picks
 * popup menu lines with posted key presses, polling through waitUntil.
 */
#include "tests/win/tray_driver.h"

#include "tests/win/dialog_driver.h"

namespace orvane {

HWND trayIconWindow() {
  HWND tray = FindWindowW(L"__winex11_standalone_tray", nullptr);
  return tray == nullptr ? nullptr : FindWindowExW(tray, nullptr, L"__winex11_tray_icon", nullptr);
}

HWND visiblePopupMenu() {
  HWND menu = FindWindowW(L"#32768", nullptr);
  return menu != nullptr && IsWindowVisible(menu) ? menu : nullptr;
}

HWND visibleTooltip() {
  HWND tip = nullptr;
  while ((tip = FindWindowExW(nullptr, tip, L"tooltips_class32", nullptr)) != nullptr) {
    if (IsWindowVisible(tip)) return tip;
  }
  return nullptr;
}

HWND openTrayMenu(DWORD milliseconds) {
  HWND icon = trayIconWindow();
  if (icon == nullptr) return nullptr;
  RECT r{};
  GetWindowRect(icon, &r);
  // SendInput's button events carry no position, so they land where the cursor is. The cursor goes
  // to the icon's centre, for example (108, 208) for a rectangle of 100..116 by 200..216.
  SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  INPUT inputs[2]{};
  inputs[0].type = inputs[1].type = INPUT_MOUSE;
  inputs[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(2, inputs, sizeof(INPUT));
  HWND menu = nullptr;
  waitUntil([&] { return (menu = visiblePopupMenu()) != nullptr; }, milliseconds);
  return menu;
}

bool chooseMenuLine(HWND menu, int fromTop, int fromBottom) {
  // With nothing selected yet, Down selects the first line and Up the last.
  const WPARAM key = fromTop > 0 ? VK_DOWN : VK_UP;
  // With fromTop 3 this posts three Downs and then Return; with fromTop 0 and fromBottom 1 it
  // posts one Up, which chooses the last line.
  for (int i = 0; i < (fromTop > 0 ? fromTop : fromBottom); ++i) {
    PostMessageW(menu, WM_KEYDOWN, key, 0);
  }
  PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
  return waitUntil([] { return visiblePopupMenu() == nullptr; }, 5000);
}

}  // namespace orvane
