/*
 * Implements the host window on Linux over a headless Chromium spawned with a DevTools pipe.
 * Commands go out as NUL-terminated JSON on fd 3, and a reader thread splits the answers and
 * events from fd 4. Answers either go to call(), which waits on them by id, or, for navigations,
 * into the bookkeeping that ties loaders and exceptions to the document last given to setHtml. The
 * window itself is simulated: its geometry, style, visibility, focus and title live in fields
 * guarded by windowMu_, and the page's viewport follows the client size through a device-metrics
 * override. runLoop drains queue_ and makes its thread the UI thread. The remaining public methods
 * drive clicks, keys, accessibility queries and screenshots for tests.
 */
#include "ui/posix/chromium_host.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "base/format.h"
#include "base/text.h"
#include "platform/files.h"
#include "ui/bridge.h"

// The parent's environment, passed to posix_spawnp so the browser sees the same variables.
extern char** environ;

namespace orvane {
namespace {

using Json = nlohmann::json;

// The one binding name used both by Runtime.addBinding and by every bound script; bindingCalled
// events with any other name are ignored.
constexpr char kBridgeBinding[] = "__orvaneBridge";
constexpr std::uint32_t kCaption = 0x00C00000;  // WS_CAPTION
constexpr std::uint32_t kNoSize = 0x1, kNoMove = 0x2, kNoZOrder = 0x4;

// Loops over partial writes and retries on EINTR. An error or a zero-byte write returns false and
// may leave part of a message on the pipe.
bool writeAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

// mkdtemp rewrites the XXXXXX in place, so the pattern is copied into a writable, NUL-terminated
// buffer. Failure gives an empty string, which start() treats as failure.
std::string makeProfileDir() {
  auto temporary = temporaryDirectory();
  if (temporary.err) return {};
  std::string dir = temporary.value;
  if (dir.back() != '/') dir += '/';
  std::string pattern = dir + "orvane-chromium-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) return {};
  return buffer.data();
}

}  // namespace

ChromiumHost::ChromiumHost(ChromiumHostOptions options) : options_(options) {}

ChromiumHost::~ChromiumHost() { shutdown(); }

bool ChromiumHost::create(const HostCreateOptions& options) {
  if (start(options)) return true;
  // shutdown kills any browser already spawned, closes the pipes, joins the reader and removes the
  // profile folder.
  shutdown();  // no browser left behind when the start fails half-way
  return false;
}

bool ChromiumHost::start(const HostCreateOptions& options) {
  profileDir_ = makeProfileDir();
  if (profileDir_.empty()) return false;
  int toPipe[2], fromPipe[2];
  // Close-on-exec keeps the parent's pipe ends out of the browser. The copies that dup2 makes on
  // fds 3 and 4 do not carry the flag, so they survive the exec.
  if (pipe2(toPipe, O_CLOEXEC) != 0) return false;
  if (pipe2(fromPipe, O_CLOEXEC) != 0) {
    close(toPipe[0]);
    close(toPipe[1]);
    return false;
  }
  // The DevTools pipe: the browser reads commands on fd 3 and writes answers on fd 4.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, toPipe[0], 3);
  posix_spawn_file_actions_adddup2(&actions, fromPipe[1], 4);
  // The browser's stdout and stderr are discarded.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // --no-sandbox: the tests run as root, where Chromium's sandbox cannot start. Do not
  // load anything but the program's own pages in a browser started this way.
  // --process-per-site and the two after it: one renderer for all our pages, as WebView2
  // keeps one per app; Chromium otherwise starts a new renderer process for every data:
  // document, most of a page's time to show.
  std::vector<std::string> args = {"chromium",
                                   "--headless",
                                   "--no-sandbox",
                                   "--disable-gpu",
                                   "--disable-quic",
                                   "--no-first-run",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-sync",
                                   "--process-per-site",
                                   "--disable-site-isolation-trials",
                                   "--renderer-process-limit=1",
                                   "--remote-debugging-pipe",
                                   "--user-data-dir=" + profileDir_,
                                   format("--window-size=%d,%d", options.width, options.height),
                                   "about:blank"};
  std::vector<char*> argv;
  // argv points into the strings of args, which must stay alive until posix_spawnp returns.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int spawned = posix_spawnp(&pid_, "chromium", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes the child's ends. Once the browser exits, no writer remains on fromPipe, so
  // the reader sees end-of-file.
  close(toPipe[0]);
  close(fromPipe[1]);
  toBrowser_ = toPipe[1];
  fromBrowser_ = fromPipe[0];
  // Both file descriptors are already stored, so shutdown closes them. pid_ is set to -1 so that
  // no signal is sent.
  if (spawned != 0) {
    pid_ = -1;
    return false;
  }
  // The reader must run before the first call, because call() only returns once the reader has
  // stored the answer.
  reader_ = std::thread([this] { readLoop(); });

  // These two calls are browser-level, with no session. With flatten, the attach yields the
  // sessionId that every later session-scoped message carries.
  Result<Json> target = call("Target.createTarget", {{"url", "about:blank"}}, false);
  if (!target.ok()) return false;
  Result<Json> attached =
      call("Target.attachToTarget",
           {{"targetId", target.value.value("targetId", "")}, {"flatten", true}}, false);
  if (!attached.ok()) return false;
  sessionId_ = attached.value.value("sessionId", "");
  // Page and Runtime events are needed for frameNavigated, exceptionThrown and bindingCalled to
  // arrive at onMessage.
  for (const char* method : {"Page.enable", "Runtime.enable"}) {
    if (!call(method, Json::object()).ok()) return false;
  }
  if (!call("Runtime.addBinding", {{"name", kBridgeBinding}}).ok()) return false;
  // The page drawn as focused, as a WebView2 page is once it has the keyboard: headless
  // Chromium otherwise draws no focus ring for a control that took the keyboard as its page
  // loaded. Which keys reach the page is still decided by pageHasKeyboard_.
  if (!call("Emulation.setFocusEmulationEnabled", {{"enabled", true}}).ok()) return false;
  {
    std::lock_guard lock(windowMu_);
    uiRect work = options_.workArea;
    // Centres the simulated window in the configured work area. A work area from 0 to 1920 and a
    // width of 800 give dx = 560.
    int dx = (work.right - work.left - options.width) / 2;
    int dy = (work.bottom - work.top - options.height) / 2;
    window_ = {work.left + dx, work.top + dy, work.left + dx + options.width,
               work.top + dy + options.height};
    visible_ = true;
    title_ = utf8ToUtf16(options.title);
  }
  // Sends the first viewport override for the initial client size.
  applyViewport();
  return true;
}

int ChromiumHost::writeMessage(const std::string& method, Json params, bool session,
                               const std::function<void(int id)>& registered) {
  std::lock_guard lock(writeMu_);
  int id = nextId_++;
  if (registered) registered(id);
  Json message = {{"id", id}, {"method", method}, {"params", std::move(params)}};
  if (session) message["sessionId"] = sessionId_;
  // The replace handler substitutes invalid UTF-8 instead of throwing from dump.
  std::string bytes = message.dump(-1, ' ', false, Json::error_handler_t::replace);
  // The NUL byte ends the message; the DevTools pipe frames messages this way, and readLoop splits
  // on it too.
  bytes.push_back('\0');
  if (!writeAll(toBrowser_, bytes)) return -1;
  return id;
}

void ChromiumHost::send(const std::string& method, Json params, bool session) {
  writeMessage(method, std::move(params), session);
}

Result<Json> ChromiumHost::call(const std::string& method, Json params, bool session) {
  int id = writeMessage(method, std::move(params), session);
  if (id < 0) return {{}, Error::make("chromium: pipe fechado")};
  std::unique_lock lock(repliesMu_);
  // Wakes when the reader stores this id or marks the browser gone, and gives up after replyLimit.
  bool answered = repliesCv_.wait_for(lock, options_.replyLimit,
                                      [&] { return browserGone_ || replies_.count(id) != 0; });
  if (!answered || replies_.count(id) == 0) {
    return {{}, errorf("chromium: sem resposta a %s", method)};
  }
  Json reply = std::move(replies_[id]);
  replies_.erase(id);
  if (reply.contains("error")) {
    return {{}, errorf("chromium: %s: %s", method, reply["error"].value("message", ""))};
  }
  // A successful answer without a "result" member yields an empty object.
  return {reply.value("result", Json::object()), {}};
}

void ChromiumHost::readLoop() {
  std::string pending;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fromBrowser_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pending.append(buffer, size_t(n));
    size_t end;
    while ((end = pending.find('\0')) != std::string::npos) {
      // Parsing is done without exceptions; text that does not parse gives a discarded value,
      // which is skipped as a non-object.
      Json message = Json::parse(pending.substr(0, end), nullptr, false);
      pending.erase(0, end + 1);
      if (message.is_object()) onMessage(message);
    }
  }
  // After end-of-file or a read error, every waiting call() is woken and fails instead of waiting
  // out its limit.
  std::lock_guard lock(repliesMu_);
  browserGone_ = true;
  repliesCv_.notify_all();
}

