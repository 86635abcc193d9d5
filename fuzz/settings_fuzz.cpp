// The settings decoder must accept or reject any bytes without crashing, and whatever it
// accepts must survive an encode/decode round trip unchanged.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/config.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  orvane::Config decoded;
  if (orvane::decodeConfig(input, decoded)) return 0;
  orvane::Config again;
  if (orvane::decodeConfig(orvane::encodeConfig(decoded), again) || !(again == decoded)) {
    std::abort();
  }
  return 0;
}
