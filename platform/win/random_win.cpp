/*
 * Fills a string of the requested length with bytes from the system's preferred random generator
 * through BCryptGenRandom, and hands out one shared instance.
 */
#include <windows.h>
// windows.h first: bcrypt.h relies on its types.
#include <bcrypt.h>

#include "platform/random.h"

namespace orvane {
namespace {

class SystemRandom final : public SecureRandom {
 public:
  Result<std::string> bytes(std::size_t count) override {
    std::string out(count, '\0');
    NTSTATUS status = BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(out.data()),
                                      static_cast<ULONG>(count), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    // A negative NTSTATUS is a failure: the buffer is then dropped and only the error is returned.
    if (status < 0) return {{}, Error::make("fonte aleatória indisponível")};
    return {out, {}};
  }
};

}  // namespace

SecureRandom& platformSecureRandom() {
  static SystemRandom random;
  return random;
}

}  // namespace orvane