// The first line of an uncaught exception, with where it was thrown:
//   {"exceptionDetails":{"text":"Uncaught","lineNumber":3,"exception":{"description":
//    "TypeError: devices.forEach is not a function\n    at <anonymous>:3:9"}}}
std::string exceptionText(const Json& params) {
  const Json details = params.value("exceptionDetails", Json::object());
  std::string what = details.value("text", std::string("Uncaught"));
  const Json exception = details.value("exception", Json::object());
  std::string description = exception.value("description", std::string());
  description = description.substr(0, description.find('\n'));
  if (!description.empty()) what += " " + description;
  // lineNumber counts from zero, so the example's 3 becomes "(linha 4)".
  return what + format(" (linha %d)", details.value("lineNumber", 0) + 1);
}

void ChromiumHost::onMessage(const Json& message) {
  // An answer to a Page.navigate registered by setHtml goes to onNavigated and is never stored in
  // replies_.
  if (message.contains("id")) {
    const int id = message["id"].get<int>();
    int document = 0;
    {
      std::lock_guard lock(documentsMu_);
      if (auto found = navigations_.find(id); found != navigations_.end()) {
        document = found->second;
        navigations_.erase(found);
      }
    }
    if (document != 0) {
      onNavigated(document, message);
      return;
    }
    std::lock_guard lock(repliesMu_);
    replies_[message["id"].get<int>()] = message;
    repliesCv_.notify_all();
    return;
  }
  const std::string method = message.value("method", "");
  const Json params = message.value("params", Json::object());
  if (method == "Page.frameNavigated") {
    const Json frame = params.value("frame", Json::object());
    // Only the main frame, which has no parentId, commits a new live document.
    if (!frame.contains("parentId")) onCommitted(frame.value("loaderId", std::string()));
    return;
  }
  if (method == "Runtime.exceptionThrown") {
    onPageException(exceptionText(params));
    return;
  }
  if (method != "Runtime.bindingCalled") return;
  if (params.value("name", "") != kBridgeBinding) return;
  std::optional<uiBridgeMessage> call = decodeBridgeMessage(params.value("payload", ""));
  if (!call) return;
  // Delivered on the UI thread, in call order, like the WebView2 window's messages.
  dispatch([this, call = std::move(*call)] {
    auto found = bindings_.find(call.name);
    if (found != bindings_.end()) found->second(call.argsJSON);
  });
}

