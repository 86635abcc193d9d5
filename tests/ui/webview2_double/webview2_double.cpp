// A WebView2 runtime double for the Windows tests. It plays WebView2Loader.dll (the two
// loader exports) and the installed runtime's client library (EmbeddedBrowserWebView.dll
// with its environment export), and hands out COM objects of its own with the layouts of
// ui/win/webview2_api.h: environment, controller, core webview, settings, web-message
// arguments. Like the runtime it answers every asynchronous call later, on the caller's
// thread, through that thread's message queue.
//
// It records what the host does, one line per event ("navigate scripts=14 <!doctype...",
// "moveFocus 0", "navigation committed data:text/html..."),
// and follows commands, one per line:
//
//   step <name> ok | fail <hresult> | error <hresult> | hold
//       how a step goes from now on: "fail" returns the HRESULT from the call, "error"
//       accepts the call and completes it with the HRESULT, "hold" keeps the completion
//       until "release". Steps: environment, controller, coreWebView2, settings, devTools,
//       addScript, webMessageReceived, navigate, version.
//   release <name>    completes what is held for that step
//   drop              lets go of everything held without completing it
//   call <name> <json array>
//       the page calls window[name](...args): delivered as the binding script's message
//       when the current document had a script defining that name, else recorded as
//       "binding-missing <name>"
//   call-from <address> <name> <json array>
//       the same, but the message says that a document at <address> sent it
//   page-navigate <address>
//       the page starts a navigation (a link, a script): NavigationStarting, then, unless
//       cancelled, a document of that address with the bindings' scripts
//   new-window <address>
//       the page asks for a new window: "new-window <address> refused" when a handler
//       marked it handled, "... opened" otherwise
//   external-drop <address>
//       a file or link dragged in from outside and dropped: "drop <address> refused" when
//       external drops are off, otherwise a navigation the user started
//   report            records "live <objects> leaked <handlers> held <completions>"
//   reset             forgets records, steps and held completions
//
// A test in the same process calls the exports below (tests/ui/webview2_double.h).
// Another process's double is driven by WM_COPYDATA to its message window, class
// "OrvaneWebView2Double"; with ORVANE_WEBVIEW2_DOUBLE set to a folder, the double also
// runs that folder's "script.txt" at its first use, appends each record to "record.txt"
// and sets the event named by ORVANE_WEBVIEW2_DOUBLE_EVENT after each record.
//
// Counting references is how tests prove that nothing leaks: "live" counts the double's
// objects still alive; "leaked" counts handlers of the host that outlived the double's
// last reference to them (the host kept one it should have released).
#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "base/text.h"
#include "platform/win/handle.h"
#include "ui/win/webview2_api.h"

