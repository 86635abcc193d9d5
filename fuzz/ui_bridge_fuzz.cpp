// What pages send to native code (a binding's name and its arguments) must be accepted or
// refused without crashing, and a height from the page must stay a sane pixel count.
// Script literals of any bytes must decode back to the text and hold nothing that could
// end a script element.
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/text.h"
#include "ui/bridge.h"
#include "ui/placement.h"
#include "ui/ui_js.h"

namespace {

void checkCall(std::string_view message) {
  std::optional<orvane::uiBridgeMessage> call = orvane::decodeBridgeMessage(message);
  if (!call) return;
  for (const orvane::uiBinding& binding : orvane::uiBindingTable()) {
    auto args = orvane::decodeCallArgs(call->argsJSON, binding.params);
    if (!args || binding.params != orvane::uiParams::kTwoNumbers) continue;
    std::int64_t height = orvane::measuredHeight(args->numbers[0], args->numbers[1]);
    if (height < 0 || height > 1'000'000'000) std::abort();
  }
}

void checkLiteral(std::string_view text) {
  std::string literal = orvane::uiJS(text);
  if (literal.find_first_of("<>&") != std::string::npos) std::abort();
  if (literal.find("\xE2\x80\xA8") != std::string::npos) std::abort();
  nlohmann::json back = nlohmann::json::parse(literal, nullptr, false);
  if (!back.is_string()) std::abort();
  // Valid UTF-8 comes back unchanged; invalid bytes come back as U+FFFD.
  std::u16string expected = orvane::utf8ToUtf16(text);
  if (orvane::utf8ToUtf16(back.get<std::string>()) != expected) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  checkCall(input);
  checkLiteral(input);
  return 0;
}