void ChromiumHost::setHtml(const std::string& document) {
  // Not waited for, as WebView2's NavigateToString is not: the next page need not wait for
  // the blank page of the dialog before it, which it replaces. The dialog host runs a
  // page's scripts only once the page has reported its load.
  const int number = ++shownDocument_;
  const int id = writeMessage(
      "Page.navigate", {{"url", "data:text/html;charset=utf-8;base64," + base64Encode(document)}},
      true, [this, number](int id) {
        std::lock_guard lock(documentsMu_);
        navigations_[id] = number;
      });
  // A document that never reached the pipe is reported through the same path as one that failed to
  // load.
  if (id < 0) reportPageFailure(number, "a página não carregou: chromium: pipe fechado");
}

// The navigate answer and the main frame's frameNavigated event can arrive in either order. This
// handles the answer side and onCommitted handles the event side, and whichever comes second makes
// the document live.
void ChromiumHost::onNavigated(int document, const Json& answer) {
  // A document too large for the browser's address limit fails here, as one too large for
  // WebView2's NavigateToString fails there.
  std::string failure;
  const Json result = answer.value("result", Json::object());
  // A protocol error and a navigation error text both count as a failed load.
  if (answer.contains("error")) {
    failure = "chromium: Page.navigate: " + answer["error"].value("message", std::string());
  } else {
    failure = result.value("errorText", std::string());
  }
  if (!failure.empty()) {
    reportPageFailure(document, "a página não carregou: " + failure);
    return;
  }
  const std::string loader = result.value("loaderId", std::string());
  std::vector<std::string> failures;
  {
    std::lock_guard lock(documentsMu_);
    loaders_[loader] = document;
    // The frame already committed with this loader before the answer came, so the document becomes
    // live now. Exceptions buffered in the meantime are reported against it.
    if (loader == liveLoader_ && liveDocument_ == 0) {
      liveDocument_ = document;
      failures.swap(unattributed_);
    }
  }
  for (const std::string& what : failures) reportPageFailure(document, what);
}

