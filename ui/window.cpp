/*
 * Forwards the dialog-window operations to the HostWindow that setUIWindow published, and derives
 * placement from its DPI scale, its frame size and the work area. The pointer is atomic with
 * release and acquire, so uiForegroundHwnd on another thread sees a fully set component. Only
 * uiScale and uiForegroundHwnd allow the pointer to be null; every other call needs the window.
 */
#include "ui/window.h"

#include <atomic>

#include "assets/assets.h"
#include "base/text.h"
#include "platform/files.h"
#include "ui/placement.h"

namespace orvane {
namespace {

std::atomic<HostWindow*> uiW{nullptr};
std::uint32_t uiBaseStyle = 0;  // written once by the UI thread before any dialog

int width(const uiRect& r) { return r.right - r.left; }
int height(const uiRect& r) { return r.bottom - r.top; }

void setWindowPos(HostWindow& w, const uiWindowPos& pos) {
  w.setWindowPos(pos.order, int(pos.x), int(pos.y), int(pos.width), int(pos.height), pos.flags);
}

}  // namespace

HostWindow* uiWindow() { return uiW.load(std::memory_order_acquire); }
void setUIWindow(HostWindow* window) { uiW.store(window, std::memory_order_release); }

double uiScale() {
  HostWindow* w = uiWindow();
  return w == nullptr ? 1.0 : scaleForDPI(w->dpi());
}

std::uint32_t uiGetStyle() { return uiWindow()->style(); }

void uiKeepBaseStyle(std::uint32_t createdStyle) { uiBaseStyle = baseStyleOf(createdStyle); }

// uiKeepBaseStyle must have run first. Windows shows a changed style on the frame only after a
// later SetWindowPos; position and size are passed as zeros alongside kStyleChangeFlags.
void uiApplyStyle(bool borderless) {
  HostWindow& w = *uiWindow();
  w.setStyle(dialogStyle(uiBaseStyle, borderless));
  w.setWindowPos(uiZOrder::kKeep, 0, 0, 0, 0, kStyleChangeFlags);
}

void uiSetTitle(const std::string& title) {
  // A NUL would cut the title short on the Windows side; such a title is set empty.
  std::u16string wide =
      title.find('\0') == std::string::npos ? utf8ToUtf16(title) : std::u16string();
  uiWindow()->setTitle(wide);
}

void uiShowWindow(bool show) { uiWindow()->show(show); }

uiRect uiWorkArea() { return uiWindow()->workArea(); }

uiChromeSize uiChrome() {
  HostWindow& w = *uiWindow();
  uiRect window = w.windowRect();
  uiRect client = w.clientRect();
  // The frame size is the difference of the outer and client rectangles: a 416 by 439 window with
  // a 400 by 400 client gives 16 by 39.
  return {width(window) - width(client), height(window) - height(client)};
}

void uiPlace(int cssW, int cssH, bool anchorBR) {
  double scale = uiScale();
  uiChromeSize chrome = uiChrome();
  uiRect work = uiWorkArea();
  setWindowPos(*uiWindow(),
               placeWindow(scale, chrome.chromeW, chrome.chromeH, work, cssW, cssH, anchorBR));
}

void uiAdjustHeight(std::int64_t clientPhysH, bool anchorBR) {
  HostWindow& w = *uiWindow();
  std::optional<uiWindowPos> pos =
      fitHeight(uiScale(), w.windowRect(), w.clientRect(), uiWorkArea(), clientPhysH, anchorBR);
  if (pos) setWindowPos(w, *pos);
}

Result<std::string> uiIconPath() {
  auto dir = temporaryDirectory();
  if (dir.err) return dir;
  // The separator is added only when missing: C:\Temp gives C:\Temp\orvane-win.ico.
  if (dir.value.back() != kPathSeparator) dir.value += kPathSeparator;
  return {dir.value + "orvane-win.ico", {}};
}

void uiSetWindowIcon() {
  auto path = uiIconPath();
  // Without the file the window keeps the component's default icon.
  if (path.err || replaceFileContent(path.value, iconOnICO())) return;
  uiWindow()->setIconFromFile(path.value);
}

void* uiForegroundHwnd() {
  HostWindow* w = uiWindow();
  return w == nullptr ? nullptr : w->foregroundWindow();
}

}  // namespace orvane
