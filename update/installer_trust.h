#pragma once
// Whether a downloaded installer may be run elevated.
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "platform/signature.h"

namespace orvane {

// What the update keeps of an installer it accepted.
struct TrustedInstaller {
  std::string sha256;                // of the bytes that were checked
  bool revocationUnchecked = false;  // no revocation server answered: logged, not refused
};

// The installer must carry a valid Authenticode signature by one of the `pins` publishers
// (with no pins, a development build, any valid signature), by a certificate not known to be
// revoked, and its version resource must be `announcedVersion`: an older installer of the
// maker, or another program of theirs, is refused.
Result<TrustedInstaller> checkInstaller(const std::string& installer,
                                        std::string_view announcedVersion,
                                        const std::vector<SignerIdentity>& pins);

// Whether the four numbers of `version` are the dotted numbers of `announced` (at most four;
// a missing one counts as 0). A part that is not a plain decimal number never matches.
bool isAnnouncedVersion(const FileVersion& version, std::string_view announced);

}  // namespace orvane