// A newly committed main frame discards the previous document's buffered exceptions. If its loader
// is not yet known, liveDocument_ stays 0 until onNavigated supplies it.
void ChromiumHost::onCommitted(const std::string& loader) {
  std::lock_guard lock(documentsMu_);
  liveLoader_ = loader;
  unattributed_.clear();
  auto found = loaders_.find(loader);
  liveDocument_ = found == loaders_.end() ? 0 : found->second;
  if (liveDocument_ == 0) return;
  // The documents before it will never be live again.
  std::erase_if(loaders_, [this](const auto& entry) { return entry.second < liveDocument_; });
}

void ChromiumHost::onPageException(const std::string& what) {
  int document = 0;
  {
    std::lock_guard lock(documentsMu_);
    document = liveDocument_;
    // An exception with no attributed document waits in unattributed_ until onNavigated or the
    // next commit settles it.
    if (document == 0) {
      unattributed_.push_back(what);
      return;
    }
  }
  reportPageFailure(document, what);
}

void ChromiumHost::onPageFailure(std::function<void(const std::string& what)> onFailure) {
  onFailure_ = std::move(onFailure);
}

void ChromiumHost::reportPageFailure(int document, const std::string& what) {
  // The check runs on the UI thread at delivery. A failure of a document that setHtml has since
  // replaced is dropped, even if it was queued earlier.
  dispatch([this, document, what] {
    if (onFailure_ && document == shownDocument_) onFailure_(what);
  });
}

bool ChromiumHost::pageFits(const std::string& document) {
  // The page travels as a data URL; Chromium takes URLs of up to 2 MiB.
  constexpr size_t kMaxURLChars = 2 * 1024 * 1024;
  constexpr size_t kPrefix = sizeof "data:text/html;charset=utf-8;base64," - 1;
  // The base64 length is ceil(n / 3) * 4. With the 36-character prefix, a 1,572,837-byte document
  // gives exactly 2,097,152 characters and fits; one byte more gives 2,097,156 and does not.
  return kPrefix + (document.size() + 2) / 3 * 4 <= kMaxURLChars;
}

void ChromiumHost::evalScript(const std::string& script) {
  // Sent without waiting; the answer is not read.
  send("Runtime.evaluate", {{"expression", script}});
}

bool ChromiumHost::bind(const std::string& name,
                        std::function<void(const std::string& argsJSON)> onCall) {
  // The callback is stored before the script is registered. The script only runs in documents
  // loaded after the call returns.
  bindings_[name] = std::move(onCall);
  return call("Page.addScriptToEvaluateOnNewDocument",
              {{"source", uiBindingScript(name, std::string("window.") + kBridgeBinding)}})
      .ok();
}

void ChromiumHost::dispatch(std::function<void()> fn) {
  {
    std::lock_guard lock(queueMu_);
    queue_.push_back(std::move(fn));
  }
  // Safe to call from any thread; only queueMu_ is taken, and runLoop is woken.
  queueCv_.notify_one();
}

