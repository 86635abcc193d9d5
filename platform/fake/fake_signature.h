#pragma once
// A signature verifier for tests: each file's signer is whatever the test registered for
// its path; a file without an entry is unsigned, and one marked broken carries a signer
// whose signature does not verify.
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/signature.h"

namespace orvane {

class FakeSignatureVerifier final : public SignatureVerifier {
 public:
  void sign(const std::string& path, SignerIdentity signer, bool verifies = true) {
    std::lock_guard lock(mu_);
    signers_[path] = {std::move(signer), verifies};
  }
  void unsign(const std::string& path) {
    std::lock_guard lock(mu_);
    signers_.erase(path);
  }
  Result<SignerIdentity> verifyAuthenticode(const std::string& path) override {
    std::lock_guard lock(mu_);
    auto found = signers_.find(path);
    if (found == signers_.end()) return {{}, Error::make("arquivo sem assinatura (teste)")};
    if (!found->second.verifies) return {{}, Error::make("assinatura inválida (teste)")};
    return {found->second.signer, {}};
  }
  std::optional<SignerIdentity> signerOf(const std::string& path) override {
    std::lock_guard lock(mu_);
    auto found = signers_.find(path);
    if (found == signers_.end()) return std::nullopt;
    return found->second.signer;
  }

 private:
  struct Signature {
    SignerIdentity signer;
    bool verifies = true;
  };
  std::mutex mu_;
  std::map<std::string, Signature> signers_;
};

}  // namespace orvane
