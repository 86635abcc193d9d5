#pragma once
// Authenticode: whether a file carries a valid signature by the system's trust verification,
// who signed it, and the facts about those same bytes that the update needs.
#include <array>
#include <cstdint>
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

// What the revocation check said about the signing certificate and its authorities.
enum class Revocation {
  kNotRevoked,  // checked: none of them is revoked
  kUnknown,     // not known: no revocation server answered (an offline PC), or none is named
  kRevoked,     // one of them is listed as revoked by its authority
};

// The fixed file version of a program's version resource: 2.3.0.0 is {2, 3, 0, 0}.
using FileVersion = std::array<std::uint16_t, 4>;

// Everything read while the file was held open with writers (and its deletion or renaming)
// shut out, so that all of it is about the same bytes.
struct SignedFile {
  SignerIdentity signer;
  Revocation revocation = Revocation::kUnknown;
  std::optional<FileVersion> version;  // none when the file has no version resource
  std::string sha256;                  // of the whole file: 64 lower-case hex digits
};

class SignatureVerifier {
 public:
  virtual ~SignatureVerifier() = default;
  // Verifies the file's Authenticode signature with the system's trust verification
  // (WinVerifyTrust, Authenticode policy, no user interface) and the chain of its signing
  // certificate for code signing at the signature's time; an error when the file is not
  // validly signed or its chain is not trusted. Revocation is reported, not judged: the
  // caller decides what a revoked or unchecked certificate means to it.
  virtual Result<SignedFile> inspectSignedFile(const std::string& path) = 0;
};

SignatureVerifier& signatureVerifier();
void replaceSignatureVerifier(SignatureVerifier* replacement);  // tests; nullptr restores
SignatureVerifier& platformSignatureVerifier();                 // defined per platform

}  // namespace orvane