namespace orvane::webview2_double {
namespace {

using namespace webview2;

constexpr GUID kIIDUnknown = {0, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr wchar_t kQueueClass[] = L"OrvaneWebView2Double";
constexpr wchar_t kViewClass[] = L"OrvaneWebView2DoubleView";
constexpr UINT kRunQueued = WM_APP + 7;
constexpr char kVersion[] = "120.0.2210.91";

enum class Mode { kOk, kFail, kError, kHold };
struct Rule {
  Mode mode = Mode::kOk;
  HRESULT result = S_OK;
};

// A completion kept by "hold": `complete` runs it, `drop` lets go without running it.
struct Held {
  std::function<void()> complete;
  std::function<void()> drop;
};

class WebView;

// Everything the double knows, shared by the UI thread and the test's threads.
struct State {
  std::mutex mu;
  std::condition_variable changed;
  std::vector<std::string> records;
  std::map<std::string, Rule> rules;
  std::multimap<std::string, Held> held;
  std::deque<Held> queued;
  HWND queueWindow = nullptr;  // on the thread that created the environment
  WebView* current = nullptr;  // the webview of the live controller, UI thread
  std::wstring fileFolder;     // ORVANE_WEBVIEW2_DOUBLE
  HANDLE recordEvent = nullptr;
  bool scriptRun = false;
};

State& state() {
  static State* s = new State;  // never destroyed: callbacks may come at any time
  return *s;
}

std::atomic<int> liveObjects{0};
std::atomic<int> leakedHandlers{0};

std::string text(const wchar_t* value) { return value == nullptr ? "null" : narrow(value); }

void record(const std::string& line) {
  State& s = state();
  std::wstring folder;
  HANDLE event = nullptr;
  {
    std::lock_guard lock(s.mu);
    s.records.push_back(line);
    folder = s.fileFolder;
    event = s.recordEvent;
  }
  s.changed.notify_all();
  if (!folder.empty()) {
    std::wstring path = folder + L"\\record.txt";
    if (FILE* out = _wfopen(path.c_str(), L"ab")) {
      std::fputs((line + "\n").c_str(), out);
      std::fclose(out);
    }
  }
  if (event != nullptr) SetEvent(event);
}

Rule rule(const std::string& step) {
  std::lock_guard lock(state().mu);
  auto found = state().rules.find(step);
  return found == state().rules.end() ? Rule{} : found->second;
}

// Runs `item.complete` later on the queue window's thread, as the runtime's callbacks
// arrive; `item.drop` instead if that thread is gone first.
void post(Held item) {
  State& s = state();
  HWND window;
  {
    std::lock_guard lock(s.mu);
    window = s.queueWindow;
    if (window != nullptr) s.queued.push_back(item);
  }
  if (window == nullptr) {
    item.drop();
  } else {
    PostMessageW(window, kRunQueued, 0, 0);
  }
}

void runQueued() {
  for (;;) {
    Held item;
    {
      std::lock_guard lock(state().mu);
      if (state().queued.empty()) return;
      item = std::move(state().queued.front());
      state().queued.pop_front();
    }
    item.complete();
  }
}

// Lets go of what waited for a thread that is gone.
void forgetQueued() {
  std::deque<Held> orphans;
  {
    std::lock_guard lock(state().mu);
    orphans.swap(state().queued);
  }
  for (Held& item : orphans) item.drop();
}

// Completes later, or holds, as the step's rule says. `complete` gets the HRESULT to
// report; `drop` lets go of the references the completion keeps.
void finishLater(const std::string& step, const Rule& how, std::function<void(HRESULT)> complete,
                 std::function<void()> drop) {
  if (how.mode == Mode::kHold) {
    record("held " + step);
    std::lock_guard lock(state().mu);
    state().held.emplace(step, Held{[complete] { complete(S_OK); }, std::move(drop)});
    return;
  }
  HRESULT result = how.mode == Mode::kError ? how.result : S_OK;
  post({[complete, result] { complete(result); }, std::move(drop)});
}

// The double's reference on a handler of the host. When the double lets go (`finish`),
// the handler must die: the host keeps no reference of its own once it has passed one.
template <class Handler>
class HandlerRef {
 public:
  explicit HandlerRef(Handler* handler) : handler_(handler) {
    if (handler_ != nullptr) handler_->AddRef();
  }
  HandlerRef(const HandlerRef&) = delete;
  HandlerRef& operator=(const HandlerRef&) = delete;
  ~HandlerRef() { finish(); }
  Handler* get() const { return handler_; }
  void finish() {
    if (handler_ != nullptr && handler_->Release() != 0) ++leakedHandlers;
    handler_ = nullptr;
  }

 private:
  Handler* handler_;
};

template <class Handler>
std::shared_ptr<HandlerRef<Handler>> keep(Handler* handler) {
  return std::make_shared<HandlerRef<Handler>>(handler);
}

// Reference counting and QueryInterface for the double's objects.
template <class Interface, const GUID& iid>
class Object : public Interface {
 public:
  Object() { ++liveObjects; }
  virtual ~Object() { --liveObjects; }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualGUID(riid, kIIDUnknown) || IsEqualGUID(riid, iid)) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    long left = --refs_;
    if (left < 0) record("fault over-release");
    if (left == 0) delete this;
    return ULONG(left < 0 ? 0 : left);
  }

 private:
  std::atomic<long> refs_{1};
};

class Settings final : public Object<ICoreWebView2Settings, kIIDSettings> {
 public:
  void STDMETHODCALLTYPE unused3() override {}
  void STDMETHODCALLTYPE unused4() override {}
  void STDMETHODCALLTYPE unused5() override {}
  void STDMETHODCALLTYPE unused6() override {}
  void STDMETHODCALLTYPE unused7() override {}
  void STDMETHODCALLTYPE unused8() override {}
  void STDMETHODCALLTYPE unused9() override {}
  void STDMETHODCALLTYPE unused10() override {}
  void STDMETHODCALLTYPE unused11() override {}
  HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL enabled) override {
    Rule how = rule("devTools");
    if (how.mode == Mode::kFail) return how.result;
    record("devTools " + std::to_string(enabled ? 1 : 0));
    return S_OK;
  }
  void STDMETHODCALLTYPE unused13() override {}
  HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL enabled) override {
    record("contextMenus " + std::to_string(enabled ? 1 : 0));
    return S_OK;
  }
};

// A copy of `text` in memory the caller frees with CoTaskMemFree, as the runtime hands out.
HRESULT handOut(const std::wstring& text, LPWSTR* out) {
  if (out == nullptr) return E_POINTER;
  size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (*out == nullptr) return E_OUTOFMEMORY;
  std::memcpy(*out, text.c_str(), bytes);
  return S_OK;
}

class MessageArgs final
    : public Object<ICoreWebView2WebMessageReceivedEventArgs, kIIDWebMessageReceivedEventArgs> {
 public:
  MessageArgs(std::wstring source, std::wstring message)
      : source_(std::move(source)), message_(std::move(message)) {}
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override { return handOut(source_, source); }
  void STDMETHODCALLTYPE unused4() override {}
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* message) override {
    return handOut(message_, message);
  }

 private:
  std::wstring source_;
  std::wstring message_;
};

