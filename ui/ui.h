#pragma once
// The dialog host: one browser window, shown for at most one dialog at a time, with a
// fixed set of page bindings routed to the current dialog's handlers.
//
// A dialog's life: runUIAsync admits it (taking uiMu), makes it current (uiCur), hands
// its page to the UI thread and returns a handle. Whoever closes it first (a handler, a
// worker, CloseWait, the window's close button) sets `closed`, queues hide-and-blank and
// sets the done signal; the dialog's close watcher then clears uiCur and releases uiMu
// for the next dialog.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "base/error.h"

namespace orvane {

// A one-way signal: set once, then every wait returns at once.
class uiSignal {
 public:
  void set();
  bool isSet() const;
  void wait() const;
  // Waits at most `limit` (measured on the program's clock); true when set.
  bool waitFor(std::chrono::milliseconds limit) const;

 private:
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  bool set_ = false;
};

// A handler of one of the three shapes the bindings know.
using uiAction = std::function<void()>;
using uiAction1 = std::function<void(const std::string&)>;
using uiAction2 = std::function<void(const std::string&, const std::string&)>;
using uiHandler = std::variant<uiAction, uiAction1, uiAction2>;
using uiHandlers = std::map<std::string, uiHandler>;

struct uiDialog {
  std::mutex mu;
  bool closed = false;  // guarded by mu
  std::shared_ptr<uiSignal> done = std::make_shared<uiSignal>();
  uiHandlers handlers;  // written before the dialog becomes current, then only read
  bool anchorBR = false;
  // Touched only on the UI thread: whether its page has loaded (it measured itself), and
  // the scripts sent before that, run once it has (a page's functions exist only then).
  bool pageLoaded = false;
  std::vector<std::string> scriptsBeforeLoad;
  // Set when the window shows this dialog (once its page has loaded and the window is
  // fitted to it, or after kShowWithoutLoadLimit whatever the page did), or when the dialog
  // ends without having been shown: whoever waits for the showing is not left waiting.
  std::shared_ptr<uiSignal> shown = std::make_shared<uiSignal>();
};

// A page that has not reported its load by then is shown as it is: a window that never
// shows would keep the dialog lock with nothing on the screen to answer.
inline constexpr std::chrono::milliseconds kShowWithoutLoadLimit{2000};

struct uiHandle {
  std::shared_ptr<uiDialog> d;

  void Close() const;
  // Closes, then waits up to 3 seconds for the done signal.
  void CloseWait() const;
  std::shared_ptr<uiSignal> Done() const;
  // Runs `script` in this dialog's page if it is still open and current, once the page has
  // loaded; never waits.
  void Eval(const std::string& script) const;
};

struct uiOpts {
  std::string title;
  int width = 0;   // CSS pixels
  int height = 0;  // CSS pixels; the page's measured height replaces it once loaded
  std::string html;
  bool borderless = false;
  bool anchorBR = false;
  bool tryLock = false;
  std::function<uiHandlers(const uiHandle&)> binds;
};

extern const Error errUIUnavailable;  // "webview2 indisponível"
extern const Error errUIBusy;         // "outra janela aberta"
// The page is larger than the browser control can show.
extern const Error errUIPageTooLarge;  // "página grande demais para a janela"

bool uiInit();
Result<uiHandle> runUIAsync(uiOpts o);
Error runUI(uiOpts o);
void uiCloseDialog(const std::shared_ptr<uiDialog>& d);
// True when the WebView2 runtime is installed (asks the loader; starts no window).
bool uiAvailable();

// The page with its logo token replaced and the measuring script appended.
std::string uiBuildDocument(const std::string& html);
std::string uiLogoURI();

// The current dialog, or null.
std::shared_ptr<uiDialog> uiCurrent();
// Returns once no dialog holds the dialog lock: every close watcher has released it, so a
// dialog with `tryLock` is admitted (a dialog that follows one that just closed).
void uiWaitUntilNoDialog();

inline constexpr char kBlankPage[] = "<!doctype html><html><body></body></html>";
inline constexpr char kMeasureScript[] =
    "<script>window.addEventListener('load',function(){if(window.__uiMeasure){__uiMeasure("
    "document.documentElement.scrollHeight,window.devicePixelRatio||1);}});</script>";

}  // namespace orvane
