// The host window component on Windows: one top-level window holding a WebView2 control.
// The environment comes from WebView2Loader.dll beside the executable or from the
// installed runtime (webview2_runtime.h); every answer of the runtime arrives through a
// callback on the UI thread while it pumps messages.
#include "ui/win/webview2_host.h"

#include <windows.h>
// windows.h first: shlobj.h needs its types.
#include <shlobj.h>

#include <atomic>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "base/text.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/win/handle.h"
#include "ui/bridge.h"
#include "ui/win/webview2_api.h"
#include "ui/win/webview2_runtime.h"
#include "ui/win/win32_window.h"

namespace orvane {
namespace {

using namespace webview2;

constexpr wchar_t kWindowClass[] = L"OrvaneConnectDialog";
constexpr UINT kDispatchMessage = WM_APP + 1;
constexpr GUID kIIDUnknown = {0, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// While the start waits, the clock is looked at again at least this often.
constexpr DWORD kPumpStepMs = 50;

// A completion or event handler: one COM object around a function.
template <class Interface, const GUID& iid, class... Args>
class Handler final : public Interface {
 public:
  explicit Handler(std::function<HRESULT(Args...)> fn) : fn_(std::move(fn)) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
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
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return fn_(args...); }

 private:
  std::function<HRESULT(Args...)> fn_;
  std::atomic<ULONG> refs_{1};
};

using EnvironmentHandler =
    Handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
            kIIDEnvironmentCompletedHandler, HRESULT, ICoreWebView2Environment*>;
using ControllerHandler =
    Handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
            kIIDControllerCompletedHandler, HRESULT, ICoreWebView2Controller*>;
using MessageHandler =
    Handler<ICoreWebView2WebMessageReceivedEventHandler, kIIDWebMessageReceivedEventHandler,
            ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs*>;
using AddScriptHandler = Handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                                 kIIDAddScriptCompletedHandler, HRESULT, LPCWSTR>;
using NavigationHandler =
    Handler<ICoreWebView2NavigationStartingEventHandler, kIIDNavigationStartingEventHandler,
            ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs*>;
using NewWindowHandler =
    Handler<ICoreWebView2NewWindowRequestedEventHandler, kIIDNewWindowRequestedEventHandler,
            ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs*>;

// The addresses of the program's own documents: what NavigateToString shows (a data: URL
// of HTML, or about:blank as some runtimes report it). Anything else (a dropped file, a
// link, a site) is not ours.
bool isOwnDocumentAddress(const std::wstring& address) {
  return address == L"about:blank" || address.rfind(L"data:text/html", 0) == 0;
}

// A string the runtime allocated, taken over and freed; empty when the call failed.
template <class Getter>
std::wstring takeString(Getter get) {
  LPWSTR text = nullptr;
  if (FAILED(get(&text)) || text == nullptr) return {};
  std::wstring taken = text;
  CoTaskMemFree(text);
  return taken;
}

// Do not leave the user-data folder to WebView2's own default, a folder beside the
// executable: an installed program cannot write there and the control would never start.
// Empty (WebView2's default after all) only when the folders cannot be found.
std::wstring userDataFolder() {
  wchar_t roaming[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, 0, roaming))) return {};
  std::optional<std::string> exe = executablePath();
  return wide(browserUserDataFolder(narrow(roaming), exe.value_or("")));
}

// What the start learns from the runtime's callbacks. Shared with them, because a
// callback may still come after the start gave up waiting.
struct StartState {
  bool finished = false;
  bool abandoned = false;
  ICoreWebView2Controller* controller = nullptr;  // one reference, until taken
};

class WebView2Host final : public Win32HostWindow {
 public:
  explicit WebView2Host(std::string loaderDirectory)
      : loaderDirectory_(std::move(loaderDirectory)) {}

  bool create(const HostCreateOptions& options) override;
  void focusPage() override;
  void setHtml(const std::string& document) override;
  bool pageFits(const std::string& document) override;
  void evalScript(const std::string& script) override;
  bool bind(const std::string& name,
            std::function<void(const std::string& argsJSON)> onCall) override;
  void dispatch(std::function<void()> fn) override;
  void runLoop() override;
  // Reports the documents that NavigateToString refuses at once (larger than its 2 MB
  // limit, for one). Script errors and navigations that fail later are not reported yet.
  void onPageFailure(std::function<void(const std::string& what)> onFailure) override;
  Result<std::string> runtimeVersion() override;

