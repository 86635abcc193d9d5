#pragma once
// The host window component: one top-level window holding a browser control, and the
// window operations the dialog host places and styles it with. The dialog host's logic
// (ui/host.cpp) is written once above this seam; each component implements a few
// primitives: WebView2 on Windows, a headless Chromium driven over its DevTools pipe on
// Linux, and a fake for unit tests.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace orvane {

// The Windows rectangle layout.
struct uiRect {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// Where SetWindowPos puts the window in the z-order.
enum class uiZOrder { kKeep, kTopmost, kNotTopmost };

struct HostCreateOptions {
  std::string title;
  int width = 0;
  int height = 0;
};

class HostWindow {
 public:
  virtual ~HostWindow() = default;

  // --- the browser control (called on the UI thread unless noted) ---
  // Creates the window, shown and centred, on the calling thread, which becomes the UI
  // thread. False when the browser cannot start.
  virtual bool create(const HostCreateOptions& options) = 0;
  virtual void* nativeHandle() = 0;
  // Starts loading the whole document and returns; the load completes later.
  virtual void setHtml(const std::string& document) = 0;
  // False when the control cannot take the document as a page (it is too large). Any
  // thread; asked before a dialog is admitted.
  virtual bool pageFits(const std::string& document) = 0;
  // Runs a script later in the current document; no result is read.
  virtual void evalScript(const std::string& script) = 0;
  // Makes window[name] a function in every document loaded afterwards; returns once that
  // holds. Each call delivers its arguments as the text of a JSON array to `onCall`, on the
  // UI thread, in call order. False when the name cannot be bound: the component is then
  // unusable and its window gone.
  virtual bool bind(const std::string& name,
                    std::function<void(const std::string& argsJSON)> onCall) = 0;
  // Callable from any thread: queues `fn` for the UI thread and returns at once.
  virtual void dispatch(std::function<void()> fn) = 0;
  // Runs queued functions and window messages; returns only when the window is destroyed.
  virtual void runLoop() = 0;
  // Calls `onFailure` on the UI thread, with a short description, when the document last
  // given to setHtml fails to load or one of its scripts throws an error that nothing
  // catches; never for a document that has been replaced since. Set once, before the first
  // page. A component that cannot tell reports nothing.
  virtual void onPageFailure(std::function<void(const std::string& what)> onFailure) {
    (void)onFailure;
  }
  // The installed browser runtime's version (any thread; needs no window).
  virtual Result<std::string> runtimeVersion() = 0;

  // --- window operations, all on the UI thread except foregroundWindow ---
  virtual unsigned dpi() = 0;  // 0 when the system cannot tell
  virtual std::uint32_t style() = 0;
  virtual void setStyle(std::uint32_t style) = 0;
  virtual void setWindowPos(uiZOrder order, int x, int y, int width, int height,
                            std::uint32_t flags) = 0;
  virtual void show(bool visible) = 0;
  virtual void setForeground() = 0;
  // Gives the page the keyboard focus, as a click into it would: typing, Tab, Enter and
  // Escape then reach the page instead of the window around it. The component does the same
  // by itself whenever its window is activated again.
  virtual void focusPage() = 0;
  virtual void setTitle(const std::u16string& title) = 0;
  virtual uiRect workArea() = 0;
  virtual uiRect windowRect() = 0;
  virtual uiRect clientRect() = 0;
  // Loads the ICO at `path` at 16 and 32 pixels and makes them the window's icons.
  virtual void setIconFromFile(const std::string& path) = 0;
  virtual void* foregroundWindow() = 0;
  // Puts `onClose` in front of the window's own handling of the close message; the
  // message then never destroys the window.
  virtual void interceptClose(std::function<void()> onClose) = 0;
};

// The browser's user-data folder the component gives the control: a folder named after
// the executable's file name under the user's roaming application-data folder
// ("C:\Users\ana\AppData\Roaming\OrvaneConnect.exe"); empty when either is unknown.
std::string browserUserDataFolder(std::string_view roamingAppData, std::string_view executablePath);

HostWindow& hostWindow();
void replaceHostWindow(HostWindow* replacement);  // tests; nullptr restores
HostWindow& platformHostWindow();                 // defined per platform

}  // namespace orvane
