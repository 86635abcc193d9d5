#include "platform/win/tray_win.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/ico.h"
#include "platform/win/handle.h"
#include "platform/win/native_library.h"

namespace orvane {
namespace {

constexpr UINT kQuitMessage = WM_APP + 2;

// The menu draws '&' as the underline of the next letter; a site name may hold one.
std::wstring menuText(const std::string& title) {
  std::wstring text;
  for (wchar_t c : wide(title)) {
    if (c == L'&') text += L'&';
    text += c;
  }
  return text;
}

// The position a visible entry takes in the native menu: after the visible entries
// added before it.
UINT positionOf(const TrayState& state, int id) {
  UINT position = 0;
  for (int i = 0; i < id - 1; ++i) {
    if (state.menu[i].visible) ++position;
  }
  return position;
}

// Copies `text` into one of the shell's fixed text fields, cut to fit.
template <size_t N>
void copyShellText(const std::string& text, wchar_t (&field)[N]) {
  std::wstring wideText = wide(text);
  size_t length = std::min<size_t>(wideText.size(), N - 1);
  // Do not cut a character that takes two UTF-16 units in half.
  if (length > 0 && length < wideText.size() && IS_HIGH_SURROGATE(wideText[length - 1])) {
    --length;
  }
  std::memcpy(field, wideText.data(), length * sizeof(wchar_t));
  field[length] = L'\0';
}

// A system metric (an icon size) at the DPI of `window`, or of the system.
int metricForWindow(HWND window, int metric) {
  using GetDpiForWindowFn = UINT WINAPI(HWND);
  using GetSystemMetricsForDpiFn = int WINAPI(int, UINT);
  static auto* dpiForWindow = lookupFunction<GetDpiForWindowFn>(L"user32.dll", "GetDpiForWindow");
  static auto* metricsForDpi =
      lookupFunction<GetSystemMetricsForDpiFn>(L"user32.dll", "GetSystemMetricsForDpi");
  UINT dpi = window != nullptr && dpiForWindow != nullptr ? dpiForWindow(window) : 0;
  if (dpi != 0 && metricsForDpi != nullptr) return metricsForDpi(metric, dpi);
  return GetSystemMetrics(metric);
}

}  // namespace

HICON iconFromICO(std::string_view ico, int size) {
  std::optional<std::vector<IcoImage>> images = readIcoDirectory(ico);
  if (!images) return nullptr;
  // LookupIconIdFromDirectoryEx reads an icon *resource* directory: the file's 6-byte
  // header, then 14-byte entries that name each image by an id (here its position + 1)
  // where the file has the image's offset.
  std::vector<BYTE> directory(6 + 14 * images->size());
  const auto putWord = [&](size_t at, unsigned value) {
    directory[at] = static_cast<BYTE>(value);
    directory[at + 1] = static_cast<BYTE>(value >> 8);
  };
  putWord(2, 1);
  putWord(4, static_cast<unsigned>(images->size()));
  for (size_t i = 0; i < images->size(); ++i) {
    const IcoImage& image = (*images)[i];
    const size_t at = 6 + 14 * i;
    directory[at] = static_cast<BYTE>(image.width == 256 ? 0 : image.width);
    directory[at + 1] = static_cast<BYTE>(image.height == 256 ? 0 : image.height);
    directory[at + 2] = image.colorCount;
    putWord(at + 4, image.planes);
    putWord(at + 6, image.bitCount);
    putWord(at + 8, static_cast<unsigned>(image.data.size()));
    putWord(at + 10, static_cast<unsigned>(image.data.size() >> 16));
    putWord(at + 12, static_cast<unsigned>(i + 1));
  }
  int id = LookupIconIdFromDirectoryEx(directory.data(), TRUE, size, size, LR_DEFAULTCOLOR);
  if (id < 1 || id > static_cast<int>(images->size())) return nullptr;
  std::vector<BYTE> bits((*images)[id - 1].data.begin(), (*images)[id - 1].data.end());
  return CreateIconFromResourceEx(bits.data(), static_cast<DWORD>(bits.size()), TRUE, 0x00030000,
                                  size, size, LR_DEFAULTCOLOR);
}

int smallIconSize(HWND window) { return metricForWindow(window, SM_CXSMICON); }

bool WindowsTray::openIcon(const TrayState& state) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = windowProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kWindowClass;
  RegisterClassExW(&wc);  // fails harmlessly when a previous run registered it
  // A top-level window, never shown: only top-level windows receive the shell's
  // "TaskbarCreated" broadcast, which asks for the icon again after Explorer restarts.
  HWND hwnd = CreateWindowExW(WS_EX_TOOLWINDOW, kWindowClass, L"Orvane Connect", WS_POPUP, 0, 0, 0,
                              0, nullptr, nullptr, wc.hInstance, this);
  if (hwnd == nullptr) return false;
  taskbarCreated_ = RegisterWindowMessageW(L"TaskbarCreated");
  HMENU menu = CreatePopupMenu();
  menu_.store(menu);
  for (const TrayMenuEntry& entry : state.menu) syncEntry(state, entry.id);
  changedEntries_.clear();
  window_.store(hwnd);
  addIcon(state);  // may fail before the shell runs; TaskbarCreated brings it then
  return true;
}

