/*
 * Holds the binding table and the JSON work on both sides of the page channel. uiBindingScript
 * builds the page function that sends [name, args], decodeBridgeMessage splits such a message, and
 * decodeCallArgs checks its arguments against the binding's params.
 */
#include "ui/bridge.h"

#include <nlohmann/json.hpp>

#include "base/json.h"

namespace orvane {

namespace {
constexpr uiBinding kBindings[] = {
    {"goClose", uiParams::kNone},       {"goCancel", uiParams::kNone},
    {"goConfirm", uiParams::kNone},     {"goBuy", uiParams::kNone},
    {"goSupport", uiParams::kNone},     {"goOpenPanel", uiParams::kNone},
    {"goUpdate", uiParams::kNone},      {"goLater", uiParams::kNone},
    {"goRetry", uiParams::kNone},       {"goPanel", uiParams::kNone},
    {"goPick", uiParams::kOneString},   {"goAct", uiParams::kOneString},
    {"goLogin", uiParams::kTwoStrings}, {kMeasureBinding, uiParams::kTwoNumbers},
};

size_t arity(uiParams params) {
  switch (params) {
    case uiParams::kNone:
      return 0;
    case uiParams::kOneString:
      return 1;
    // kTwoStrings and kTwoNumbers both take two.
    default:
      return 2;
  }
}
}  // namespace

std::span<const uiBinding> uiBindingTable() { return kBindings; }

// Arguments as the page passed them, e.g. ["ana@example.com","segredo"] or [812,1.5].
std::optional<uiCallArgs> decodeCallArgs(std::string_view argsJSON, uiParams params) {
  // Parsing with exceptions off gives a discarded value on bad text, which fails the array test.
  // The count check also keeps i below 2 for numbers.
  nlohmann::json args = nlohmann::json::parse(argsJSON, nullptr, false);
  if (!args.is_array() || args.size() != arity(params)) return std::nullopt;
  uiCallArgs out;
  for (size_t i = 0; i < args.size(); ++i) {
    if (params == uiParams::kTwoNumbers) {
      if (!args[i].is_number()) return std::nullopt;
      out.numbers[i] = args[i].get<double>();
    } else {
      if (!args[i].is_string()) return std::nullopt;
      out.strings.push_back(args[i].get<std::string>());
    }
  }
  return out;
}

std::string uiBindingScript(std::string_view name, std::string_view sendFunction) {
  std::string quoted = jsonQuote(name);
  // The returned promise resolves at once, before any handler has run; send looks up sendFunction
  // again at each call.
  return "(function(){function send(m){" + std::string(sendFunction) + "(m);}window[" + quoted +
         "]=function(){var a=Array.prototype.slice.call(arguments);send(JSON.stringify([" + quoted +
         ",a]));return Promise.resolve();};})();";
}

// A message as the binding script sends it: ["goPick",["r-17"]].
std::optional<uiBridgeMessage> decodeBridgeMessage(std::string_view message) {
  nlohmann::json value = nlohmann::json::parse(message, nullptr, false);
  if (!value.is_array() || value.size() != 2 || !value[0].is_string() || !value[1].is_array()) {
    return std::nullopt;
  }
  // The arguments are dumped again from the parsed array, so argsJSON is re-serialized text, and
  // the name is not checked against the table here.
  return uiBridgeMessage{value[0].get<std::string>(), value[1].dump()};
}

}  // namespace orvane
