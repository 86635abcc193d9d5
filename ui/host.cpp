#include <future>
#include <thread>

#include "assets/assets.h"
#include "base/text.h"
#include "core/log.h"
#include "platform/clock.h"
#include "ui/bridge.h"
#include "ui/host_testing.h"
#include "ui/placement.h"
#include "ui/ui.h"
#include "ui/window.h"

namespace orvane {

const Error errUIUnavailable = Error::make("webview2 indisponível");
const Error errUIBusy = Error::make("outra janela aberta");
const Error errUIPageTooLarge = Error::make("página grande demais para a janela");

namespace {

// The dialog lock. The close watcher releases it, not the thread that took it, so it is a
// lock without an owning thread. Do not use std::binary_semaphore for it: libstdc++'s can
// miss a release and wait forever (GCC bug 98033), which left a second dialog never shown.
class uiDialogLock {
 public:
  void acquire() {
    std::unique_lock lock(mu_);
    free_.wait(lock, [this] { return !held_; });
    held_ = true;
  }
  bool try_acquire() {
    std::lock_guard lock(mu_);
    if (held_) return false;
    held_ = true;
    return true;
  }
  void release() {
    {
      std::lock_guard lock(mu_);
      held_ = false;
    }
    free_.notify_one();
  }

 private:
  std::mutex mu_;
  std::condition_variable free_;
  bool held_ = false;
};
// Never destroyed: a close watcher may still release it while the process exits.
uiDialogLock& uiMu = *new uiDialogLock;

// uiInitOnce and uiThreadOK: 0 not started, 1 running, 2 failed for good.
std::mutex uiInitMu;
std::atomic<int> uiInitState{0};
// Set when the UI thread's loop has returned (only a test's component ever returns).
std::shared_ptr<uiSignal> uiThreadEnded;

std::atomic<std::shared_ptr<uiDialog>> uiCur;

constexpr auto kCloseWaitLimit = std::chrono::seconds(3);

// The dialog whose page the window shows, with its title: set by the show step, cleared
// when that dialog's page is hidden and blanked. Touched only on the UI thread.
std::shared_ptr<uiDialog> uiShown;
std::string uiShownTitle;

// A page that did not load, or whose script failed, would leave a broken window holding
// the dialog lock: it is logged and its dialog ends as if the user had closed it.
void onPageFailed(const std::string& what) {
  if (!uiShown) return;
  logf("ERRO página \"%s\": %s", uiShownTitle, what);
  uiCloseDialog(uiShown);
}

void uiThreadMain(HostWindow& host, std::promise<bool>& ready) {
  if (!host.create({"Orvane Connect", 400, 440})) {
    ready.set_value(false);
    return;
  }
  setUIWindow(&host);
  uiShowWindow(false);
  uiSetWindowIcon();
  uiKeepBaseStyle(uiGetStyle());
  uiSubclassWndProc();
  if (!uiBindAll(host)) {
    // Pages without their bindings would be dialogs nobody can answer.
    setUIWindow(nullptr);
    ready.set_value(false);
    return;
  }
  host.onPageFailure(onPageFailed);
  host.setHtml(kBlankPage);
  ready.set_value(true);
  host.runLoop();
}

void runHandler(const std::shared_ptr<uiDialog>& d, const uiBinding& binding,
                const uiCallArgs& args) {
  auto found = d->handlers.find(binding.name);
  if (found == d->handlers.end()) return;
  const uiHandler& handler = found->second;
  switch (binding.params) {
    case uiParams::kNone:
      if (auto* action = std::get_if<uiAction>(&handler)) (*action)();
      break;
    case uiParams::kOneString:
      if (auto* action = std::get_if<uiAction1>(&handler)) (*action)(args.strings[0]);
      break;
    case uiParams::kTwoStrings:
      if (auto* action = std::get_if<uiAction2>(&handler)) {
        (*action)(args.strings[0], args.strings[1]);
      }
      break;
    case uiParams::kTwoNumbers:
      break;
  }
}

// The page has loaded (its measuring script runs on load): the scripts that were sent
// before, when the page's own functions did not exist yet, run now, in order.
void runScriptsBeforeLoad(uiDialog& d) {
  if (d.pageLoaded) return;
  d.pageLoaded = true;
  std::vector<std::string> scripts = std::move(d.scriptsBeforeLoad);
  for (const std::string& script : scripts) uiWindow()->evalScript(script);
}

// Shows the window with the dialog it holds, once.
void revealWindow(uiDialog& d) {
  if (d.shown->isSet()) return;
  uiShowWindow(true);
  uiWindow()->setForeground();
  // Without it the keyboard stays with the window until the user clicks into the page: the
  // page's first field or button could not be typed into or pressed with a key.
  uiWindow()->focusPage();
  d.shown->set();
}

std::atomic<std::chrono::milliseconds::rep> showWithoutLoadLimitMs{kShowWithoutLoadLimit.count()};

// Shows the dialog's window after the limit if its page has not done so by then.
void showWithoutLoadLater(std::shared_ptr<uiDialog> d, std::chrono::milliseconds limit) {
  sleepFor(limit);
  if (d->shown->isSet() || d->done->isSet()) return;
  if (HostWindow* w = uiWindow()) {
    w->dispatch([d] {
      if (uiShown == d) revealWindow(*d);
    });
  }
}

// On the UI thread, for every call of a page binding.
void onBindingCall(const uiBinding& binding, const std::string& argsJSON) {
  std::optional<uiCallArgs> args = decodeCallArgs(argsJSON, binding.params);
  if (!args) return;
  std::shared_ptr<uiDialog> d = uiCur.load();
  if (binding.params == uiParams::kTwoNumbers) {
    // Fitted first, then shown: the first frame a person sees is the page at its size.
    uiAdjustHeight(measuredHeight(args->numbers[0], args->numbers[1]), d && d->anchorBR);
    if (uiShown) {
      runScriptsBeforeLoad(*uiShown);
      revealWindow(*uiShown);
    }
    return;
  }
  if (d) runHandler(d, binding, *args);
}

void closeWatcher(std::shared_ptr<uiDialog> d) {
  d->done->wait();
  d->shown->set();  // ended before its window showed: it never will
  std::shared_ptr<uiDialog> expected = d;
  uiCur.compare_exchange_strong(expected, nullptr);
  // Handlers usually hold the dialog's handle; dropping them on the UI thread, where they
  // run, breaks that cycle without racing a binding call.
  if (HostWindow* w = uiWindow()) w->dispatch([d] { d->handlers.clear(); });
  uiMu.release();
}

// The page loads while the window is still hidden and being placed; the measuring call of
// its load fits the window and shows it (onBindingCall).
void showStep(const std::shared_ptr<uiDialog>& d, const uiOpts& o, const std::string& document) {
  HostWindow& w = *uiWindow();
  uiShown = d;
  uiShownTitle = o.title;
  uiApplyStyle(o.borderless);
  uiSetTitle(o.title);
  w.setHtml(document);
  uiPlace(o.width, o.height, o.anchorBR);
  const std::chrono::milliseconds limit(showWithoutLoadLimitMs.load());
  if (limit.count() > 0) std::thread(showWithoutLoadLater, d, limit).detach();
}

}  // namespace

void uiSignal::set() {
  // Notified under the lock: a waiter that wakes may destroy the signal at once.
  std::lock_guard lock(mu_);
  set_ = true;
  cv_.notify_all();
}

bool uiSignal::isSet() const {
  std::lock_guard lock(mu_);
  return set_;
}

void uiSignal::wait() const {
  std::unique_lock lock(mu_);
  cv_.wait(lock, [this] { return set_; });
}

bool uiSignal::waitFor(std::chrono::milliseconds limit) const {
  // Polls through the program's clock so that tests can run the limit without waiting.
  constexpr auto kStep = std::chrono::milliseconds(10);
  auto deadline = clock().now() + limit;
  while (!isSet()) {
    if (clock().now() >= deadline) return false;
    sleepFor(kStep);
  }
  return true;
}

bool uiInit() {
  int state = uiInitState.load(std::memory_order_acquire);
  if (state != 0) return state == 1;
  std::lock_guard lock(uiInitMu);  // concurrent first callers wait for the same start
  state = uiInitState.load(std::memory_order_acquire);
  if (state != 0) return state == 1;
  HostWindow& host = hostWindow();
  // Shared: the UI thread may still be inside set_value when the caller moves on.
  auto ready = std::make_shared<std::promise<bool>>();
  std::future<bool> started = ready->get_future();
  auto ended = std::make_shared<uiSignal>();
  uiThreadEnded = ended;
  std::thread([&host, ready, ended] {
    uiThreadMain(host, *ready);
    ended->set();
  }).detach();
  bool ok = started.get();
  uiInitState.store(ok ? 1 : 2, std::memory_order_release);
  return ok;
}

std::string uiLogoURI() { return "data:image/png;base64," + base64Encode(logoPNG()); }

std::string uiBuildDocument(const std::string& html) {
  std::string document = html;
  size_t logo = document.find("__LOGO__");
  if (logo != std::string::npos) document.replace(logo, 8, uiLogoURI());
  return document + kMeasureScript;
}

Result<uiHandle> runUIAsync(uiOpts o) {
  if (!uiInit()) return {{}, errUIUnavailable};
  // Refused before anything is admitted: the control would show an empty window.
  std::string document = uiBuildDocument(o.html);
  if (!uiWindow()->pageFits(document)) return {{}, errUIPageTooLarge};
  if (o.tryLock) {
    if (!uiMu.try_acquire()) return {{}, errUIBusy};
  } else {
    uiMu.acquire();
  }
  auto d = std::make_shared<uiDialog>();
  d->anchorBR = o.anchorBR;
  uiHandle handle{d};
  if (o.binds) d->handlers = o.binds(handle);
  uiCur.store(d);
  std::thread(closeWatcher, d).detach();
  o.binds = nullptr;
  o.html.clear();
  uiWindow()->dispatch(
      [d, o = std::move(o), document = std::move(document)] { showStep(d, o, document); });
  return {handle, {}};
}

Error runUI(uiOpts o) {
  Result<uiHandle> opened = runUIAsync(std::move(o));
  if (!opened.ok()) return opened.err;
  opened.value.Done()->wait();
  return {};
}

void uiCloseDialog(const std::shared_ptr<uiDialog>& d) {
  if (!d) return;
  {
    std::lock_guard lock(d->mu);
    if (d->closed) return;
    d->closed = true;
  }
  if (HostWindow* w = uiWindow()) {
    w->dispatch([w, d] {
      if (uiShown == d) uiShown = nullptr;
      uiShowWindow(false);
      w->setHtml(kBlankPage);
    });
  }
  d->done->set();
}

std::shared_ptr<uiDialog> uiCurrent() { return uiCur.load(); }

void uiHandle::Close() const { uiCloseDialog(d); }

void uiHandle::CloseWait() const {
  if (!d) return;
  uiCloseDialog(d);
  // Another thread's close may sit between setting `closed` and the done signal.
  d->done->waitFor(kCloseWaitLimit);
}

std::shared_ptr<uiSignal> uiHandle::Done() const {
  if (d) return d->done;
  auto done = std::make_shared<uiSignal>();
  done->set();
  return done;
}

namespace {
bool openAndCurrent(const std::shared_ptr<uiDialog>& d) {
  {
    std::lock_guard lock(d->mu);
    if (d->closed) return false;
  }
  return uiCur.load() == d;
}
}  // namespace

void uiHandle::Eval(const std::string& script) const {
  HostWindow* w = uiWindow();
  if (!d || w == nullptr || !openAndCurrent(d)) return;
  // Checked again on the UI thread: the dialog may have ended while the script waited.
  w->dispatch([w, d = d, script] {
    if (!openAndCurrent(d)) return;
    if (d->pageLoaded) {
      w->evalScript(script);
    } else {
      d->scriptsBeforeLoad.push_back(script);
    }
  });
}

bool uiBindAll(HostWindow& host) {
  for (const uiBinding& binding : uiBindingTable()) {
    bool bound = host.bind(binding.name, [&binding](const std::string& argsJSON) {
      onBindingCall(binding, argsJSON);
    });
    if (!bound) return false;
  }
  return true;
}

void uiSubclassWndProc() {
  uiWindow()->interceptClose([] { uiCloseDialog(uiCur.load()); });
}

bool uiAvailable() {
  Result<std::string> version = hostWindow().runtimeVersion();
  return version.ok() && !version.value.empty();
}

void uiSetShowWithoutLoadLimit(std::chrono::milliseconds limit) {
  showWithoutLoadLimitMs.store(limit.count());
}

void uiWaitUntilNoDialog() {
  uiMu.acquire();
  uiMu.release();
}

void uiResetForTests(const std::function<void()>& endLoop) {
  // Every dialog's close watcher has released the lock (and queued its last function).
  uiWaitUntilNoDialog();
  endLoop();
  std::shared_ptr<uiSignal> ended = uiThreadEnded;
  if (ended) ended->wait();
  uiCur.store(nullptr);
  uiShown = nullptr;
  setUIWindow(nullptr);
  uiThreadEnded = nullptr;
  uiInitState.store(0);
}

}  // namespace orvane