void WindowsTray::closeIcon() {
  HWND hwnd = window_.exchange(nullptr);
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = hwnd;
  data.uID = kIconId;
  notify_(NIM_DELETE, &data);
  DestroyWindow(hwnd);
  DestroyMenu(menu_.exchange(nullptr));
  if (icon_ != nullptr) DestroyIcon(icon_);
  icon_ = nullptr;
  if (balloonIcon_ != nullptr) DestroyIcon(balloonIcon_);
  balloonIcon_ = nullptr;
}

void WindowsTray::wakeForQuit() {
  if (HWND hwnd = window_.load()) PostMessageW(hwnd, kQuitMessage, 0, 0);
}

void WindowsTray::runUntilQuit() {
  MSG msg;
  while (!quitRequested() && GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

NOTIFYICONDATAW WindowsTray::iconData(UINT flags, const TrayState& state) const {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window_.load();
  data.uID = kIconId;
  data.uFlags = flags;
  data.uCallbackMessage = kCallbackMessage;
  data.hIcon = icon_;
  copyShellText(state.tooltip, data.szTip);
  return data;
}

void WindowsTray::loadIcon(const TrayState& state) {
  HICON next = iconFromICO(state.icon, smallIconSize(window_.load()));
  if (icon_ != nullptr) DestroyIcon(icon_);
  icon_ = next;
}

void WindowsTray::addIcon(const TrayState& state) {
  loadIcon(state);  // at the DPI of now, which may have changed with the shell
  NOTIFYICONDATAW data = iconData(NIF_MESSAGE | NIF_ICON | NIF_TIP, state);
  // Adding an icon the shell still holds fails: then bring that one up to date.
  if (!notify_(NIM_ADD, &data)) notify_(NIM_MODIFY, &data);
}

void WindowsTray::iconChanged(const TrayState& state) {
  if (window_.load() == nullptr) return;
  HICON previous = icon_;
  icon_ = iconFromICO(state.icon, smallIconSize(window_.load()));
  NOTIFYICONDATAW data = iconData(NIF_ICON, state);
  notify_(NIM_MODIFY, &data);
  if (previous != nullptr) DestroyIcon(previous);  // only once the shell has the new one
}

void WindowsTray::tooltipChanged(const TrayState& state) {
  if (window_.load() == nullptr) return;
  NOTIFYICONDATAW data = iconData(NIF_TIP, state);
  notify_(NIM_MODIFY, &data);
}

// Any thread, under the facility's lock. The native menu is changed on the window's thread
// only: a line inserted or removed from another thread while the menu is open would move
// the line under the user's pointer to another action.
void WindowsTray::entryChanged(const TrayState&, int id) {
  HWND hwnd = window_.load();
  if (hwnd == nullptr) return;  // before run, openIcon builds the whole menu
  changedEntries_.insert(id);
  if (!menuChangePosted_) {
    menuChangePosted_ = PostMessageW(hwnd, kMenuChangedMessage, 0, 0) != FALSE;
  }
}

// On run's thread. While the menu is open the changes wait; openMenu applies them once it
// has closed.
void WindowsTray::applyMenuChanges() {
  if (menuOpen_) return;
  withState([this](const TrayState& state) {
    menuChangePosted_ = false;
    if (menu_.load() == nullptr) return;
    // In the order of the menu: each line's place counts the visible lines above it.
    for (int id : changedEntries_) syncEntry(state, id);
    changedEntries_.clear();
  });
}

void WindowsTray::notificationShown(const TrayState& state, const TrayNotification& shown) {
  if (window_.load() == nullptr) return;
  if (balloonIcon_ == nullptr) {
    balloonIcon_ = iconFromICO(state.icon, metricForWindow(window_.load(), SM_CXICON));
  }
  NOTIFYICONDATAW data = iconData(NIF_INFO, state);
  copyShellText(shown.title, data.szInfoTitle);
  copyShellText(shown.text, data.szInfo);
  // The program's own icon in the balloon, at the large size the flag asks for.
  data.dwInfoFlags = NIIF_USER | NIIF_LARGE_ICON;
  data.hBalloonIcon = balloonIcon_;
  notify_(NIM_MODIFY, &data);
}

// Makes the native menu's line `id` what the state says: absent while hidden, otherwise
// at its place with its title and enabled state.
void WindowsTray::syncEntry(const TrayState& state, int id) {
  HMENU menu = menu_.load();
  const TrayMenuEntry& entry = state.menu[id - 1];
  const bool present = GetMenuState(menu, id, MF_BYCOMMAND) != static_cast<UINT>(-1);
  if (!entry.visible) {
    if (present) DeleteMenu(menu, id, MF_BYCOMMAND);
    return;
  }
  std::wstring title = menuText(entry.title);
  MENUITEMINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_ID | MIIM_FTYPE | MIIM_STATE;
  info.wID = static_cast<UINT>(id);
  info.fType = entry.separator ? MFT_SEPARATOR : MFT_STRING;
  info.fState = entry.enabled ? MFS_ENABLED : MFS_DISABLED;
  if (!entry.separator) {
    info.fMask |= MIIM_STRING;
    info.dwTypeData = title.data();
  }
  if (present) {
    SetMenuItemInfoW(menu, id, FALSE, &info);
  } else {
    InsertMenuItemW(menu, positionOf(state, id), TRUE, &info);
  }
}

void WindowsTray::openMenu(HWND hwnd) {
  if (menuOpen_) return;
  menuOpen_ = true;
  POINT at{};
  GetCursorPos(&at);
  // The menu closes when the user clicks elsewhere only if its owner is the foreground
  // window; after it, a message to the owner lets the next opening work (both as the
  // TrackPopupMenu documentation asks).
  SetForegroundWindow(hwnd);
  const UINT align = GetSystemMetrics(SM_MENUDROPALIGNMENT) != 0 ? TPM_RIGHTALIGN : TPM_LEFTALIGN;
  const int chosen = static_cast<int>(TrackPopupMenuEx(
      menu_.load(), TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON | TPM_BOTTOMALIGN | align, at.x,
      at.y, hwnd, nullptr));
  PostMessageW(hwnd, WM_NULL, 0, 0);
  menuOpen_ = false;
  // The line chosen is the one the user saw: its id, whatever changed meanwhile.
  applyMenuChanges();
  if (chosen > 0) itemClicked(chosen);
}

LRESULT CALLBACK WindowsTray::windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<WindowsTray*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
  return self->onMessage(hwnd, message, wParam, lParam);
}

// On run's thread. Only the messages that change the icon or the menu take the facility's
// lock (through withState); WM_DESTROY, sent while closeIcon holds it, must not.
LRESULT WindowsTray::onMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == taskbarCreated_ && taskbarCreated_ != 0) {
    withState([this](const TrayState& state) { addIcon(state); });
    return 0;
  }
  switch (message) {
    case kCallbackMessage:
      // Without NOTIFYICON_VERSION_4 the event is the mouse message itself.
      if (LOWORD(lParam) == WM_LBUTTONUP && !iconClicked(TrayButton::kLeft)) openMenu(hwnd);
      if (LOWORD(lParam) == WM_RBUTTONUP && !iconClicked(TrayButton::kRight)) openMenu(hwnd);
      return 0;
    case WM_DPICHANGED:
      withState([this](const TrayState& state) { iconChanged(state); });
      return 0;
    case kMenuChangedMessage:
      applyMenuChanges();
      return 0;
    case WM_CLOSE:
      // From outside (taskkill without /F, a program that closes windows): the program's
      // close handler ends it as "Sair" does, without a question.
      closeRequested();
      return 0;
    case kQuitMessage:
      PostQuitMessage(0);  // also ends a menu that is open
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

TrayFacility& platformTray() {
  static WindowsTray instance;
  return instance;
}

}  // namespace orvane
