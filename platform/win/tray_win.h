#pragma once
// The tray facility on Windows: the icon in the notification area (Shell_NotifyIconW) and a
// popup menu, both owned by a hidden top-level window on the thread that runs the facility.
// Menu changes reach the native menu on that thread only, and never while the menu is open.
#include <windows.h>

#include <shellapi.h>

#include <atomic>
#include <set>
#include <string_view>

#include "platform/tray.h"

namespace orvane {

using ShellNotify = BOOL(WINAPI*)(DWORD message, PNOTIFYICONDATAW data);

class WindowsTray final : public TrayFacility {
 public:
  static constexpr wchar_t kWindowClass[] = L"OrvaneConnectTray";
  static constexpr UINT kCallbackMessage = WM_APP + 1;  // the shell's mouse events
  static constexpr UINT kIconId = 1;
  // Brings the native menu up to date with the facility's entries, on the window's thread;
  // while the menu is open, nothing changes until it has closed. Posted after a change;
  // tests send it to wait until the changes made so far have been applied.
  static constexpr UINT kMenuChangedMessage = WM_APP + 3;

  // `notify` is the shell's Shell_NotifyIconW; tests pass one that also records.
  explicit WindowsTray(ShellNotify notify = Shell_NotifyIconW) : notify_(notify) {}

  // While `run` runs: the owner window and the menu it shows (null before and after).
  HWND window() const { return window_.load(); }
  HMENU nativeMenu() const { return menu_.load(); }

 protected:
  bool openIcon(const TrayState& state) override;
  void closeIcon() override;
  void wakeForQuit() override;
  void iconChanged(const TrayState& state) override;
  void tooltipChanged(const TrayState& state) override;
  void entryChanged(const TrayState& state, int id) override;
  void notificationShown(const TrayState& state, const TrayNotification& shown) override;
  void runUntilQuit() override;

 private:
  static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT onMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  NOTIFYICONDATAW iconData(UINT flags, const TrayState& state) const;
  void addIcon(const TrayState& state);
  void loadIcon(const TrayState& state);
  void syncEntry(const TrayState& state, int id);
  void applyMenuChanges();
  void openMenu(HWND hwnd);

  ShellNotify notify_;
  std::atomic<HWND> window_{nullptr};
  std::atomic<HMENU> menu_{nullptr};
  HICON icon_ = nullptr;  // these four: under the facility's lock
  HICON balloonIcon_ = nullptr;
  std::set<int> changedEntries_;  // not yet in the native menu, applied in this order
  bool menuChangePosted_ = false;
  UINT taskbarCreated_ = 0;
  bool menuOpen_ = false;  // run's thread only
};

// The image of `ico` that suits a square of `size` pixels, as an icon of that size; null
// when `ico` holds no usable image. The caller destroys it.
HICON iconFromICO(std::string_view ico, int size);

// The small-icon size (SM_CXSMICON) at the DPI of `window`, or of the system.
int smallIconSize(HWND window);

}  // namespace orvane