class NavigationArgs final
    : public Object<ICoreWebView2NavigationStartingEventArgs, kIIDNavigationStartingEventArgs> {
 public:
  NavigationArgs(std::wstring address, bool userInitiated)
      : address_(std::move(address)), userInitiated_(userInitiated) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return handOut(address_, uri); }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* initiated) override {
    if (initiated == nullptr) return E_POINTER;
    *initiated = userInitiated_ ? TRUE : FALSE;
    return S_OK;
  }
  void STDMETHODCALLTYPE unused5() override {}
  void STDMETHODCALLTYPE unused6() override {}
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override {
    if (cancel == nullptr) return E_POINTER;
    *cancel = cancel_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
    cancel_ = cancel;
    return S_OK;
  }
  bool cancelled() const { return cancel_ != FALSE; }

 private:
  std::wstring address_;
  bool userInitiated_;
  BOOL cancel_ = FALSE;
};

class NewWindowArgs final
    : public Object<ICoreWebView2NewWindowRequestedEventArgs, kIIDNewWindowRequestedEventArgs> {
 public:
  explicit NewWindowArgs(std::wstring address) : address_(std::move(address)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return handOut(address_, uri); }
  void STDMETHODCALLTYPE unused4() override {}
  void STDMETHODCALLTYPE unused5() override {}
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
    handled_ = handled;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override {
    if (handled == nullptr) return E_POINTER;
    *handled = handled_;
    return S_OK;
  }
  bool handled() const { return handled_ != FALSE; }

 private:
  std::wstring address_;
  BOOL handled_ = FALSE;
};

// How a record names an address: long data: addresses cut short.
std::string shortAddress(const std::wstring& address) {
  std::string text = narrow(address);
  return text.size() > 48 ? text.substr(0, 48) + "..." : text;
}

// What the view window shows: the document's text without its tags, scripts and styles.
std::wstring visibleText(const std::wstring& document) {
  std::wstring out;
  bool inTag = false;
  size_t i = 0;
  while (i < document.size()) {
    for (const wchar_t* hidden : {L"<script", L"<style"}) {
      if (document.compare(i, wcslen(hidden), hidden) == 0) {
        std::wstring end = std::wstring(L"</") + (hidden + 1) + L">";
        size_t close = document.find(end, i);
        i = close == std::wstring::npos ? document.size() : close + end.size();
      }
    }
    if (i >= document.size()) break;
    wchar_t c = document[i++];
    if (c == L'<') {
      inTag = true;
    } else if (c == L'>') {
      inTag = false;
      if (!out.empty() && out.back() != L'\n') out += L'\n';
    } else if (!inTag && !(c == L'\n' && !out.empty() && out.back() == L'\n')) {
      out += c;
    }
  }
  return out;
}

class WebView final : public Object<ICoreWebView2, kIIDCoreWebView2> {
 public:
  WebView() : settings_(new Settings) {}
  ~WebView() override {
    closeDown();
    settings_->Release();
  }

