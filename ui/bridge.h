#pragma once
// The page bindings: the fixed table of names every page can call on `window`, the
// script that defines each one over a component's message channel, and the decoding of
// a call's arguments into the handler's parameters.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

enum class uiParams { kNone, kOneString, kTwoStrings, kTwoNumbers };

struct uiBinding {
  const char* name;
  uiParams params;
};

// In the order the UI thread registers them.
std::span<const uiBinding> uiBindingTable();

inline constexpr char kMeasureBinding[] = "__uiMeasure";

// A call's arguments decoded for `params`; nothing when their number or types differ.
struct uiCallArgs {
  std::vector<std::string> strings;
  double numbers[2] = {0, 0};
};
std::optional<uiCallArgs> decodeCallArgs(std::string_view argsJSON, uiParams params);

// The script that makes window[name] send [name, [args...]] as JSON text through
// `sendFunction` (a function of one string, looked up at each call so it may
// be a method such as window.chrome.webview.postMessage) and return a promise.
std::string uiBindingScript(std::string_view name, std::string_view sendFunction);

// One message of that channel: the binding's name and the JSON text of its arguments.
struct uiBridgeMessage {
  std::string name;
  std::string argsJSON;
};
std::optional<uiBridgeMessage> decodeBridgeMessage(std::string_view message);

}  // namespace orvane
