/*
 * Each Win32HostWindow operation acts on hwnd_ through a user32 function fetched by name at the
 * moment of the call, via user32 below. interceptClose swaps the window procedure for
 * closeInterceptingProc, which finds the previous procedure and the close action in process-wide
 * variables, so only one intercepted window is served at a time.
 */
#include "ui/win/win32_window.h"

#include "platform/win/handle.h"
#include "platform/win/native_library.h"

namespace orvane {

// No function pointer is kept in this file; every call goes through lookupFunction again.
template <class Function>
Function* user32(const char* name) {
  return lookupFunction<Function>(L"user32.dll", name);
}

namespace {

// uiOldWndProc and the close action: one dialog window per process.
WNDPROC uiOldWndProc = nullptr;
std::function<void()> uiCloseAction;

LRESULT CALLBACK closeInterceptingProc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_CLOSE) {
    // The host's own procedure would destroy the window and end the UI thread's loop.
    if (uiCloseAction) uiCloseAction();
    return 0;
  }
  auto callWindowProc = user32<decltype(CallWindowProcW)>("CallWindowProcW");
  return callWindowProc(uiOldWndProc, hwnd, message, w, l);
}

uiRect fromRECT(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

// kKeep and any other value give null, the same value as HWND_TOP; the flags decide whether the
// z-order changes.
HWND insertAfter(uiZOrder order) {
  switch (order) {
    case uiZOrder::kTopmost:
      return HWND_TOPMOST;
    case uiZOrder::kNotTopmost:
      return HWND_NOTOPMOST;
    default:
      return nullptr;
  }
}

}  // namespace

unsigned Win32HostWindow::dpi() {
  auto getDpiForWindow = user32<UINT WINAPI(HWND)>("GetDpiForWindow");
  // 0 when the lookup gives no GetDpiForWindow or no window exists yet; uiScale passes this value
  // to scaleForDPI.
  if (getDpiForWindow == nullptr || hwnd_ == nullptr) return 0;
  return getDpiForWindow(hwnd_);
}

std::uint32_t Win32HostWindow::style() {
  return std::uint32_t(user32<decltype(GetWindowLongW)>("GetWindowLongW")(hwnd_, GWL_STYLE));
}

void Win32HostWindow::setStyle(std::uint32_t style) {
  user32<decltype(SetWindowLongW)>("SetWindowLongW")(hwnd_, GWL_STYLE, LONG(style));
}

void Win32HostWindow::setWindowPos(uiZOrder order, int x, int y, int width, int height,
                                   std::uint32_t flags) {
  user32<decltype(SetWindowPos)>("SetWindowPos")(hwnd_, insertAfter(order), x, y, width, height,
                                                 flags);
}

void Win32HostWindow::show(bool visible) {
  user32<decltype(ShowWindow)>("ShowWindow")(hwnd_, visible ? SW_SHOW : SW_HIDE);
}

void Win32HostWindow::setForeground() {
  user32<decltype(SetForegroundWindow)>("SetForegroundWindow")(hwnd_);
}

void Win32HostWindow::setTitle(const std::u16string& title) {
  // Each UTF-16 unit is copied as it is, since wchar_t is 16 bits on Windows.
  std::wstring text(title.begin(), title.end());
  user32<decltype(SetWindowTextW)>("SetWindowTextW")(hwnd_, text.c_str());
}

uiRect Win32HostWindow::workArea() {
  RECT area{};
  // The work area of the primary monitor, without the taskbar; it stays all zeros if the call
  // fails.
  user32<decltype(SystemParametersInfoW)>("SystemParametersInfoW")(SPI_GETWORKAREA, 0, &area, 0);
  return fromRECT(area);
}

uiRect Win32HostWindow::windowRect() {
  RECT r{};
  user32<decltype(GetWindowRect)>("GetWindowRect")(hwnd_, &r);
  return fromRECT(r);
}

uiRect Win32HostWindow::clientRect() {
  RECT r{};
  user32<decltype(GetClientRect)>("GetClientRect")(hwnd_, &r);
  return fromRECT(r);
}

void Win32HostWindow::setIconFromFile(const std::string& path) {
  auto loadImage = user32<decltype(LoadImageW)>("LoadImageW");
  auto sendMessage = user32<decltype(SendMessageW)>("SendMessageW");
  std::wstring file = wide(path);
  // The handles live until the process ends, as long as the window shows them.
  HANDLE small = loadImage(nullptr, file.c_str(), IMAGE_ICON, 16, 16, LR_LOADFROMFILE);
  HANDLE big = loadImage(nullptr, file.c_str(), IMAGE_ICON, 32, 32, LR_LOADFROMFILE);
  // Each size is sent only when its image loaded; a failed load leaves that icon as it was.
  if (small != nullptr) sendMessage(hwnd_, WM_SETICON, ICON_SMALL, LPARAM(small));
  if (big != nullptr) sendMessage(hwnd_, WM_SETICON, ICON_BIG, LPARAM(big));
}

void* Win32HostWindow::foregroundWindow() {
  return user32<decltype(GetForegroundWindow)>("GetForegroundWindow")();
}

void Win32HostWindow::interceptClose(std::function<void()> onClose) {
  // The action is stored before the procedure is swapped, so the first WM_CLOSE the new procedure
  // gets already finds it; SetWindowLongPtrW returns the previous procedure, which
  // closeInterceptingProc forwards every other message to.
  uiCloseAction = std::move(onClose);
  uiOldWndProc = WNDPROC(user32<decltype(SetWindowLongPtrW)>("SetWindowLongPtrW")(
      hwnd_, GWLP_WNDPROC, LONG_PTR(&closeInterceptingProc)));
}

}  // namespace orvane
