#pragma once
// Where the WebView2 environment comes from. WebView2Loader.dll beside the executable
// comes first; without one, the program is its own loader: it finds the installed
// Evergreen runtime in the registry and creates the environment through the runtime's
// own client library.
#include <windows.h>

#include <optional>
#include <string>

#include "base/error.h"
#include "ui/win/webview2_api.h"

namespace orvane {

// The installed Evergreen runtime as the registry describes it.
struct InstalledWebView2 {
  std::string version;        // "pv", e.g. "120.0.2210.91"
  std::string clientLibrary;  // ...\<version>\EBWebView\x64\EmbeddedBrowserWebView.dll
};

// The runtime registered for the machine or for the current user whose client library
// exists; nothing when neither is installed.
std::optional<InstalledWebView2> findInstalledWebView2();

// A way to create the environment, loaded and ready to call. The library stays loaded for
// the life of the process: work it has started may still call back into it.
struct WebView2Entry {
  HMODULE module = nullptr;
  webview2::CreateEnvironmentWithOptions* loaderCreate = nullptr;  // WebView2Loader.dll
  webview2::CreateEnvironmentInternal* clientCreate = nullptr;     // the runtime's library

  // Starts creating the environment for the installed runtime and `userDataFolder` (null
  // for the runtime's default); `handler` is called later on this thread.
  HRESULT createEnvironment(
      const wchar_t* userDataFolder,
      webview2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) const;
};

// WebView2Loader.dll from `loaderDirectory` when it lies there with its export, otherwise
// the installed runtime's client library; nothing when neither can be loaded.
std::optional<WebView2Entry> openWebView2(const std::string& loaderDirectory);

// The installed runtime's version: through the loader beside the executable when there is
// one, otherwise from the registry. An error when no runtime is installed.
Result<std::string> installedWebView2Version(const std::string& loaderDirectory);

}  // namespace orvane
