#pragma once
// The system's cryptographically secure random source.
#include <cstddef>
#include <string>

#include "base/error.h"

namespace orvane {

class SecureRandom {
 public:
  virtual ~SecureRandom() = default;
  virtual Result<std::string> bytes(std::size_t count) = 0;
};

SecureRandom& secureRandom();
void replaceSecureRandom(SecureRandom* replacement);  // tests; nullptr restores
SecureRandom& platformSecureRandom();                 // defined per platform

}  // namespace orvane
