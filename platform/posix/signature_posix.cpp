// The Linux variant has no Authenticode trust verification, so it trusts no file: nothing
// downloaded is ever run unchecked. Tests put a fake verifier in its place.
#include "platform/signature.h"

namespace orvane {
namespace {

class NoSignatureVerifier final : public SignatureVerifier {
 public:
  Result<SignedFile> inspectSignedFile(const std::string&) override {
    return {{}, Error::make("verificação de assinatura indisponível neste sistema")};
  }
};

}  // namespace

SignatureVerifier& platformSignatureVerifier() {
  static NoSignatureVerifier instance;
  return instance;
}

}  // namespace orvane
