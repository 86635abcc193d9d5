#pragma once
// A random source for tests: a fixed byte pattern, or a failure when told.
#include <atomic>

#include "platform/random.h"

namespace orvane {

class FakeSecureRandom final : public SecureRandom {
 public:
  Result<std::string> bytes(std::size_t count) override {
    if (fail) return {{}, Error::make("fonte aleatória indisponível")};
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += static_cast<char>(0xa0 + i);
    return {out, {}};
  }
  std::atomic<bool> fail{false};
};

}  // namespace orvane