  void setView(HWND view) { view_ = view; }
  const std::wstring& document() const { return document_; }

  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override {
    if (settings == nullptr) return E_POINTER;
    *settings = nullptr;
    Rule how = rule("settings");
    if (how.mode == Mode::kFail) return how.result;
    settings_->AddRef();
    *settings = settings_;
    return S_OK;
  }
  void STDMETHODCALLTYPE unused4() override {}
  void STDMETHODCALLTYPE unused5() override {}
  HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR html) override {
    if (html == nullptr) return E_POINTER;
    if (closed_) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    Rule how = rule("navigate");
    if (how.mode == Mode::kFail) return how.result;
    if (wcslen(html) * sizeof(wchar_t) > kMaxNavigateToStringBytes) {
      record("navigate refused: larger than 2 MiB");
      return E_INVALIDARG;
    }
    // Scripts apply to documents created after their registration completed.
    std::vector<std::wstring> scripts = activeScripts_;
    record("navigate scripts=" + std::to_string(scripts.size()) + " " + narrow(html));
    // As the runtime does, the navigation starts later: NavigationStarting, then the
    // document, unless a handler cancelled it. Its address is a data: URL of the HTML.
    std::wstring address =
        L"data:text/html;charset=utf-8;base64," + wide(base64Encode(narrow(html)));
    std::wstring document = html;
    AddRef();
    post({[this, address, document, scripts] {
            navigate(address, document, scripts, false);
            Release();
          },
          [this] { Release(); }});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                         EventRegistrationToken* token) override {
    if (handler == nullptr || token == nullptr) return E_POINTER;
    token->value = ++lastToken_;
    navigationHandlers_.emplace(token->value, keep(handler));
    record("navigationStarting add " + std::to_string(token->value));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken token) override {
    record("navigationStarting remove " + std::to_string(token.value));
    navigationHandlers_.erase(token.value);
    return S_OK;
  }
  void STDMETHODCALLTYPE unused9() override {}
  void STDMETHODCALLTYPE unused10() override {}
  void STDMETHODCALLTYPE unused11() override {}
  void STDMETHODCALLTYPE unused12() override {}
  void STDMETHODCALLTYPE unused13() override {}
  void STDMETHODCALLTYPE unused14() override {}
  void STDMETHODCALLTYPE unused15() override {}
  void STDMETHODCALLTYPE unused16() override {}
  void STDMETHODCALLTYPE unused17() override {}
  void STDMETHODCALLTYPE unused18() override {}
  void STDMETHODCALLTYPE unused19() override {}
  void STDMETHODCALLTYPE unused20() override {}
  void STDMETHODCALLTYPE unused21() override {}
  void STDMETHODCALLTYPE unused22() override {}
  void STDMETHODCALLTYPE unused23() override {}
  void STDMETHODCALLTYPE unused24() override {}
  void STDMETHODCALLTYPE unused25() override {}
  void STDMETHODCALLTYPE unused26() override {}
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script,
      ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override {
    if (script == nullptr) return E_POINTER;
    Rule how = rule("addScript");
    if (how.mode == Mode::kFail) return how.result;
    record("addScript " + narrow(script));
    AddRef();  // the pending completion keeps the webview
    auto done = keep(handler);
    std::wstring added = script;
    finishLater(
        "addScript", how,
        [this, done, added](HRESULT result) {
          if (SUCCEEDED(result)) activeScripts_.push_back(added);
          if (done->get() != nullptr)
            done->get()->Invoke(result, SUCCEEDED(result) ? L"1" : nullptr);
          done->finish();
          Release();
        },
        [this, done] {
          done->finish();
          Release();
        });
    return S_OK;
  }
  void STDMETHODCALLTYPE unused28() override {}
  HRESULT STDMETHODCALLTYPE
  ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler) override {
    if (script == nullptr) return E_POINTER;
    if (closed_) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    record("executeScript " + narrow(script));
    if (handler != nullptr) {
      auto done = keep(handler);
      post({[done] {
              done->get()->Invoke(S_OK, L"null");
              done->finish();
            },
            [done] { done->finish(); }});
    }
    return S_OK;
  }
  void STDMETHODCALLTYPE unused30() override {}
  void STDMETHODCALLTYPE unused31() override {}
  void STDMETHODCALLTYPE unused32() override {}
  void STDMETHODCALLTYPE unused33() override {}
  void STDMETHODCALLTYPE unused36() override {}
  void STDMETHODCALLTYPE unused37() override {}
  void STDMETHODCALLTYPE unused38() override {}
  void STDMETHODCALLTYPE unused39() override {}
  void STDMETHODCALLTYPE unused40() override {}
  void STDMETHODCALLTYPE unused41() override {}
  void STDMETHODCALLTYPE unused42() override {}
  void STDMETHODCALLTYPE unused43() override {}
  HRESULT STDMETHODCALLTYPE
  add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                         EventRegistrationToken* token) override {
    if (handler == nullptr || token == nullptr) return E_POINTER;
    token->value = ++lastToken_;
    newWindowHandlers_.emplace(token->value, keep(handler));
    record("newWindowRequested add " + std::to_string(token->value));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken token) override {
    record("newWindowRequested remove " + std::to_string(token.value));
    newWindowHandlers_.erase(token.value);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                         EventRegistrationToken* token) override {
    if (handler == nullptr || token == nullptr) return E_POINTER;
    Rule how = rule("webMessageReceived");
    if (how.mode == Mode::kFail) return how.result;
    token->value = ++lastToken_;
    handlers_.emplace(token->value, keep(handler));
    record("webMessageReceived add " + std::to_string(token->value));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken token) override {
    record("webMessageReceived remove " + std::to_string(token.value));
    handlers_.erase(token.value);
    return S_OK;
  }

  // A navigation, on the UI thread: NavigationStarting, then the document unless cancelled.
  // Like the runtime, every document gets the scripts registered before it started.
  void navigate(const std::wstring& address, const std::wstring& document,
                const std::vector<std::wstring>& scripts, bool userInitiated) {
    if (closed_) return;
    auto* args = new NavigationArgs(address, userInitiated);
    auto handlers = navigationHandlers_;  // a handler may remove itself
    for (auto& [token, handler] : handlers) handler->get()->Invoke(this, args);
    bool cancelled = args->cancelled();
    args->Release();
    record(std::string("navigation ") + (cancelled ? "cancelled " : "committed ") +
           shortAddress(address));
    if (cancelled) return;
    source_ = address;
    document_ = document;
    documentScripts_ = scripts;
    if (view_ != nullptr) {
      SetWindowTextW(view_, visibleText(document_).c_str());
      InvalidateRect(view_, nullptr, TRUE);
    }
  }

  // The page (a link, a script, a drop) goes to `address`, on the UI thread.
  void navigateFromPage(const std::wstring& address, bool userInitiated) {
    navigate(address, L"<p>" + address + L"</p>", activeScripts_, userInitiated);
  }

  // The page asks for a new window, on the UI thread.
  void requestNewWindow(const std::wstring& address) {
    if (closed_) return;
    auto* args = new NewWindowArgs(address);
    auto handlers = newWindowHandlers_;
    for (auto& [token, handler] : handlers) handler->get()->Invoke(this, args);
    bool handled = args->handled();
    args->Release();
    record("new-window " + shortAddress(address) + (handled ? " refused" : " opened"));
  }

  // Something dragged in from outside is dropped on the page, on the UI thread.
  void dropFromOutside(const std::wstring& address) {
    if (!allowExternalDrop_) {
      record("drop " + shortAddress(address) + " refused");
      return;
    }
    navigateFromPage(address, true);
  }
  void allowExternalDrop(bool allow) { allowExternalDrop_ = allow; }

  // The page calls window[name](...args), on the UI thread.
  void callBinding(const std::string& name, const std::string& argsJSON) {
    callBindingFrom(source_, name, argsJSON);
  }
  // The same, as if a document at `source` had sent the message.
  void callBindingFrom(const std::wstring& source, const std::string& name,
                       const std::string& argsJSON) {
    std::wstring definition = L"window[\"" + wide(name) + L"\"]=";
    bool defined = false;
    for (const std::wstring& script : documentScripts_) {
      defined = defined || script.find(definition) != std::wstring::npos;
    }
    if (closed_ || !defined) {
      record("binding-missing " + name);
      return;
    }
    // What the binding script posts: JSON.stringify([name, args]).
    std::wstring message = wide("[\"" + name + "\"," + argsJSON + "]");
    record("message " + narrow(message));
    for (auto& [token, handler] : handlers_) {
      auto* args = new MessageArgs(source, message);
      handler->get()->Invoke(this, args);
      args->Release();
    }
  }

  // The controller's Close: event handlers are let go, every later call fails.
  void closeDown() {
    closed_ = true;
    handlers_.clear();
    navigationHandlers_.clear();
    newWindowHandlers_.clear();
  }

 private:
  Settings* settings_;
  HWND view_ = nullptr;
  bool closed_ = false;
  std::wstring document_;
  std::wstring source_ = L"about:blank";  // the address of the document shown
  bool allowExternalDrop_ = true;         // the runtime's default
  std::vector<std::wstring> activeScripts_;
  std::vector<std::wstring> documentScripts_;
  __int64 lastToken_ = 0;
  std::map<__int64, std::shared_ptr<HandlerRef<ICoreWebView2WebMessageReceivedEventHandler>>>
      handlers_;
  std::map<__int64, std::shared_ptr<HandlerRef<ICoreWebView2NavigationStartingEventHandler>>>
      navigationHandlers_;
  std::map<__int64, std::shared_ptr<HandlerRef<ICoreWebView2NewWindowRequestedEventHandler>>>
      newWindowHandlers_;
};

