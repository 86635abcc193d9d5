#include <windows.h>

#include <atomic>
#include <thread>

#include "platform/startup.h"

namespace orvane {
namespace {

constexpr wchar_t kWindowClass[] = L"OrvaneConnectTray";

LRESULT CALLBACK trayWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE) {
    DestroyWindow(hwnd);
    return 0;
  }
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// The tray's hidden message window and its loop. The notification-area icon and the menu
// are added to this window.
class WindowsTray final : public TrayFacility {
 public:
  void run(std::function<void()> onReady, std::function<void()> onExit) override {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = trayWindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kWindowClass;
    RegisterClassExW(&wc);
    HWND hwnd = CreateWindowExW(0, kWindowClass, L"Orvane Connect", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                nullptr, wc.hInstance, nullptr);
    window_.store(hwnd);
    if (hwnd != nullptr) {
      std::thread(std::move(onReady)).detach();
      MSG msg;
      while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
    window_.store(nullptr);
    if (onExit) onExit();
  }

  void quit() override {
    if (HWND hwnd = window_.load()) PostMessageW(hwnd, WM_CLOSE, 0, 0);
  }

 private:
  std::atomic<HWND> window_{nullptr};
};

}  // namespace

TrayFacility& platformTray() {
  static WindowsTray instance;
  return instance;
}

}  // namespace orvane
