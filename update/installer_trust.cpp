#include "update/installer_trust.h"

#include <algorithm>

#include "base/format.h"

namespace orvane {
namespace {

std::string versionText(const FileVersion& v) {
  return format("%d.%d.%d.%d", v[0], v[1], v[2], v[3]);
}

}  // namespace

bool isAnnouncedVersion(const FileVersion& version, std::string_view announced) {
  FileVersion expected{};
  std::size_t part = 0;
  for (std::string_view rest = announced;; ++part) {
    const std::size_t dot = rest.find('.');
    const std::string_view digits = rest.substr(0, dot);
    if (part == expected.size() || digits.empty() || digits.size() > 5 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return false;
    }
    const unsigned long value = std::stoul(std::string(digits));
    if (value > 0xffff) return false;
    expected[part] = static_cast<std::uint16_t>(value);
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  return version == expected;
}

Result<TrustedInstaller> checkInstaller(const std::string& installer,
                                        std::string_view announcedVersion,
                                        const std::vector<SignerIdentity>& pins) {
  Result<SignedFile> file = signatureVerifier().inspectSignedFile(installer);
  if (!file.ok()) return {{}, file.err};
  const SignedFile& f = file.value;
  // Do not run an installer whose certificate its authority has revoked: a stolen key.
  if (f.revocation == Revocation::kRevoked) {
    return {{}, errorf("certificado do instalador revogado (%s)", f.signer.displayName)};
  }
  // Do not accept just any valid signature: anyone holding any code-signing certificate
  // could then have their program run elevated through our update.
  if (!pins.empty() && std::find(pins.begin(), pins.end(), f.signer) == pins.end()) {
    return {{}, errorf("instalador assinado por outro editor (%s)", f.signer.displayName)};
  }
  // Do not run another version than the one announced: an older installer of the maker
  // would bring back what a newer one fixed.
  if (!f.version) return {{}, errorf("instalador sem versão (anunciada %s)", announcedVersion)};
  if (!isAnnouncedVersion(*f.version, announcedVersion)) {
    return {
        {},
        errorf("instalador da versão %s, anunciada %s", versionText(*f.version), announcedVersion)};
  }
  return {TrustedInstaller{f.sha256, f.revocation == Revocation::kUnknown}};
}

}  // namespace orvane
