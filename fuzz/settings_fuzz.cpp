// The settings decoder must accept or reject any bytes without crashing, and whatever it
// accepts must survive an encode/decode round trip unchanged. Mending what lenient decoders
// forgive touches only documents a strict parser refuses.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/json.h"
#include "core/config.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  // (nlohmann's parser takes a NUL byte for the end of the text, so those are left out.)
  if (input.find('\0') == std::string_view::npos && orvane::mendJsonText(input) &&
      nlohmann::json::accept(input.begin(), input.end())) {
    std::abort();
  }
  orvane::Config decoded;
  if (orvane::decodeConfig(input, decoded)) return 0;
  orvane::Config again;
  if (orvane::decodeConfig(orvane::encodeConfig(decoded), again) || !(again == decoded)) {
    std::abort();
  }
  return 0;
}
