// The access configuration decoder and the error text of a refused answer: no crash on any
// bytes; the error names the answer's shape only: it is short, holds no quote mark, backslash
// or control character, no run of characters long enough to spell a key, and no text value of
// the answer.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "backend/devices.h"

namespace {

constexpr std::string_view kPrefix = "config WireGuard não encontrada: resposta ";

// A private key is 44 characters in Base64 and 64 in hex; a shown name has at most 32.
bool holdsKeyLikeRun(std::string_view text) {
  std::size_t run = 0;
  for (char c : text) {
    const bool keyCharacter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                              (c >= '0' && c <= '9') || c == '+' || c == '/' || c == '=' ||
                              c == '_' || c == '-';
    run = keyCharacter ? run + 1 : 0;
    if (run > 32) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  auto config = orvane::decodeWgConfig(input);
  for (bool brokeOff : {false, true}) {
    const std::string error = orvane::wgConfigNotFound(input, brokeOff).text();
    if (error.rfind(kPrefix, 0) != 0) std::abort();
    const std::string shape = error.substr(kPrefix.size());
    if (shape.size() > 800) std::abort();
    for (unsigned char c : shape) {
      if (c < 0x20 || c == 0x7f || c == '"' || c == '\'' || c == '\\') std::abort();
    }
    if (holdsKeyLikeRun(shape)) std::abort();
    // A configuration the decoder found is not in the error (a value as short as a member
    // name could be one by chance).
    const std::string& secret = config.value.WgConfig;
    if (config.ok() && secret.size() > 32 && shape.find(secret) != std::string::npos) std::abort();
  }
  return 0;
}
