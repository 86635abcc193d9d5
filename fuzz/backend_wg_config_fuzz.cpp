// The access configuration decoder and the error text of a refused answer: no crash on any
// bytes; the error is never longer than its fixed part and the quote limit, and holds nothing
// that could begin the configuration or a key, nor a configuration that the decoder found.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "backend/devices.h"
#include "base/text.h"

namespace {

constexpr std::string_view kPrefix = "config WireGuard não encontrada: ";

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
  const std::string error = orvane::wgConfigNotFound(input).text();
  if (error.rfind(kPrefix, 0) != 0) std::abort();
  const std::string quoted = error.substr(kPrefix.size());
  if (quoted.size() > orvane::kQuotedBodyLimit) std::abort();
  const std::string lower = orvane::toLowerAscii(quoted);
  for (std::string_view part : {"wg_config", "[interface]", "privatekey", "presharedkey", "\\"}) {
    if (lower.find(part) != std::string::npos) std::abort();
  }
  // A configuration the decoder found, written once in the body, is not in the error.
  const std::string& secret = config.value.WgConfig;
  if (config.ok() && secret.size() >= 4 && count(input, secret) == 1 &&
      quoted.find(secret) != std::string::npos) {
    std::abort();
  }
  return 0;
}
