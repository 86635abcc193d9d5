// The access configuration decoder and the redaction of the configuration from error texts:
// no crash on any bytes, the redacted text is never longer, and a configuration that the
// decoder found is never left in it.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "backend/devices.h"

namespace {

std::size_t count(std::string_view text, std::string_view part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos;
       at = text.find(part, at + 1)) {
    ++n;
  }
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  auto config = orvane::decodeWgConfig(input);
  const std::string redacted = orvane::withoutWgConfig(input);
  if (redacted.size() > input.size()) std::abort();
  // Without escapes the decoded value is the text as written; when it occurs just once, that
  // one place is the member's value, which must be gone.
  const std::string& secret = config.value.WgConfig;
  if (config.ok() && secret.size() >= 4 && input.find('\\') == std::string_view::npos &&
      count(input, "\"" + secret + "\"") == 1 && count(input, secret) == 1 &&
      redacted.find(secret) != std::string::npos) {
    std::abort();
  }
  return 0;
}