 private:
  static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM w, LPARAM l);
  bool createWindow(const HostCreateOptions& options);
  bool startControl(const WebView2Entry& entry);
  bool setUpControl();
  bool turnOffBrowserExtras();
  bool keepToOwnPages();
  void onNavigationStarting(ICoreWebView2NavigationStartingEventArgs* args);
  void releaseControl();
  void destroy();
  bool pumpUntil(const std::function<bool()>& done, std::chrono::system_clock::time_point deadline);
  void fitControlToWindow();
  void runDispatched();
  void onWebMessage(ICoreWebView2WebMessageReceivedEventArgs* args);

  std::string loaderDirectory_;
  ICoreWebView2Controller* controller_ = nullptr;
  ICoreWebView2* webview_ = nullptr;
  std::optional<EventRegistrationToken> messageToken_;
  std::optional<EventRegistrationToken> navigationToken_;
  std::optional<EventRegistrationToken> newWindowToken_;
  // setHtml's navigations whose start has not come yet (UI thread): only those may start.
  unsigned ownNavigationsDue_ = 0;
  std::mutex queueMu_;
  std::deque<std::function<void()>> queue_;
  std::map<std::string, std::function<void(const std::string&)>> bindings_;  // UI thread
  std::function<void(const std::string&)> onFailure_;                        // UI thread
  unsigned documents_ = 0;  // setHtml calls so far; a failure names the one it belongs to
};

bool WebView2Host::createWindow(const HostCreateOptions& options) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = windowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.lpszClassName = kWindowClass;
  RegisterClassExW(&windowClass);  // fails harmlessly when registered before
  int x = (GetSystemMetrics(SM_CXSCREEN) - options.width) / 2;
  int y = (GetSystemMetrics(SM_CYSCREEN) - options.height) / 2;
  std::wstring title = wide(options.title);
  hwnd_ = CreateWindowExW(0, kWindowClass, title.c_str(), WS_OVERLAPPEDWINDOW, x, y, options.width,
                          options.height, nullptr, nullptr, instance, this);
  if (hwnd_ == nullptr) return false;
  ShowWindow(hwnd_, SW_SHOW);
  UpdateWindow(hwnd_);
  return true;
}

bool WebView2Host::create(const HostCreateOptions& options) {
  // WebView2 lives in a single-threaded apartment; this thread keeps it for its life.
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return false;
  std::optional<WebView2Entry> entry = openWebView2(loaderDirectory_);
  if (!entry || !createWindow(options)) return false;
  if (startControl(*entry)) return true;
  destroy();
  return false;
}

bool WebView2Host::startControl(const WebView2Entry& entry) {
  // The limit counts from the call: an answer held back from the start runs it out.
  auto deadline = clock().now() + kWebView2StartLimit;
  auto state = std::make_shared<StartState>();
  auto* onEnvironment =
      new EnvironmentHandler([this, state](HRESULT result, ICoreWebView2Environment* env) {
        if (state->abandoned || FAILED(result) || env == nullptr) {
          state->finished = true;
          return S_OK;
        }
        auto* onController =
            new ControllerHandler([state](HRESULT result, ICoreWebView2Controller* controller) {
              if (SUCCEEDED(result) && controller != nullptr) {
                if (state->abandoned) {
                  controller->Close();  // came too late: never shown
                } else {
                  controller->AddRef();
                  state->controller = controller;
                }
              }
              state->finished = true;
              return S_OK;
            });
        if (FAILED(env->CreateCoreWebView2Controller(hwnd_, onController))) state->finished = true;
        onController->Release();
        return S_OK;
      });
  std::wstring dataFolder = userDataFolder();
  HRESULT started =
      entry.createEnvironment(dataFolder.empty() ? nullptr : dataFolder.c_str(), onEnvironment);
  onEnvironment->Release();
  if (FAILED(started) || !pumpUntil([&state] { return state->finished; }, deadline)) {
    state->abandoned = true;
    return false;
  }
  // Kept from here on, so that the window's end releases it on every path.
  controller_ = std::exchange(state->controller, nullptr);
  return controller_ != nullptr && setUpControl();
}

bool WebView2Host::setUpControl() {
  if (FAILED(controller_->get_CoreWebView2(&webview_)) || webview_ == nullptr) return false;
  if (!turnOffBrowserExtras() || !keepToOwnPages()) return false;
  auto* onMessage =
      new MessageHandler([this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
        onWebMessage(args);
        return S_OK;
      });
  EventRegistrationToken token{};
  HRESULT added = webview_->add_WebMessageReceived(onMessage, &token);
  onMessage->Release();
  // Without it no page could reach a binding.
  if (FAILED(added)) return false;
  messageToken_ = token;
  controller_->put_IsVisible(TRUE);
  fitControlToWindow();
  return true;
}

