/*
 * Fills a buffer of the requested size from getrandom, looping because one call may return fewer
 * bytes; any error or zero return fails the whole request.
 */
#include <sys/random.h>

#include "platform/random.h"

namespace orvane {
namespace {

class GetRandom final : public SecureRandom {
 public:
  Result<std::string> bytes(std::size_t count) override {
    std::string out(count, '\0');
    std::size_t filled = 0;
    while (filled < count) {
      ssize_t n = getrandom(out.data() + filled, count - filled, 0);
      if (n <= 0) return {{}, Error::make("fonte aleatória indisponível")};
      filled += static_cast<std::size_t>(n);
    }
    return {out, {}};
  }
};

}  // namespace

SecureRandom& platformSecureRandom() {
  static GetRandom random;
  return random;
}

}  // namespace orvane
