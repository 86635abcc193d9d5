/*
 * Loads a test library from a path and drives it only through its named exports: commands go in as
 * text, and what it records comes back as lines that tests can filter or wait for. Free helpers
 * give the paths of the built libraries and copy one into place. RegisteredRuntime writes a client
 * registry key with a version and an optional location, and deletes it on destruction.
 * clientLibraryPath builds where a client DLL is expected below a location.
 */
#include "tests/ui/webview2_double.h"

#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "platform/fs_path.h"
#include "platform/win/handle.h"
#include "tests/win/process_harness.h"

namespace orvane {
namespace {

constexpr wchar_t kClientKey[] =
    L"Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
// Twenty seconds, passed to the library's wait export on every waitFor call.
constexpr unsigned kWaitLimitMs = 20000;

// The export is looked up on each call, and a missing one throws instead of yielding a null
// function pointer.
template <class Function>
Function* control(HMODULE module, const char* name) {
  auto* fn = reinterpret_cast<Function*>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  if (fn == nullptr) throw std::runtime_error(std::string("the double lacks ") + name);
  return fn;
}

}  // namespace

WebView2Double::WebView2Double(const std::string& path) {
  // With an absolute path, LOAD_WITH_ALTERED_SEARCH_PATH makes Windows search the library's own
  // directory for its dependencies.
  module_ = LoadLibraryExW(wide(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (module_ == nullptr) throw std::runtime_error("cannot load the double at " + path);
}

void WebView2Double::command(const std::string& line) {
  control<void(const char*)>(module_, "orvaneDoubleCommand")(line.c_str());
}

std::vector<std::string> WebView2Double::records() {
  auto read = control<size_t(char*, size_t)>(module_, "orvaneDoubleRecords");
  // The first call, with no buffer, reports the length. The buffer is made one byte larger, then
  // cut to the count the second call returns.
  std::string all(read(nullptr, 0) + 1, '\0');
  all.resize(read(all.data(), all.size()));
  std::vector<std::string> lines;
  std::istringstream in(all);
  // getline splits on newlines, and a final newline adds no empty line.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> WebView2Double::recordsStartingWith(const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& line : records()) {
    // rfind at position 0 is a starts-with test, and an empty prefix matches every line.
    if (line.rfind(prefix, 0) == 0) found.push_back(line);
  }
  return found;
}

bool WebView2Double::waitFor(const std::string& prefix, int count) {
  return control<int(const char*, int, unsigned)>(module_, "orvaneDoubleWaitFor")(
             prefix.c_str(), count, kWaitLimitMs) != 0;
}

int WebView2Double::liveObjects() { return control<int()>(module_, "orvaneDoubleLiveObjects")(); }

int WebView2Double::leakedHandlers() {
  return control<int()>(module_, "orvaneDoubleLeakedHandlers")();
}

std::string builtDoublePath() { return programDirectory() + "\\orvane_webview2_double.dll"; }
std::string builtEmptyLibraryPath() { return programDirectory() + "\\orvane_empty.dll"; }

void placeLibrary(const std::string& from, const std::string& to) {
  std::error_code ec;
  std::filesystem::create_directories(fsPath(to).parent_path(), ec);
  // A module already loaded from the target path is left in place rather than copied over. A
  // failure to create the directory is ignored here and shows up in the copy.
  if (GetModuleHandleW(wide(to).c_str()) != nullptr) return;  // in use: the same build
  if (!CopyFileW(wide(from).c_str(), wide(to).c_str(), FALSE)) {
    throw std::runtime_error("cannot copy " + from + " to " + to);
  }
}

RegisteredRuntime::RegisteredRuntime(Scope scope, const std::string& version,
                                     const std::string& location)
    : root_(scope == Scope::kMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER),
      view_(scope == Scope::kMachine ? KEY_WOW64_32KEY : 0) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(root_, kClientKey, 0, nullptr, 0, KEY_SET_VALUE | view_, nullptr, &key,
                      nullptr) != ERROR_SUCCESS) {
    throw std::runtime_error("cannot write the runtime's client key");
  }
  auto setText = [key](const wchar_t* name, const std::string& value) {
    std::wstring text = wide(value);
    // The byte size counts the terminating NUL along with the UTF-16 text.
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   DWORD((text.size() + 1) * sizeof(wchar_t)));
  };
  setText(L"pv", version);
  setText(L"name", "Microsoft Edge WebView2 Runtime");
  // location is written only when one is given.
  if (!location.empty()) setText(L"location", location);
  RegCloseKey(key);
}

RegisteredRuntime::~RegisteredRuntime() { RegDeleteKeyExW(root_, kClientKey, view_, 0); }

// For example, location C:\rt and version v give C:\rt\v\EBWebView\x64\EmbeddedBrowserWebView.dll.
std::string clientLibraryPath(const std::string& location, const std::string& version) {
  return location + "\\" + version + "\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";
}

}  // namespace orvane
