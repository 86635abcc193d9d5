#include "ui/win/webview2_runtime.h"

#include <windows.h>
// windows.h first: shlobj.h needs its types.
#include <shlobj.h>

#include "platform/files.h"
#include "platform/win/handle.h"

namespace orvane {
namespace {

using namespace webview2;

// The Evergreen runtime's client key under EdgeUpdate, as Microsoft documents it for
// detecting the runtime: per machine in the 32-bit view of HKLM (WOW6432Node on 64-bit
// Windows), per user in HKCU. For example:
//
//   HKLM\SOFTWARE\WOW6432Node\Microsoft\EdgeUpdate\Clients\{F3017226-...}
//     pv        REG_SZ  120.0.2210.91
//     location  REG_SZ  C:\Program Files (x86)\Microsoft\EdgeWebView\Application
//
// A missing or empty "pv", or "0.0.0.0", means not installed. Without "location" the
// runtime sits in its standard folder.
constexpr wchar_t kClientKey[] =
    L"Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr char kNotInstalled[] = "0.0.0.0";
constexpr char kClientLibrary[] = "EBWebView\\x64\\EmbeddedBrowserWebView.dll";

struct Registration {
  HKEY root;
  REGSAM view;
  int standardFolderId;  // CSIDL of the folder that holds Microsoft\EdgeWebView\Application
};
const Registration kRegistrations[] = {
    {HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, CSIDL_PROGRAM_FILESX86},
    {HKEY_CURRENT_USER, 0, CSIDL_LOCAL_APPDATA},
};

std::string readText(HKEY key, const wchar_t* name) {
  DWORD bytes = 0;
  if (RegGetValueW(key, nullptr, name, RRF_RT_REG_SZ, nullptr, nullptr, &bytes) != ERROR_SUCCESS) {
    return {};
  }
  std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
  bytes = DWORD(text.size() * sizeof(wchar_t));
  if (RegGetValueW(key, nullptr, name, RRF_RT_REG_SZ, nullptr, text.data(), &bytes) !=
      ERROR_SUCCESS) {
    return {};
  }
  text.resize(wcsnlen(text.c_str(), text.size()));
  return narrow(text);
}

std::string standardFolder(int folderId) {
  wchar_t path[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, folderId, nullptr, 0, path))) return {};
  return narrow(path) + "\\Microsoft\\EdgeWebView\\Application";
}

std::optional<InstalledWebView2> findRegistered(const Registration& where) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(where.root, kClientKey, 0, KEY_QUERY_VALUE | where.view, &key) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::string version = readText(key, L"pv");
  std::string folder = readText(key, L"location");
  RegCloseKey(key);
  if (version.empty() || version == kNotInstalled) return std::nullopt;
  if (folder.empty()) folder = standardFolder(where.standardFolderId);
  if (folder.empty()) return std::nullopt;
  std::string library = folder + "\\" + version + "\\" + kClientLibrary;
  if (!fileExists(library)) return std::nullopt;
  return InstalledWebView2{version, library};
}

// Do not load through the DLL search path: a copy planted in the current folder would run
// inside the program. Only the full path given is used; the library's own dependencies
// are looked for in its folder.
HMODULE loadLibraryAt(const std::string& path) {
  return LoadLibraryExW(wide(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

template <class Function>
Function* exported(HMODULE module, const char* name) {
  return reinterpret_cast<Function*>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

std::string loaderPath(const std::string& loaderDirectory) {
  return loaderDirectory + "\\WebView2Loader.dll";
}

}  // namespace

std::optional<InstalledWebView2> findInstalledWebView2() {
  for (const Registration& where : kRegistrations) {
    if (std::optional<InstalledWebView2> found = findRegistered(where)) return found;
  }
  return std::nullopt;
}

HRESULT WebView2Entry::createEnvironment(
    const wchar_t* userDataFolder,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) const {
  // No browser folder: the installed runtime.
  if (loaderCreate != nullptr) return loaderCreate(nullptr, userDataFolder, nullptr, handler);
  return clientCreate(TRUE, kInstalledRuntime, userDataFolder, nullptr, handler);
}

std::optional<WebView2Entry> openWebView2(const std::string& loaderDirectory) {
  if (!loaderDirectory.empty() && fileExists(loaderPath(loaderDirectory))) {
    if (HMODULE loader = loadLibraryAt(loaderPath(loaderDirectory))) {
      auto create = exported<CreateEnvironmentWithOptions>(
          loader, "CreateCoreWebView2EnvironmentWithOptions");
      if (create != nullptr) return WebView2Entry{loader, create, nullptr};
      FreeLibrary(loader);
    }
  }
  std::optional<InstalledWebView2> runtime = findInstalledWebView2();
  if (!runtime) return std::nullopt;
  HMODULE client = loadLibraryAt(runtime->clientLibrary);
  if (client == nullptr) return std::nullopt;
  auto create =
      exported<CreateEnvironmentInternal>(client, "CreateWebViewEnvironmentWithOptionsInternal");
  if (create == nullptr) {
    FreeLibrary(client);
    return std::nullopt;
  }
  return WebView2Entry{client, nullptr, create};
}

Result<std::string> installedWebView2Version(const std::string& loaderDirectory) {
  const Error notInstalled = Error::make("webview2: runtime não instalado");
  if (!loaderDirectory.empty() && fileExists(loaderPath(loaderDirectory))) {
    HMODULE loader = loadLibraryAt(loaderPath(loaderDirectory));
    auto getVersion = loader == nullptr
                          ? nullptr
                          : exported<GetAvailableBrowserVersionString>(
                                loader, "GetAvailableCoreWebView2BrowserVersionString");
    if (getVersion != nullptr) {
      LPWSTR version = nullptr;
      HRESULT result = getVersion(nullptr, &version);
      std::string text = version != nullptr ? narrow(version) : std::string();
      CoTaskMemFree(version);
      if (FAILED(result) || text.empty()) return {{}, notInstalled};
      return {text, {}};
    }
  }
  std::optional<InstalledWebView2> runtime = findInstalledWebView2();
  if (!runtime) return {{}, notInstalled};
  return {runtime->version, {}};
}

}  // namespace orvane