bool WebView2Host::turnOffBrowserExtras() {
  ICoreWebView2Settings* settings = nullptr;
  if (FAILED(webview_->get_Settings(&settings)) || settings == nullptr) return false;
  // Pages are the program's own screens: no developer tools, no browser context menu. A
  // control that keeps them is not used.
  bool off = SUCCEEDED(settings->put_AreDevToolsEnabled(FALSE)) &&
             SUCCEEDED(settings->put_AreDefaultContextMenusEnabled(FALSE));
  settings->Release();
  return off;
}

// Every page has the program's bindings, so a document of anyone else's (a file or link
// dropped on the window, a link, a new window) would reach them too. Do not remove any of
// these: only the program's own documents may show in the window.
bool WebView2Host::keepToOwnPages() {
  auto* onNavigation =
      new NavigationHandler([this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
        onNavigationStarting(args);
        return S_OK;
      });
  EventRegistrationToken navigation{};
  HRESULT added = webview_->add_NavigationStarting(onNavigation, &navigation);
  onNavigation->Release();
  if (FAILED(added)) return false;
  navigationToken_ = navigation;
  // Handled without a window of ours: no window opens.
  auto* onNewWindow =
      new NewWindowHandler([](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
        args->put_Handled(TRUE);
        return S_OK;
      });
  EventRegistrationToken newWindow{};
  added = webview_->add_NewWindowRequested(onNewWindow, &newWindow);
  onNewWindow->Release();
  if (FAILED(added)) return false;
  newWindowToken_ = newWindow;
  // Nothing dragged in from outside. A runtime older than 2022 cannot refuse it; the
  // navigation a drop starts is still cancelled above.
  ICoreWebView2Controller4* controller4 = nullptr;
  if (SUCCEEDED(
          controller_->QueryInterface(kIIDController4, reinterpret_cast<void**>(&controller4))) &&
      controller4 != nullptr) {
    HRESULT refused = controller4->put_AllowExternalDrop(FALSE);
    controller4->Release();
    if (FAILED(refused)) return false;
  }
  return true;
}

// Only the navigations setHtml started go ahead, one for each call.
void WebView2Host::onNavigationStarting(ICoreWebView2NavigationStartingEventArgs* args) {
  std::wstring address = takeString([args](LPWSTR* uri) { return args->get_Uri(uri); });
  if (ownNavigationsDue_ > 0 && isOwnDocumentAddress(address)) {
    --ownNavigationsDue_;
    return;
  }
  args->put_Cancel(TRUE);
}

void WebView2Host::releaseControl() {
  if (webview_ != nullptr) {
    if (messageToken_) webview_->remove_WebMessageReceived(*messageToken_);
    messageToken_.reset();
    if (navigationToken_) webview_->remove_NavigationStarting(*navigationToken_);
    navigationToken_.reset();
    if (newWindowToken_) webview_->remove_NewWindowRequested(*newWindowToken_);
    newWindowToken_.reset();
    webview_->Release();
    webview_ = nullptr;
  }
  if (controller_ != nullptr) {
    controller_->Close();
    controller_->Release();
    controller_ = nullptr;
  }
}

// The window's end (WM_DESTROY) releases the control.
void WebView2Host::destroy() {
  if (hwnd_ != nullptr) DestroyWindow(hwnd_);
  hwnd_ = nullptr;
}

// Runs this thread's messages, where the runtime's callbacks arrive, until `done` or the
// deadline has passed.
bool WebView2Host::pumpUntil(const std::function<bool()>& done,
                             std::chrono::system_clock::time_point deadline) {
  MSG message;
  while (!done()) {
    if (clock().now() >= deadline) return false;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        PostQuitMessage(int(message.wParam));  // for the loop that owns it
        return false;
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
      if (done()) return true;
    }
    MsgWaitForMultipleObjectsEx(0, nullptr, kPumpStepMs, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
  return true;
}

void WebView2Host::fitControlToWindow() {
  if (controller_ == nullptr) return;
  RECT client{};
  GetClientRect(hwnd_, &client);
  controller_->put_Bounds(client);
}

void WebView2Host::onWebMessage(ICoreWebView2WebMessageReceivedEventArgs* args) {
  // Do not take a call from any document but our own: its bindings would act for it.
  std::wstring source = takeString([args](LPWSTR* uri) { return args->get_Source(uri); });
  if (!isOwnDocumentAddress(source)) return;
  LPWSTR text = nullptr;
  if (FAILED(args->TryGetWebMessageAsString(&text)) || text == nullptr) return;
  std::string message = narrow(text);
  CoTaskMemFree(text);
  std::optional<uiBridgeMessage> call = decodeBridgeMessage(message);
  if (!call) return;
  auto found = bindings_.find(call->name);
  if (found != bindings_.end()) found->second(call->argsJSON);
}

void WebView2Host::setHtml(const std::string& document) {
  if (webview_ == nullptr) return;
  unsigned current = ++documents_;
  ++ownNavigationsDue_;  // before the call: the runtime may announce the start at once
  HRESULT loaded = webview_->NavigateToString(wide(document).c_str());
  if (SUCCEEDED(loaded)) return;
  --ownNavigationsDue_;
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(loaded));
  std::string what = std::string("a página não carregou (NavigateToString ") + code + ")";
  dispatch([this, current, what] {
    if (onFailure_ && current == documents_) onFailure_(what);
  });
}