void ChromiumHost::runLoop() {
  for (;;) {
    std::function<void()> fn;
    {
      std::unique_lock lock(queueMu_);
      // Once stopping_ is set, runLoop returns even if functions are still queued.
      queueCv_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      fn = std::move(queue_.front());
      queue_.pop_front();
    }
    // Runs outside the lock, so fn may itself call dispatch.
    fn();
  }
}

Result<std::string> ChromiumHost::runtimeVersion() {
  // Only checks that the executable file exists and returns a fixed name, not a real version.
  if (!fileExists("/usr/bin/chromium")) return {{}, Error::make("chromium ausente")};
  return {"chromium", {}};
}

std::uint32_t ChromiumHost::style() {
  std::lock_guard lock(windowMu_);
  return style_;
}

void ChromiumHost::setStyle(std::uint32_t style) {
  std::lock_guard lock(windowMu_);
  style_ = style;
}

void ChromiumHost::setWindowPos(uiZOrder order, int x, int y, int width, int height,
                                std::uint32_t flags) {
  {
    std::lock_guard lock(windowMu_);
    // A move keeps the current size, a resize keeps the top-left corner, and the z-order changes
    // only when it is neither suppressed by the flags nor kKeep.
    if (!(flags & kNoMove)) {
      int w = window_.right - window_.left, h = window_.bottom - window_.top;
      window_ = {x, y, x + w, y + h};
    }
    if (!(flags & kNoSize)) {
      window_.right = window_.left + width;
      window_.bottom = window_.top + height;
    }
    if (!(flags & kNoZOrder) && order != uiZOrder::kKeep) topmost_ = order == uiZOrder::kTopmost;
  }
  windowCv_.notify_all();
  // The page's viewport follows the new client size; applyViewport skips the override if that size
  // in CSS pixels did not change.
  applyViewport();
}

// Callers hold windowMu_. Only a style with the caption bit loses the simulated frame, and a
// window smaller than its frame gives a zero-sized client.
uiRect ChromiumHost::clientRectLocked() const {
  bool framed = (style_ & kCaption) != 0;
  int w = window_.right - window_.left - (framed ? options_.frameW : 0);
  int h = window_.bottom - window_.top - (framed ? options_.frameH : 0);
  return {0, 0, w < 0 ? 0 : w, h < 0 ? 0 : h};
}

void ChromiumHost::applyViewport(bool force) {
  double scale = options_.dpi == 0 ? 1.0 : options_.dpi / 96.0;
  int width = 0, height = 0;
  {
    std::lock_guard lock(windowMu_);
    uiRect client = clientRectLocked();
    // The CSS size is the client size divided by the scale and truncated: a 1200 x 900 client at
    // 144 DPI gives 800 x 600.
    width = int(client.right / scale);
    height = int(client.bottom / scale);
    // An unchanged size is not sent again: each override lays the page out anew, work that
    // a page being loaded would wait for.
    if (!force && viewport_ == std::pair(width, height)) return;
    viewport_ = {width, height};
  }
  // The page sees the client area in CSS pixels at the window's scale, as in WebView2.
  send("Emulation.setDeviceMetricsOverride",
       {{"width", width}, {"height", height}, {"deviceScaleFactor", scale}, {"mobile", false}});
}

void ChromiumHost::show(bool visible) {
  {
    std::lock_guard lock(windowMu_);
    visible_ = visible;
    // A hidden window cannot stay foreground.
    if (!visible) foreground_ = false;
    // Shown again, the window has the keyboard, not its page (as a WebView2 window does).
    pageHasKeyboard_ = false;
  }
  windowCv_.notify_all();
}

void ChromiumHost::setForeground() {
  {
    std::lock_guard lock(windowMu_);
    // Only a visible window can become foreground.
    foreground_ = visible_;
  }
  windowCv_.notify_all();
}

void ChromiumHost::focusPage() {
  std::lock_guard lock(windowMu_);
  pageHasKeyboard_ = true;
}

// Marks the window as no longer foreground and wakes waitForWindow.
void ChromiumHost::focusElsewhere() {
  {
    std::lock_guard lock(windowMu_);
    foreground_ = false;
  }
  windowCv_.notify_all();
}

