#include "platform/signature.h"

#include "platform/seam.h"

namespace orvane {
namespace {
SeamSlot<SignatureVerifier> slot(platformSignatureVerifier);
}

SignatureVerifier& signatureVerifier() { return slot.get(); }
void replaceSignatureVerifier(SignatureVerifier* replacement) { slot.replace(replacement); }

}  // namespace orvane