LRESULT CALLBACK viewProc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_PAINT) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(hwnd, &paint);
    RECT area;
    GetClientRect(hwnd, &area);
    FillRect(dc, &area, HBRUSH(GetStockObject(WHITE_BRUSH)));
    InflateRect(&area, -12, -12);
    wchar_t content[4096] = {};
    GetWindowTextW(hwnd, content, 4096);
    SetBkMode(dc, TRANSPARENT);
    DrawTextW(dc, content, -1, &area, DT_WORDBREAK | DT_NOPREFIX);
    EndPaint(hwnd, &paint);
    return 0;
  }
  return DefWindowProcW(hwnd, message, w, l);
}

HMODULE thisModule() {
  HMODULE module = nullptr;
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&viewProc), &module);
  return module;
}

// The page area: a child window of the host's window where the "browser" draws.
HWND createView(HWND parent) {
  WNDCLASSEXW viewClass{};
  viewClass.cbSize = sizeof viewClass;
  viewClass.lpfnWndProc = viewProc;
  viewClass.hInstance = thisModule();
  viewClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  viewClass.lpszClassName = kViewClass;
  RegisterClassExW(&viewClass);
  return CreateWindowExW(0, kViewClass, L"", WS_CHILD, 0, 0, 0, 0, parent, nullptr, thisModule(),
                         nullptr);
}

class Environment;

class Controller final : public Object<ICoreWebView2Controller4, kIIDController> {
 public:
  Controller(Environment* environment, HWND parent);
  ~Controller() override;