void ChromiumHost::setTitle(const std::u16string& title) {
  {
    std::lock_guard lock(windowMu_);
    title_ = title;
  }
  windowCv_.notify_all();
}

uiRect ChromiumHost::windowRect() {
  std::lock_guard lock(windowMu_);
  return window_;
}

uiRect ChromiumHost::clientRect() {
  std::lock_guard lock(windowMu_);
  return clientRectLocked();
}

void ChromiumHost::setIconFromFile(const std::string& path) {
  std::lock_guard lock(windowMu_);
  iconPath_ = path;
}

void* ChromiumHost::foregroundWindow() {
  std::lock_guard lock(windowMu_);
  // The object's own address serves as its handle while it is foreground.
  return foreground_ ? this : nullptr;
}

void ChromiumHost::interceptClose(std::function<void()> onClose) {
  std::lock_guard lock(windowMu_);
  onClose_ = std::move(onClose);
}

Result<Json> ChromiumHost::evaluate(const std::string& expression) {
  Result<Json> reply =
      call("Runtime.evaluate",
           {{"expression", expression}, {"returnByValue", true}, {"awaitPromise", true}});
  if (!reply.ok()) return reply;
  if (reply.value.contains("exceptionDetails")) {
    return {{}, errorf("chromium: exceção em %s", expression)};
  }
  return {reply.value["result"].value("value", Json()), {}};
}

bool ChromiumHost::waitInPage(const std::string& condition) {
  auto deadline = std::chrono::steady_clock::now() + options_.replyLimit;
  // A navigation destroys the page's context under a pending evaluation; the wait then
  // goes on in the new page.
  for (;;) {
    // Each attempt runs a promise that polls the condition every 10 ms. Its in-page deadline is
    // one second short of the host's, so the promise resolves before call() gives up. An attempt
    // with a second or less left is not started.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 1000) return false;
    Result<Json> done = evaluate(
        format("new Promise(function(resolve){var end=Date.now()+%d;(function check(){var ok=false;"
               "try{ok=!!(%s);}catch(e){}if(ok)resolve(true);else if(Date.now()>end)resolve(false);"
               "else setTimeout(check,10);})();})",
               std::int64_t(left.count() - 1000), condition));
    if (done.ok()) return done.value == true;
    // Any other failed evaluation, such as a context destroyed by navigation, is retried in the
    // new page until the deadline.
    if (browserGone()) return false;
  }
}

bool ChromiumHost::browserGone() {
  std::lock_guard lock(repliesMu_);
  return browserGone_;
}

Result<Json> ChromiumHost::centreOf(const std::string& selector) {
  // The selector is inserted as a JSON string literal. The result is the element's centre in CSS
  // pixels of the viewport, or null when nothing matches.
  Result<Json> box = evaluate("(function(){var e=document.querySelector(" + Json(selector).dump() +
                              ");if(!e)return null;var r=e.getBoundingClientRect();"
                              "return {x:r.left+r.width/2,y:r.top+r.height/2};})()");
  if (box.ok() && !box.value.is_object())
    return {{}, errorf("chromium: nada casa com %s", selector)};
  return box;
}

Error ChromiumHost::mouse(const char* type, double x, double y, int clickCount, double deltaY) {
  Json event = {{"type", type}, {"x", x}, {"y", y}, {"button", "left"}, {"clickCount", clickCount}};
  // Wheel events carry deltas instead of a button and a click count.
  if (std::string(type) == "mouseWheel")
    event = {{"type", type}, {"x", x}, {"y", y}, {"deltaX", 0}, {"deltaY", deltaY}};
  return call("Input.dispatchMouseEvent", event).err;
}

Error ChromiumHost::click(const std::string& selector) {
  Result<Json> at = centreOf(selector);
  if (!at.ok()) return at.err;
  // Keys are accepted only after this, as in WebView2, where a click into the page gives it the
  // keyboard.
  focusPage();  // a click into the page gives it the keyboard
  double x = at.value["x"].get<double>(), y = at.value["y"].get<double>();
  for (const char* type : {"mousePressed", "mouseReleased"}) {
    if (Error err = mouse(type, x, y, 1)) return err;
  }
  return {};
}

