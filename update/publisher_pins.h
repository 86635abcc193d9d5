#pragma once
// The maker's publishers: the names (subject and issuer) of the certificates whose installers
// the update runs. The packaging step writes them into the program from its signing
// certificate and from a renewal named for the next release; a build without any (the native
// one, which cannot check signatures) accepts any valid signature.
#include <vector>

#include "platform/signature.h"

namespace orvane {

// Written at build time by dist/publisher_pins.py.
std::vector<SignerIdentity> builtInPublisherPins();

// The built-in pins, or those a test put in their place.
std::vector<SignerIdentity> publisherPins();
void replacePublisherPins(const std::vector<SignerIdentity>* pins);  // tests; nullptr restores

}  // namespace orvane
