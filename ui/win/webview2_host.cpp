// The host window component on Windows: one top-level window holding a WebView2 control,
// with WebView2Loader.dll loaded at run time from beside the executable.
#include <windows.h>
// windows.h first: shlobj.h needs its types.
#include <shlobj.h>

#include <atomic>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "base/text.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/win/handle.h"
#include "ui/bridge.h"
#include "ui/win/webview2_api.h"
#include "ui/win/win32_window.h"

namespace orvane {
namespace {

using namespace webview2;

constexpr wchar_t kWindowClass[] = L"OrvaneConnectDialog";
constexpr UINT kDispatchMessage = WM_APP + 1;
constexpr GUID kIIDUnknown = {0, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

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

HMODULE loadLoader() {
  std::optional<std::string> dir = executableDirectory();
  if (!dir) return nullptr;
  // Do not load the loader through the DLL search path: a copy planted in the current
  // folder would run inside the program. Only the one beside the executable is used.
  std::wstring path = wide(*dir + "\\WebView2Loader.dll");
  return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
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

class WebView2Host final : public Win32HostWindow {
 public:
  bool create(const HostCreateOptions& options) override;
  void setHtml(const std::string& document) override;
  void evalScript(const std::string& script) override;
  void bind(const std::string& name,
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
  bool setUpControl(ICoreWebView2Controller* controller);
  void fitControlToWindow();
  void runDispatched();
  void onWebMessage(ICoreWebView2WebMessageReceivedEventArgs* args);

  ICoreWebView2Controller* controller_ = nullptr;
  ICoreWebView2* webview_ = nullptr;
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
  RegisterClassExW(&windowClass);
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
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  HMODULE loader = loadLoader();
  if (loader == nullptr) return false;
  auto createEnvironment = reinterpret_cast<CreateEnvironmentWithOptions*>(
      reinterpret_cast<void*>(GetProcAddress(loader, "CreateCoreWebView2EnvironmentWithOptions")));
  if (createEnvironment == nullptr || !createWindow(options)) return false;

  // The environment and the control arrive through callbacks on this thread while it
  // pumps messages; the state outlives this call in case a callback comes late.
  struct Start {
    bool finished = false;
    bool ok = false;
  };
  auto start = std::make_shared<Start>();
  auto* onEnvironment =
      new EnvironmentHandler([this, start](HRESULT result, ICoreWebView2Environment* env) {
        if (FAILED(result) || env == nullptr) {
          start->finished = true;
          return S_OK;
        }
        auto* onController =
            new ControllerHandler([this, start](HRESULT result, ICoreWebView2Controller* control) {
              start->ok = SUCCEEDED(result) && control != nullptr && setUpControl(control);
              start->finished = true;
              return S_OK;
            });
        if (FAILED(env->CreateCoreWebView2Controller(hwnd_, onController))) start->finished = true;
        onController->Release();
        return S_OK;
      });
  // The installed runtime (no browser folder) and the component's user-data folder.
  std::wstring dataFolder = userDataFolder();
  HRESULT started = createEnvironment(nullptr, dataFolder.empty() ? nullptr : dataFolder.c_str(),
                                      nullptr, onEnvironment);
  onEnvironment->Release();
  MSG message;
  while (SUCCEEDED(started) && !start->finished && GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  if (!start->ok) {
    DestroyWindow(hwnd_);
    hwnd_ = nullptr;
    return false;
  }
  return true;
}

bool WebView2Host::setUpControl(ICoreWebView2Controller* controller) {
  controller->AddRef();
  controller_ = controller;
  if (FAILED(controller_->get_CoreWebView2(&webview_)) || webview_ == nullptr) return false;
  ICoreWebView2Settings* settings = nullptr;
  if (SUCCEEDED(webview_->get_Settings(&settings)) && settings != nullptr) {
    // Pages are the program's own screens: no developer tools, no browser context menu.
    settings->put_AreDevToolsEnabled(FALSE);
    settings->put_AreDefaultContextMenusEnabled(FALSE);
    settings->Release();
  }
  auto* onMessage =
      new MessageHandler([this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
        onWebMessage(args);
        return S_OK;
      });
  EventRegistrationToken token{};
  webview_->add_WebMessageReceived(onMessage, &token);
  onMessage->Release();
  controller_->put_IsVisible(TRUE);
  fitControlToWindow();
  return true;
}

void WebView2Host::fitControlToWindow() {
  if (controller_ == nullptr) return;
  RECT client{};
  GetClientRect(hwnd_, &client);
  controller_->put_Bounds(client);
}

void WebView2Host::onWebMessage(ICoreWebView2WebMessageReceivedEventArgs* args) {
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
  HRESULT loaded = webview_->NavigateToString(wide(document).c_str());
  if (SUCCEEDED(loaded)) return;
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

void WebView2Host::evalScript(const std::string& script) {
  if (webview_ != nullptr) webview_->ExecuteScript(wide(script).c_str(), nullptr);
}

void WebView2Host::bind(const std::string& name,
                        std::function<void(const std::string& argsJSON)> onCall) {
  bindings_[name] = std::move(onCall);
  std::string script = uiBindingScript(name, "window.chrome.webview.postMessage");
  if (webview_ != nullptr) {
    webview_->AddScriptToExecuteOnDocumentCreated(wide(script).c_str(), nullptr);
  }
}

void WebView2Host::dispatch(std::function<void()> fn) {
  {
    std::lock_guard lock(queueMu_);
    queue_.push_back(std::move(fn));
  }
  PostMessageW(hwnd_, kDispatchMessage, 0, 0);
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
  HMODULE loader = loadLoader();
  auto getVersion =
      loader == nullptr
          ? nullptr
          : reinterpret_cast<GetAvailableBrowserVersionString*>(reinterpret_cast<void*>(
                GetProcAddress(loader, "GetAvailableCoreWebView2BrowserVersionString")));
  LPWSTR version = nullptr;
  if (getVersion == nullptr || FAILED(getVersion(nullptr, &version)) || version == nullptr) {
    return {{}, Error::make("webview2: runtime não instalado")};
  }
  std::string text = narrow(version);
  CoTaskMemFree(version);
  return {text, {}};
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
    case kDispatchMessage:
      if (host != nullptr) host->runDispatched();
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(hwnd, message, w, l);
}

}  // namespace

HostWindow& platformHostWindow() {
  // Never destroyed: the UI thread runs the window's loop until the process ends.
  static WebView2Host* host = new WebView2Host;
  return *host;
}

}  // namespace orvane