  // Also the controller of newer runtimes, which can refuse drops from outside.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (out != nullptr && IsEqualGUID(riid, kIIDController4)) {
      *out = static_cast<ICoreWebView2Controller4*>(this);
      AddRef();
      return S_OK;
    }
    return Object::QueryInterface(riid, out);
  }

  HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visible) override {
    if (visible == nullptr) return E_POINTER;
    *visible = visible_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override {
    if (closed_) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    visible_ = visible;
    record("visible " + std::to_string(visible ? 1 : 0));
    ShowWindow(view_, visible ? SW_SHOWNA : SW_HIDE);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) override {
    if (bounds == nullptr) return E_POINTER;
    *bounds = bounds_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override {
    if (closed_) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    bounds_ = bounds;
    record("bounds " + std::to_string(bounds.left) + " " + std::to_string(bounds.top) + " " +
           std::to_string(bounds.right) + " " + std::to_string(bounds.bottom));
    MoveWindow(view_, bounds.left, bounds.top, bounds.right - bounds.left,
               bounds.bottom - bounds.top, TRUE);
    return S_OK;
  }
  void STDMETHODCALLTYPE unused7() override {}
  void STDMETHODCALLTYPE unused8() override {}
  void STDMETHODCALLTYPE unused9() override {}
  void STDMETHODCALLTYPE unused10() override {}
  void STDMETHODCALLTYPE unused11() override {}
  HRESULT STDMETHODCALLTYPE MoveFocus(int reason) override {
    if (closed_) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    record("moveFocus " + std::to_string(reason));
    return S_OK;
  }
  void STDMETHODCALLTYPE unused13() override {}
  void STDMETHODCALLTYPE unused14() override {}
  void STDMETHODCALLTYPE unused15() override {}
  void STDMETHODCALLTYPE unused16() override {}
  void STDMETHODCALLTYPE unused17() override {}
  void STDMETHODCALLTYPE unused18() override {}
  void STDMETHODCALLTYPE unused19() override {}
  void STDMETHODCALLTYPE unused20() override {}
  void STDMETHODCALLTYPE unused21() override {}
  void STDMETHODCALLTYPE unused22() override {}
  void STDMETHODCALLTYPE unused23() override {}
  void STDMETHODCALLTYPE unused26() override {}
  void STDMETHODCALLTYPE unused27() override {}
  void STDMETHODCALLTYPE unused28() override {}
  void STDMETHODCALLTYPE unused29() override {}
  void STDMETHODCALLTYPE unused30() override {}
  void STDMETHODCALLTYPE unused31() override {}
  void STDMETHODCALLTYPE unused32() override {}
  void STDMETHODCALLTYPE unused33() override {}
  void STDMETHODCALLTYPE unused34() override {}
  void STDMETHODCALLTYPE unused35() override {}
  HRESULT STDMETHODCALLTYPE get_AllowExternalDrop(BOOL* allow) override {
    if (allow == nullptr) return E_POINTER;
    *allow = allowExternalDrop_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowExternalDrop(BOOL allow) override {
    if (closed_) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    allowExternalDrop_ = allow;
    webview_->allowExternalDrop(allow != FALSE);
    record("allowExternalDrop " + std::to_string(allow ? 1 : 0));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Close() override {
    if (closed_) return S_OK;
    record("close");
    closeDown();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** webview) override {
    if (webview == nullptr) return E_POINTER;
    *webview = nullptr;
    if (closed_) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    Rule how = rule("coreWebView2");
    if (how.mode == Mode::kFail) return how.result;
    webview_->AddRef();
    *webview = webview_;
    return S_OK;
  }

 private:
  void closeDown();

  Environment* environment_;
  WebView* webview_;
  HWND view_;
  BOOL visible_ = FALSE;
  BOOL allowExternalDrop_ = TRUE;
  RECT bounds_{};
  bool closed_ = false;
};

class Environment final : public Object<ICoreWebView2Environment, kIIDEnvironment> {
 public:
  explicit Environment(DWORD thread) : thread_(thread) {}

  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    if (handler == nullptr) return E_POINTER;
    DWORD owner = GetWindowThreadProcessId(parent, nullptr);
    record("controller parent=" + std::to_string(reinterpret_cast<uintptr_t>(parent)) +
           " window=" + (IsWindow(parent) ? "valid" : "invalid") + " thread=" +
           std::to_string(GetCurrentThreadId()) + " windowThread=" + std::to_string(owner));
    if (GetCurrentThreadId() != thread_) return RPC_E_WRONG_THREAD;
    if (!IsWindow(parent)) return E_INVALIDARG;
    Rule how = rule("controller");
    if (how.mode == Mode::kFail) return how.result;
    auto* controller = new Controller(this, parent);
    auto done = keep(handler);
    finishLater(
        "controller", how,
        [controller, done](HRESULT result) {
          done->get()->Invoke(result, SUCCEEDED(result) ? controller : nullptr);
          done->finish();
          controller->Release();  // the runtime's own reference
        },
        [controller, done] {
          done->finish();
          controller->Release();
        });
    return S_OK;
  }

 private:
  DWORD thread_;
};

Controller::Controller(Environment* environment, HWND parent)
    : environment_(environment), webview_(new WebView), view_(createView(parent)) {
  environment_->AddRef();
  webview_->setView(view_);
  std::lock_guard lock(state().mu);
  state().current = webview_;
}

Controller::~Controller() {
  closeDown();
  webview_->Release();
  environment_->Release();
}

void Controller::closeDown() {
  closed_ = true;
  webview_->closeDown();
  {
    std::lock_guard lock(state().mu);
    if (state().current == webview_) state().current = nullptr;
  }
  if (view_ != nullptr) DestroyWindow(view_);  // fails harmlessly off its thread
  view_ = nullptr;
  webview_->setView(nullptr);
}

void runCommand(const std::string& line);

// The webview of the live controller, or null.
WebView* currentWebView() {
  std::lock_guard lock(state().mu);
  return state().current;
}

LRESULT CALLBACK queueProc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  if (message == kRunQueued) {
    runQueued();
    return 0;
  }
  if (message == WM_COPYDATA) {
    auto* data = reinterpret_cast<const COPYDATASTRUCT*>(l);
    runCommand(std::string(static_cast<const char*>(data->lpData), data->cbData));
    return 1;
  }
  if (message == WM_DESTROY) {
    std::lock_guard lock(state().mu);
    if (state().queueWindow == hwnd) state().queueWindow = nullptr;
  }
  return DefWindowProcW(hwnd, message, w, l);
}

// The calling thread's message window, where completions and commands arrive.
void openQueue() {
  WNDCLASSEXW queueClass{};
  queueClass.cbSize = sizeof queueClass;
  queueClass.lpfnWndProc = queueProc;
  queueClass.hInstance = thisModule();
  queueClass.lpszClassName = kQueueClass;
  RegisterClassExW(&queueClass);
  HWND window = CreateWindowExW(0, kQueueClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                thisModule(), nullptr);
  forgetQueued();  // anything still waiting belonged to an earlier thread
  std::lock_guard lock(state().mu);
  state().queueWindow = window;
}

std::string apartment() {
  APTTYPE type;
  APTTYPEQUALIFIER qualifier;
  HRESULT result = CoGetApartmentType(&type, &qualifier);
  if (FAILED(result)) return "none";
  return type == APTTYPE_STA || type == APTTYPE_MAINSTA ? "sta" : "mta";
}

// Both ways into the double end here: the loader's export and the client library's.
HRESULT createEnvironment(const std::string& entry, const std::string& browserFolder,
                          PCWSTR userDataFolder, IUnknown* options,
                          ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  std::string where = apartment();
  record("environment " + entry + " browserFolder=" + browserFolder +
         " userData=" + text(userDataFolder) + " options=" + (options ? "given" : "null") +
         " thread=" + std::to_string(GetCurrentThreadId()) + " apartment=" + where);
  if (handler == nullptr) return E_POINTER;
  // The control lives in a single-threaded apartment.
  if (where != "sta") return CO_E_NOTINITIALIZED;
  Rule how = rule("environment");
  if (how.mode == Mode::kFail) return how.result;
  openQueue();
  auto* environment = new Environment(GetCurrentThreadId());
  auto done = keep(handler);
  finishLater(
      "environment", how,
      [environment, done](HRESULT result) {
        done->get()->Invoke(result, SUCCEEDED(result) ? environment : nullptr);
        done->finish();
        environment->Release();
      },
      [environment, done] {
        done->finish();
        environment->Release();
      });
  return S_OK;
}

// "0x80004005" or a decimal number.
bool parseResult(const std::string& word, HRESULT& result) {
  try {
    result = HRESULT(std::stoul(word, nullptr, 0));
    return true;
  } catch (...) {
    return false;
  }
}

void releaseHeld(const std::string& step, bool complete) {
  std::vector<Held> taken;
  bool posted;
  {
    std::lock_guard lock(state().mu);
    for (auto it = state().held.begin(); it != state().held.end();) {
      if (step.empty() || it->first == step) {
        taken.push_back(std::move(it->second));
        it = state().held.erase(it);
      } else {
        ++it;
      }
    }
    posted = complete && state().queueWindow != nullptr;
  }
  for (Held& item : taken) {
    if (posted) {
      post({std::move(item.complete), std::move(item.drop)});
    } else {
      item.drop();  // no thread left to complete on
    }
  }
}

void runCommand(const std::string& line) {
  std::istringstream in(line);
  std::string verb, name;
  in >> verb >> name;
  if (verb == "step") {
    std::string mode, resultWord;
    in >> mode >> resultWord;
    Rule how;
    if (mode == "fail" || mode == "error") {
      how.mode = mode == "fail" ? Mode::kFail : Mode::kError;
      if (!parseResult(resultWord, how.result)) how.result = E_FAIL;
    } else if (mode == "hold") {
      how.mode = Mode::kHold;
    }
    std::lock_guard lock(state().mu);
    state().rules[name] = how;
  } else if (verb == "release") {
    releaseHeld(name, true);
  } else if (verb == "drop") {
    releaseHeld("", false);
  } else if (verb == "call") {
    std::string args;
    std::getline(in >> std::ws, args);
    post({[name, args] {
            WebView* webview;
            {
              std::lock_guard lock(state().mu);
              webview = state().current;
            }
            if (webview == nullptr) {
              record("binding-missing " + name);
            } else {
              webview->callBinding(name, args);
            }
          },
          [name] { record("binding-missing " + name); }});
  } else if (verb == "call-from") {
    // "call-from <address> <name> <json array>": the verb's own word was read as `name`.
    std::string source = name, binding, args;
    in >> binding;
    std::getline(in >> std::ws, args);
    post({[source, binding, args] {
            if (WebView* webview = currentWebView())
              webview->callBindingFrom(wide(source), binding, args);
          },
          [] {}});
  } else if (verb == "page-navigate" || verb == "new-window" || verb == "external-drop") {
    post({[verb, name] {
            WebView* webview = currentWebView();
            if (webview == nullptr) return;
            if (verb == "page-navigate") webview->navigateFromPage(wide(name), false);
            if (verb == "new-window") webview->requestNewWindow(wide(name));
            if (verb == "external-drop") webview->dropFromOutside(wide(name));
          },
          [] {}});
  } else if (verb == "report") {
    size_t held;
    {
      std::lock_guard lock(state().mu);
      held = state().held.size();
    }
    record("live " + std::to_string(liveObjects.load()) + " leaked " +
           std::to_string(leakedHandlers.load()) + " held " + std::to_string(held));
  } else if (verb == "reset") {
    releaseHeld("", false);
    std::lock_guard lock(state().mu);
    state().records.clear();
    state().rules.clear();
    leakedHandlers = 0;
  }
}

// At the first use in a process: the folder of the script and the record, if any.
void startOnce() {
  State& s = state();
  std::wstring folder;
  {
    std::lock_guard lock(s.mu);
    if (s.scriptRun) return;
    s.scriptRun = true;
    wchar_t value[MAX_PATH] = {};
    if (GetEnvironmentVariableW(L"ORVANE_WEBVIEW2_DOUBLE", value, MAX_PATH) > 0) {
      s.fileFolder = value;
    }
    if (GetEnvironmentVariableW(L"ORVANE_WEBVIEW2_DOUBLE_EVENT", value, MAX_PATH) > 0) {
      s.recordEvent = OpenEventW(EVENT_MODIFY_STATE, FALSE, value);
    }
    folder = s.fileFolder;
  }
  if (folder.empty()) return;
  std::wstring path = folder + L"\\script.txt";
  if (FILE* in = _wfopen(path.c_str(), L"rb")) {
    char buffer[1024];
    while (std::fgets(buffer, sizeof buffer, in) != nullptr) {
      std::string line = buffer;
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
      if (!line.empty()) runCommand(line);
    }
    std::fclose(in);
  }
}

// The versioned runtime folder this library lies in, when it plays the client library.
std::string runtimeFolder() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(thisModule(), path, MAX_PATH);
  std::string folder = narrow(path);
  const std::string tail = "\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";
  if (folder.size() > tail.size() &&
      _stricmp(folder.c_str() + folder.size() - tail.size(), tail.c_str()) == 0) {
    return folder.substr(0, folder.size() - tail.size());
  }
  return "unknown";
}

}  // namespace
}  // namespace orvane::webview2_double

