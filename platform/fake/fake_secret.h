#pragma once
// A secret protector for tests. Its "protection" is a reversible tag, recognisable in
// files, and it can be told to fail either way.
#include <atomic>

#include "platform/secret.h"

namespace orvane {

class FakeSecretProtector final : public SecretProtector {
 public:
  Result<std::string> protect(std::string_view plain) override;
  Result<std::string> unprotect(std::string_view protectedBytes) override;

  std::atomic<bool> failProtect{false};
  std::atomic<bool> failUnprotect{false};
};

}  // namespace orvane