Error ChromiumHost::doubleClick(const std::string& selector) {
  Result<Json> at = centreOf(selector);
  if (!at.ok()) return at.err;
  focusPage();
  double x = at.value["x"].get<double>(), y = at.value["y"].get<double>();
  // A press-release pair with clickCount 1 and then one with 2, as a real double click delivers
  // them.
  for (int count : {1, 2}) {
    for (const char* type : {"mousePressed", "mouseReleased"}) {
      if (Error err = mouse(type, x, y, count)) return err;
    }
  }
  return {};
}

Error ChromiumHost::wheel(const std::string& selector, double deltaY) {
  Result<Json> at = centreOf(selector);
  if (!at.ok()) return at.err;
  return mouse("mouseWheel", at.value["x"].get<double>(), at.value["y"].get<double>(), 0, deltaY);
}

Error ChromiumHost::type(const std::string& text) {
  // Inserts the text directly, without key events; pressKey is needed for Tab, Enter and the other
  // keys listed in kKeys.
  return call("Input.insertText", {{"text", text}}).err;
}

namespace {

// One entry of the keys pressKey accepts; a key with text types it, and the others only generate
// raw key events.
struct KeyCode {
  const char* key;
  const char* code;
  int virtualKey;
  const char* text;  // what the key types, or nothing
};

constexpr KeyCode kKeys[] = {
    {"Tab", "Tab", 9, nullptr},
    {"Enter", "Enter", 13, "\r"},
    {"Escape", "Escape", 27, nullptr},
    {" ", "Space", 32, " "},
    {"End", "End", 35, nullptr},
    {"Home", "Home", 36, nullptr},
    {"ArrowLeft", "ArrowLeft", 37, nullptr},
    {"ArrowUp", "ArrowUp", 38, nullptr},
    {"ArrowRight", "ArrowRight", 39, nullptr},
    {"ArrowDown", "ArrowDown", 40, nullptr},
};

constexpr int kShiftModifier = 8;

}  // namespace

Error ChromiumHost::pressKey(const std::string& key, bool shift) {
  const KeyCode* found = nullptr;
  for (const KeyCode& k : kKeys) {
    if (key == k.key) found = &k;
  }
  if (found == nullptr) return errorf("chromium: tecla desconhecida \"%s\"", key);
  {
    std::lock_guard lock(windowMu_);
    // Refuses while the window rather than the page has the keyboard, which is the case after
    // show() until focusPage or a click.
    if (!pageHasKeyboard_)
      return Error::make("chromium: o teclado está com a janela, não com a página");
  }
  Json event = {{"key", found->key},
                {"code", found->code},
                {"windowsVirtualKeyCode", found->virtualKey},
                {"nativeVirtualKeyCode", found->virtualKey},
                {"modifiers", shift ? kShiftModifier : 0}};
  Json down = event;
  // A key that types something is sent as keyDown with its text; the others are sent as rawKeyDown
  // without text.
  down["type"] = found->text != nullptr ? "keyDown" : "rawKeyDown";
  if (found->text != nullptr) down["text"] = found->text;
  if (Error err = call("Input.dispatchKeyEvent", down).err) return err;
  Json up = event;
  up["type"] = "keyUp";
  return call("Input.dispatchKeyEvent", up).err;
}

Result<Json> ChromiumHost::accessibilityTree() {
  // The accessibility domain is enabled again before each query.
  if (Error err = call("Accessibility.enable", Json::object()).err) return {{}, err};
  Result<Json> tree = call("Accessibility.getFullAXTree", Json::object());
  if (!tree.ok()) return tree;
  return {tree.value.value("nodes", Json::array()), {}};
}