using namespace orvane::webview2_double;
using namespace orvane::webview2;

#define DOUBLE_EXPORT extern "C" __declspec(dllexport)

// --- WebView2Loader.dll ---

DOUBLE_EXPORT HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browserExecutableFolder, PCWSTR userDataFolder, IUnknown* environmentOptions,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  startOnce();
  return createEnvironment("entry=loader", text(browserExecutableFolder), userDataFolder,
                           environmentOptions, handler);
}

DOUBLE_EXPORT HRESULT STDAPICALLTYPE
GetAvailableCoreWebView2BrowserVersionString(PCWSTR browserExecutableFolder, LPWSTR* versionInfo) {
  startOnce();
  if (versionInfo == nullptr) return E_POINTER;
  *versionInfo = nullptr;
  record("version browserFolder=" + text(browserExecutableFolder));
  Rule how = rule("version");
  if (how.mode == Mode::kFail) return how.result;
  std::wstring version = orvane::wide(kVersion);
  size_t bytes = (version.size() + 1) * sizeof(wchar_t);
  *versionInfo = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (*versionInfo == nullptr) return E_OUTOFMEMORY;
  std::memcpy(*versionInfo, version.c_str(), bytes);
  return S_OK;
}

// --- the runtime's client library, EmbeddedBrowserWebView.dll ---

