#pragma once
// Protection of secrets at rest for the current user (DPAPI on Windows).
#include <string>
#include <string_view>

#include "base/error.h"

namespace orvane {

class SecretProtector {
 public:
  virtual ~SecretProtector() = default;
  // Opaque protected bytes that only the same user on the same machine can unprotect.
  virtual Result<std::string> protect(std::string_view plain) = 0;
  virtual Result<std::string> unprotect(std::string_view protectedBytes) = 0;
};

SecretProtector& secretProtector();
void replaceSecretProtector(SecretProtector* replacement);  // tests; nullptr restores

// The platform's own protector (defined per platform).
SecretProtector& platformSecretProtector();

}  // namespace orvane
