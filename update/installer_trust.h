#pragma once
// Whether a downloaded installer may be run elevated.
#include <string>

#include "base/error.h"

namespace orvane {

// The installer must carry a valid Authenticode signature. When our own program is signed,
// the installer must also be signed by the same publisher (same subject, same issuing
// authority); an unsigned development build accepts any valid signature.
Error verifyInstallerSignature(const std::string& installer, const std::string& ownProgram);

}  // namespace orvane
