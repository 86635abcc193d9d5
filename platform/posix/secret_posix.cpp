#include "platform/secret.h"

namespace orvane {
namespace {

// The native build is for tests and development only and has no per-user secret store.
// Failing here keeps secrets out of files rather than pretending to protect them.
class NoSecretStore final : public SecretProtector {
 public:
  Result<std::string> protect(std::string_view) override { return {{}, unavailable()}; }
  Result<std::string> unprotect(std::string_view) override { return {{}, unavailable()}; }

 private:
  static Error unavailable() {
    static const Error error = Error::make("proteção de dados indisponível nesta plataforma");
    return error;
  }
};

}  // namespace

SecretProtector& platformSecretProtector() {
  static NoSecretStore instance;
  return instance;
}

}  // namespace orvane
