#pragma once
// The test side of the WebView2 runtime double (tests/ui/webview2_double/): puts copies
// of it where the program looks for WebView2, registers a fake installed runtime, and
// drives the copy the host has loaded through its exported control functions.
#include <windows.h>

#include <string>
#include <vector>

namespace orvane {

// One copy of the double, loaded into this process from `path` (the host loads the same
// file, so both share one module and its state).
class WebView2Double {
 public:
  explicit WebView2Double(const std::string& path);
  WebView2Double(const WebView2Double&) = delete;
  WebView2Double& operator=(const WebView2Double&) = delete;

  // One command of the double ("step environment hold", "call goClose []", "drop", ...).
  void command(const std::string& line);
  std::vector<std::string> records();
  // Records that start with `prefix`, in order.
  std::vector<std::string> recordsStartingWith(const std::string& prefix);
  // Waits until `count` records start with `prefix`; false after 20 seconds.
  bool waitFor(const std::string& prefix, int count = 1);
  int liveObjects();
  int leakedHandlers();

 private:
  HMODULE module_ = nullptr;
};

// The double as built, beside the test program.
std::string builtDoublePath();
// A library without any export, beside the test program.
std::string builtEmptyLibraryPath();
// Copies `from` to `to`, creating the folders; a copy that is loaded already is kept.
void placeLibrary(const std::string& from, const std::string& to);

// A runtime written into this prefix's registry for the life of the object, in the
// EdgeUpdate client key of the machine (32-bit view) or of the user.
class RegisteredRuntime {
 public:
  enum class Scope { kMachine, kUser };
  // An empty `location` writes no "location" value.
  RegisteredRuntime(Scope scope, const std::string& version, const std::string& location);
  ~RegisteredRuntime();
  RegisteredRuntime(const RegisteredRuntime&) = delete;
  RegisteredRuntime& operator=(const RegisteredRuntime&) = delete;

 private:
  HKEY root_;
  REGSAM view_;
};

// The client library's place under a runtime folder ("...\Application").
std::string clientLibraryPath(const std::string& location, const std::string& version);

}  // namespace orvane
