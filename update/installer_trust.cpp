#include "update/installer_trust.h"

#include "base/format.h"
#include "platform/signature.h"

namespace orvane {

Error verifyInstallerSignature(const std::string& installer, const std::string& ownProgram) {
  Result<SignerIdentity> signer = signatureVerifier().verifyAuthenticode(installer);
  if (signer.err) return signer.err;
  // Do not accept just any valid signature once we are signed ourselves: anyone holding any
  // code-signing certificate could then have their program run elevated through our update.
  std::optional<SignerIdentity> ours = signatureVerifier().signerOf(ownProgram);
  if (!ours) return {};
  if (!(signer.value == *ours)) {
    return errorf("instalador assinado por outro editor (%s)", signer.value.displayName);
  }
  return {};
}

}  // namespace orvane