void WebView2Host::onPageFailure(std::function<void(const std::string& what)> onFailure) {
  onFailure_ = std::move(onFailure);
}

bool WebView2Host::pageFits(const std::string& document) {
  return utf8ToUtf16(document).size() * sizeof(char16_t) <= kMaxNavigateToStringBytes;
}

void WebView2Host::focusPage() {
  if (controller_ != nullptr) controller_->MoveFocus(kMoveFocusProgrammatic);
}

void WebView2Host::evalScript(const std::string& script) {
  if (webview_ != nullptr) webview_->ExecuteScript(wide(script).c_str(), nullptr);
}

bool WebView2Host::bind(const std::string& name,
                        std::function<void(const std::string& argsJSON)> onCall) {
  bindings_[name] = std::move(onCall);
  if (webview_ == nullptr) return false;
  auto deadline = clock().now() + kWebView2StartLimit;
  auto registered = std::make_shared<std::optional<bool>>();
  auto* onAdded = new AddScriptHandler([registered](HRESULT result, LPCWSTR) {
    *registered = SUCCEEDED(result);
    return S_OK;
  });
  std::string script = uiBindingScript(name, "window.chrome.webview.postMessage");
  HRESULT added = webview_->AddScriptToExecuteOnDocumentCreated(wide(script).c_str(), onAdded);
  onAdded->Release();
  // Awaited: a page that starts loading before the registration completes lacks the
  // binding.
  if (SUCCEEDED(added) && pumpUntil([&registered] { return registered->has_value(); }, deadline) &&
      **registered) {
    return true;
  }
  destroy();
  return false;
}

void WebView2Host::dispatch(std::function<void()> fn) {
  {
    std::lock_guard lock(queueMu_);
    queue_.push_back(std::move(fn));
  }
  // Without a window the message would go to the calling thread's own queue.
  if (hwnd_ != nullptr) PostMessageW(hwnd_, kDispatchMessage, 0, 0);
}

void WebView2Host::runDispatched() {
  for (;;) {
    std::function<void()> fn;
    {
      std::lock_guard lock(queueMu_);
      if (queue_.empty()) return;
      fn = std::move(queue_.front());
      queue_.pop_front();
    }
    fn();
  }
}

void WebView2Host::runLoop() {
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

Result<std::string> WebView2Host::runtimeVersion() {
  return installedWebView2Version(loaderDirectory_);
}

LRESULT CALLBACK WebView2Host::windowProc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(l);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, LONG_PTR(create->lpCreateParams));
  }
  auto* host = reinterpret_cast<WebView2Host*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  switch (message) {
    case WM_SIZE:
      // The control always fills the client area; the placement relies on it.
      if (host != nullptr) host->fitControlToWindow();
      break;
    case WM_ACTIVATE: {
      // Activated (a click on the title bar, Alt+Tab), the window takes the keyboard itself
      // in DefWindowProc: hand it on to the page afterwards, or nothing could be typed
      // until a click into the page.
      LRESULT result = DefWindowProcW(hwnd, message, w, l);
      if (LOWORD(w) != WA_INACTIVE && host != nullptr) host->focusPage();
      return result;
    }
    case kDispatchMessage:
      if (host != nullptr) host->runDispatched();
      return 0;
    case WM_DESTROY:
      if (host != nullptr) host->releaseControl();
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(hwnd, message, w, l);
}

}  // namespace

std::unique_ptr<HostWindow> makeWebView2Host(std::string loaderDirectory) {
  return std::make_unique<WebView2Host>(std::move(loaderDirectory));
}

HostWindow& platformHostWindow() {
  // Never destroyed: the UI thread runs the window's loop until the process ends.
  static HostWindow* host = makeWebView2Host(executableDirectory().value_or("")).release();
  return *host;
}

}  // namespace orvane