Result<Json> ChromiumHost::accessibleNode(const std::string& expression) {
  if (Error err = call("Accessibility.enable", Json::object()).err) return {{}, err};
  // Evaluated without returnByValue, so the answer carries a remote objectId for the element
  // instead of its value.
  Result<Json> object = call("Runtime.evaluate", {{"expression", expression}});
  if (!object.ok()) return object;
  std::string id = object.value["result"].value("objectId", std::string());
  if (id.empty()) return {{}, errorf("chromium: %s não é um elemento", expression)};
  Result<Json> nodes =
      call("Accessibility.getPartialAXTree", {{"objectId", id}, {"fetchRelatives", false}});
  // The remote object is released whether or not the tree query succeeded; the answer is not
  // waited for.
  send("Runtime.releaseObject", {{"objectId", id}});
  if (!nodes.ok()) return nodes;
  Json list = nodes.value.value("nodes", Json::array());
  if (list.empty())
    return {{}, errorf("chromium: %s fora da árvore de acessibilidade", expression)};
  // The first node of the partial tree is the element itself.
  return {list[0], {}};
}

Error ChromiumHost::emulateForcedColors(bool active) {
  return call("Emulation.setEmulatedMedia",
              {{"features",
                Json::array({{{"name", "forced-colors"}, {"value", active ? "active" : "none"}}})}})
      .err;
}

Error ChromiumHost::screenshot(const std::string& path) {
  Result<Json> shot = call("Page.captureScreenshot", {{"format", "png"}});
  if (!shot.ok()) return shot.err;
  std::string png;
  if (!base64Decode(shot.value.value("data", ""), png)) {
    return Error::make("chromium: captura inválida");
  }
  return replaceFileContent(path, png);
}

Error ChromiumHost::screenshot(const std::string& path, double scale) {
  Result<Json> size = evaluate("[window.innerWidth, window.innerHeight]");
  if (!size.ok()) return size.err;
  // The same page at another device scale, then the window's own viewport again.
  call("Emulation.setDeviceMetricsOverride", {{"width", size.value[0]},
                                              {"height", size.value[1]},
                                              {"deviceScaleFactor", scale},
                                              {"mobile", false}});
  Error saved = screenshot(path);
  // viewport_ still holds the window's size, so only a forced override restores the window's own
  // scale.
  applyViewport(true);
  return saved;
}

void ChromiumHost::pressCloseButton() {
  std::function<void()> onClose;
  {
    std::lock_guard lock(windowMu_);
    // The handler is copied under the lock and queued for the UI thread, as the window's close
    // message would run it there.
    onClose = onClose_;
  }
  if (onClose) dispatch(onClose);
}

bool ChromiumHost::waitForWindow(const std::function<bool()>& ready) {
  std::unique_lock lock(windowMu_);
  // Bounded wait on the window's own change notifications.
  return windowCv_.wait_for(lock, options_.replyLimit, [&] {
    lock.unlock();
    bool ok = ready();
    lock.lock();
    return ok;
  });
}

bool ChromiumHost::visible() {
  std::lock_guard lock(windowMu_);
  return visible_;
}

bool ChromiumHost::topmost() {
  std::lock_guard lock(windowMu_);
  return topmost_;
}

std::u16string ChromiumHost::title() {
  std::lock_guard lock(windowMu_);
  return title_;
}

std::string ChromiumHost::iconPath() {
  std::lock_guard lock(windowMu_);
  return iconPath_;
}

void ChromiumHost::shutdown() {
  {
    std::lock_guard lock(queueMu_);
    // runLoop sees this and returns, so the UI thread stops before the browser goes.
    stopping_ = true;
  }
  queueCv_.notify_all();
  if (pid_ > 0) {
    // The browser is terminated and reaped before the pipes close. Its exit closes its end of
    // fromPipe, which ends the reader's read with end-of-file.
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  if (toBrowser_ >= 0) close(toBrowser_);
  toBrowser_ = -1;
  // The reader is joined before fromBrowser_ is closed, so it never reads from a closed or reused
  // descriptor.
  if (reader_.joinable()) reader_.join();
  if (fromBrowser_ >= 0) close(fromBrowser_);
  fromBrowser_ = -1;
  // Every field is reset after use, so the destructor's call after a failed create does nothing
  // more.
  if (!profileDir_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(profileDir_, ignored);
    profileDir_.clear();
  }
}

HostWindow& platformHostWindow() {
  // Never destroyed: the UI thread runs its loop until the process ends.
  static ChromiumHost* host = new ChromiumHost;
  return *host;
}

}  // namespace orvane
