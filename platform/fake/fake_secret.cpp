#include "platform/fake/fake_secret.h"

namespace orvane {
namespace {
constexpr std::string_view kTag = "sealed-for-test:";

std::string flipped(std::string_view bytes) {
  std::string out(bytes);
  for (char& c : out) c = static_cast<char>(c ^ 0x5A);
  return out;
}
}  // namespace

Result<std::string> FakeSecretProtector::protect(std::string_view plain) {
  if (failProtect) return {{}, Error::make("proteção recusada (teste)")};
  return {std::string(kTag) + flipped(plain), {}};
}

Result<std::string> FakeSecretProtector::unprotect(std::string_view sealed) {
  if (failUnprotect || !sealed.starts_with(kTag)) {
    return {{}, Error::make("dados protegidos inválidos (teste)")};
  }
  return {flipped(sealed.substr(kTag.size())), {}};
}

}  // namespace orvane
