#pragma once
// Authenticode: whether a file carries a valid signature by the system's trust
// verification, and who signed it.
#include <optional>
#include <string>

#include "base/error.h"

namespace orvane {

// Who signed a file, as the signing certificate names it. The names are kept in their
// encoded (DER) form: two publishers are the same only when these bytes are equal, which is
// how the system itself compares certificate names.
struct SignerIdentity {
  std::string subject;      // encoded subject name of the signing certificate
  std::string issuer;       // encoded name of the authority that issued it
  std::string displayName;  // the subject's common name, for the log only

  bool operator==(const SignerIdentity& other) const {
    return subject == other.subject && issuer == other.issuer;
  }
};

class SignatureVerifier {
 public:
  virtual ~SignatureVerifier() = default;
  // Verifies the file's Authenticode signature with the system's trust verification
  // (WinVerifyTrust, Authenticode policy, no user interface) and returns the signer of the
  // verified signature; an error when the file is not validly signed.
  virtual Result<SignerIdentity> verifyAuthenticode(const std::string& path) = 0;
  // The signer named in the file's signature, read without judging it; nullopt when the
  // file carries no readable signature.
  virtual std::optional<SignerIdentity> signerOf(const std::string& path) = 0;
};

SignatureVerifier& signatureVerifier();
void replaceSignatureVerifier(SignatureVerifier* replacement);  // tests; nullptr restores
SignatureVerifier& platformSignatureVerifier();                 // defined per platform

}  // namespace orvane
