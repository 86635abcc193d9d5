#pragma once
// A signature verifier for tests: each file's signer (and its revocation and version) is
// whatever the test registered for its path; a file without an entry is unsigned, and one
// marked broken carries a signer whose signature does not verify. The hash is of the file's
// real bytes when it is inspected, as the system's would be.
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "base/sha256.h"
#include "platform/files.h"
#include "platform/signature.h"

namespace orvane {

class FakeSignatureVerifier final : public SignatureVerifier {
 public:
  struct Signature {
    SignerIdentity signer;
    bool verifies = true;
    Revocation revocation = Revocation::kNotRevoked;
    std::optional<FileVersion> version;
  };
  void sign(const std::string& path, Signature signature) {
    std::lock_guard lock(mu_);
    signatures_[path] = std::move(signature);
  }
  void sign(const std::string& path, SignerIdentity signer, bool verifies = true) {
    sign(path, Signature{std::move(signer), verifies, Revocation::kNotRevoked, std::nullopt});
  }
  void unsign(const std::string& path) {
    std::lock_guard lock(mu_);
    signatures_.erase(path);
  }
  Result<SignedFile> inspectSignedFile(const std::string& path) override {
    Signature signature;
    {
      std::lock_guard lock(mu_);
      auto found = signatures_.find(path);
      if (found == signatures_.end()) return {{}, Error::make("arquivo sem assinatura (teste)")};
      signature = found->second;
    }
    if (!signature.verifies) return {{}, Error::make("assinatura inválida (teste)")};
    Result<std::string> bytes = readFile(path);
    if (!bytes.ok()) return {{}, bytes.err};
    return {SignedFile{signature.signer, signature.revocation, signature.version,
                       sha256Hex(bytes.value)}};
  }

 private:
  std::mutex mu_;
  std::map<std::string, Signature> signatures_;
};

}  // namespace orvane