DOUBLE_EXPORT HRESULT STDAPICALLTYPE CreateWebViewEnvironmentWithOptionsInternal(
    BOOL flag, int runtimeKind, PCWSTR userDataFolder, IUnknown* environmentOptions,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  startOnce();
  return createEnvironment(
      "entry=client flag=" + std::to_string(flag) + " kind=" + std::to_string(runtimeKind),
      runtimeFolder(), userDataFolder, environmentOptions, handler);
}

// --- control, for tests in the same process ---

DOUBLE_EXPORT void orvaneDoubleCommand(const char* line) {
  startOnce();
  runCommand(line);
}

// Copies the records, one per line, into `buffer`; returns the length they need.
DOUBLE_EXPORT size_t orvaneDoubleRecords(char* buffer, size_t capacity) {
  std::string all;
  {
    std::lock_guard lock(state().mu);
    for (const std::string& line : state().records) all += line + "\n";
  }
  if (buffer != nullptr && capacity > all.size()) std::memcpy(buffer, all.c_str(), all.size() + 1);
  return all.size();
}

// Waits until `count` records start with `prefix`, at most `milliseconds`.
DOUBLE_EXPORT int orvaneDoubleWaitFor(const char* prefix, int count, unsigned milliseconds) {
  std::string start = prefix;
  auto seen = [&start, count] {
    int n = 0;
    for (const std::string& line : state().records) n += line.rfind(start, 0) == 0 ? 1 : 0;
    return n >= count;
  };
  std::unique_lock lock(state().mu);
  return state().changed.wait_for(lock, std::chrono::milliseconds(milliseconds), seen) ? 1 : 0;
}

DOUBLE_EXPORT int orvaneDoubleLiveObjects() { return liveObjects.load(); }
DOUBLE_EXPORT int orvaneDoubleLeakedHandlers() { return leakedHandlers.load(); }
