#pragma once
// The host window component on Linux: a headless Chromium (Debian's `chromium`) driven
// over its DevTools pipe. It stands in for the WebView2 window so that every page runs
// in a real browser in the tests and in a local walkthrough. The "window" is simulated:
// its rectangle, style, title and visibility are kept here, and the page's viewport
// follows the client area through device-metrics emulation.
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ui/host_window.h"

namespace orvane {

struct ChromiumHostOptions {
  unsigned dpi = 96;
  uiRect workArea{0, 0, 1920, 1040};
  // What frame and title bar add to a framed window (a borderless one has none).
  int frameW = 16, frameH = 39;
  std::chrono::milliseconds replyLimit{15000};
};

class ChromiumHost final : public HostWindow {
 public:
  explicit ChromiumHost(ChromiumHostOptions options = {});
  ~ChromiumHost() override;

  bool create(const HostCreateOptions& options) override;
  void* nativeHandle() override { return this; }
  void setHtml(const std::string& document) override;
  bool pageFits(const std::string& document) override;
  void evalScript(const std::string& script) override;
  bool bind(const std::string& name,
            std::function<void(const std::string& argsJSON)> onCall) override;
  void dispatch(std::function<void()> fn) override;
  void runLoop() override;
  void onPageFailure(std::function<void(const std::string& what)> onFailure) override;
  Result<std::string> runtimeVersion() override;

  unsigned dpi() override { return options_.dpi; }
  std::uint32_t style() override;
  void setStyle(std::uint32_t style) override;
  void setWindowPos(uiZOrder order, int x, int y, int width, int height,
                    std::uint32_t flags) override;
  void show(bool visible) override;
  void setForeground() override;
  void focusPage() override;
  void setTitle(const std::u16string& title) override;
  uiRect workArea() override { return options_.workArea; }
  uiRect windowRect() override;
  uiRect clientRect() override;
  void setIconFromFile(const std::string& path) override;
  void* foregroundWindow() override;
  void interceptClose(std::function<void()> onClose) override;

  // --- for tests and the walkthrough, from any thread ---
  // Evaluates an expression in the page (awaiting a promise) and returns its value.
  Result<nlohmann::json> evaluate(const std::string& expression);
  // Waits, inside the page, until `condition` is true; false after the reply limit.
  bool waitInPage(const std::string& condition);
  // A real mouse click in the middle of the first element matching `selector`.
  Error click(const std::string& selector);
  // Two clicks there, the second one counted as a double click.
  Error doubleClick(const std::string& selector);
  // The mouse wheel turned by `deltaY` CSS pixels over the first element matching
  // `selector` (positive: down).
  Error wheel(const std::string& selector, double deltaY);
  // Types text into the focused element, as a keyboard would.
  Error type(const std::string& text);
  // Presses and releases a key, as a keyboard would: "Tab", "Enter", "Escape", " " (the
  // space bar), "ArrowDown", "ArrowUp", "ArrowLeft", "ArrowRight", "Home" or "End"; with
  // `shift`, while Shift is held. Refused, as in the WebView2 window, while the keyboard
  // is with the window and not with the page: from the moment the window shows until the
  // page is given the focus (focusPage) or clicked.
  Error pressKey(const std::string& key, bool shift = false);
  Error pressEnter() { return pressKey("Enter"); }
  // What a screen reader is given: the page's accessibility tree, one node per element as
  // Chromium's Accessibility domain describes it ({"role":{"value":"button"},"name":...,
  // "properties":[...]}), and the node of the element that `expression` yields.
  Result<nlohmann::json> accessibilityTree();
  Result<nlohmann::json> accessibleNode(const std::string& expression);
  // Windows' contrast themes on or off, as WebView2 reports them to the page (the media
  // feature forced-colors).
  Error emulateForcedColors(bool active);
  // Saves the page as a PNG file, at the window's own scale or, with `scale`, drawn as on
  // a display of that scale (1.5 for 144 DPI) at the same size in CSS pixels.
  Error screenshot(const std::string& path);
  Error screenshot(const std::string& path, double scale);
  // The window's close button (the close message), delivered on the UI thread.
  void pressCloseButton();
  // Another window takes the foreground, as when the user clicks elsewhere.
  void focusElsewhere();
  // Waits until `ready` is true for the window's state; re-checked at each change.
  bool waitForWindow(const std::function<bool()>& ready);
  bool visible();
  bool topmost();
  std::u16string title();
  std::string iconPath();
  // Ends the loop and the browser; the component cannot be used again.
  void shutdown();

 private:
  bool start(const HostCreateOptions& options);
  Result<nlohmann::json> call(const std::string& method, nlohmann::json params,
                              bool session = true);
  void send(const std::string& method, nlohmann::json params, bool session = true);
  // Writes one command and returns its id (-1 when the pipe is gone); `registered` runs with
  // the id before the command leaves, so that its answer finds what it needs.
  int writeMessage(const std::string& method, nlohmann::json params, bool session,
                   const std::function<void(int id)>& registered = {});
  void readLoop();
  bool browserGone();
  void onMessage(const nlohmann::json& message);
  // Sends the client area as the page's viewport when it changed since the last time, or
  // always with `force`.
  void applyViewport(bool force = false);
  Result<nlohmann::json> centreOf(const std::string& selector);
  Error mouse(const char* type, double x, double y, int clickCount, double deltaY = 0);
  uiRect clientRectLocked() const;

  ChromiumHostOptions options_;
  pid_t pid_ = -1;
  int toBrowser_ = -1, fromBrowser_ = -1;
  std::string profileDir_;
  std::string sessionId_;
  std::thread reader_;

  std::mutex writeMu_;
  int nextId_ = 1;

  std::mutex repliesMu_;
  std::condition_variable repliesCv_;
  std::map<int, nlohmann::json> replies_;
  bool browserGone_ = false;

  std::mutex queueMu_;
  std::condition_variable queueCv_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;

  // Only the UI thread touches the bindings.
  std::map<std::string, std::function<void(const std::string&)>> bindings_;

  // Page failures. Documents are numbered as setHtml hands them over; the UI thread knows
  // the last one set (shownDocument_). The reader thread learns which one the browser has
  // committed from two messages that may come in either order: the navigation's answer
  // names the loader of a document, the main frame's commit names the loader now live.
  // A failure reaches onFailure_ only while its document is still the last one set.
  void reportPageFailure(int document, const std::string& what);
  void onNavigated(int document, const nlohmann::json& answer);  // reader thread
  void onCommitted(const std::string& loader);                   // reader thread
  void onPageException(const std::string& what);                 // reader thread
  std::function<void(const std::string&)> onFailure_;            // UI thread
  int shownDocument_ = 0;                                        // UI thread
  std::mutex documentsMu_;                                       // guards the five below
  std::map<int, int> navigations_;                               // Page.navigate's id -> document
  std::map<std::string, int> loaders_;     // loader -> document, from the answers
  std::string liveLoader_;                 // the main frame's, from its commit
  int liveDocument_ = 0;                   // 0 while the live loader is unknown
  std::vector<std::string> unattributed_;  // its failures meanwhile

  mutable std::mutex windowMu_;
  std::condition_variable windowCv_;
  std::uint32_t style_ = 0x12CF0000;  // WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN
  uiRect window_{};
  bool visible_ = false, topmost_ = false, foreground_ = false;
  bool pageHasKeyboard_ = false;  // given by focusPage or a click, taken by hiding
  std::u16string title_;
  std::string iconPath_;
  std::function<void()> onClose_;
  std::pair<int, int> viewport_{-1, -1};  // CSS pixels, as last sent
};

}  // namespace orvane
