// Which downloaded installers the update may run elevated: signed by a pinned publisher, not
// revoked, of the announced version.
#include <gtest/gtest.h>

#include "base/sha256.h"
#include "platform/fake/fake_signature.h"
#include "tests/support/seams.h"
#include "tests/support/temp_dir.h"
#include "update/installer_trust.h"

namespace orvane {
namespace {

const SignerIdentity kMaker{"CN=Orvane Connect", "CN=Autoridade A", "Orvane Connect"};
// The maker's next certificate, from its new authority: pinned one release before it signs.
const SignerIdentity kRenewed{"CN=Orvane Connect", "CN=Autoridade Nova", "Orvane Connect"};
const SignerIdentity kOtherPublisher{"CN=Outra Empresa", "CN=Autoridade A", "Outra Empresa"};
// The maker's name, issued by another authority: a look-alike certificate.
const SignerIdentity kLookAlike{"CN=Orvane Connect", "CN=Autoridade B", "Orvane Connect"};
constexpr FileVersion kAnnounced{2, 3, 0, 0};

using Signature = FakeSignatureVerifier::Signature;

struct Case {
  const char* what;
  std::vector<SignerIdentity> pins;
  std::optional<Signature> installer;  // nullopt: unsigned
  const char* refusal;                 // nullptr: accepted
};

TEST(InstallerTrust, PinnedPublisherNotRevokedAnnouncedVersion) {
  const std::vector<SignerIdentity> maker{kMaker}, renewal{kMaker, kRenewed}, none;
  const Signature good{kMaker, true, Revocation::kNotRevoked, kAnnounced};
  auto with = [&](auto change) {
    Signature s = good;
    change(s);
    return s;
  };
  const Case cases[] = {
      {"the maker's installer", maker, good, nullptr},
      // Our own file's signature plays no part: a build whose signature cannot be read used
      // to accept any publisher.
      {"another publisher", maker, with([](Signature& s) { s.signer = kOtherPublisher; }),
       "instalador assinado por outro editor (Outra Empresa)"},
      {"the maker's name from another authority", maker,
       with([](Signature& s) { s.signer = kLookAlike; }),
       "instalador assinado por outro editor (Orvane Connect)"},
      {"the renewed certificate, pinned ahead", renewal,
       with([](Signature& s) { s.signer = kRenewed; }), nullptr},
      {"the renewed certificate, not pinned", maker,
       with([](Signature& s) { s.signer = kRenewed; }),
       "instalador assinado por outro editor (Orvane Connect)"},
      {"a development build without pins, another publisher", none,
       with([](Signature& s) { s.signer = kOtherPublisher; }), nullptr},
      {"unsigned", maker, std::nullopt, "arquivo sem assinatura (teste)"},
      {"unsigned, without pins", none, std::nullopt, "arquivo sem assinatura (teste)"},
      {"altered", maker, with([](Signature& s) { s.verifies = false; }),
       "assinatura inválida (teste)"},
      {"revoked", maker, with([](Signature& s) { s.revocation = Revocation::kRevoked; }),
       "certificado do instalador revogado (Orvane Connect)"},
      {"revoked, without pins", none,
       with([](Signature& s) { s.revocation = Revocation::kRevoked; }),
       "certificado do instalador revogado (Orvane Connect)"},
      {"revocation not checked (offline)", maker,
       with([](Signature& s) { s.revocation = Revocation::kUnknown; }), nullptr},
      {"an older version of the maker", maker, with([](Signature& s) {
         s.version = FileVersion{2, 2, 0, 0};
       }),
       "instalador da versão 2.2.0.0, anunciada 2.3.0"},
      {"no version resource", maker, with([](Signature& s) { s.version.reset(); }),
       "instalador sem versão (anunciada 2.3.0)"},
  };
  TempDir dir;
  const std::string setup = dir.file("setup.exe");
  ASSERT_FALSE(replaceFileContent(setup, "MZ o instalador"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeSignatureVerifier verifier;
    ScopedSeam<SignatureVerifier> seam(replaceSignatureVerifier, verifier);
    if (c.installer) verifier.sign(setup, *c.installer);
    Result<TrustedInstaller> checked = checkInstaller(setup, "2.3.0", c.pins);
    if (c.refusal != nullptr) {
      EXPECT_EQ(checked.err.text(), c.refusal);
      continue;
    }
    ASSERT_TRUE(checked.ok()) << checked.err.text();
    EXPECT_EQ(checked.value.sha256, sha256Hex("MZ o instalador"));
    EXPECT_EQ(checked.value.revocationUnchecked, c.installer->revocation == Revocation::kUnknown);
  }
}

TEST(InstallerTrust, TheVersionResourceIsTheAnnouncedVersion) {
  struct VersionCase {
    const char* announced;
    FileVersion version;
    bool same;
  } cases[] = {
      {"2.3.0", {2, 3, 0, 0}, true},       {"2.3", {2, 3, 0, 0}, true},
      {"2.3.0.0", {2, 3, 0, 0}, true},     {"2.3.0.7", {2, 3, 0, 7}, true},
      {"2.3.0", {2, 3, 0, 1}, false},      {"2.3.0", {2, 2, 1, 0}, false},
      {"2.3.0", {3, 2, 0, 0}, false},      {"2.10.0", {2, 1, 0, 0}, false},
      {"2.3.0-beta", {2, 3, 0, 0}, false}, {"v2.3.0", {2, 3, 0, 0}, false},
      {" 2.3.0", {2, 3, 0, 0}, false},     {"2..3", {2, 0, 3, 0}, false},
      {"", {0, 0, 0, 0}, false},           {"2.3.0.0.0", {2, 3, 0, 0}, false},
      {"65536.0.0", {0, 0, 0, 0}, false},  {"65535.0.0", {65535, 0, 0, 0}, true},
      {"2.3.", {2, 3, 0, 0}, false},       {"002.03.0", {2, 3, 0, 0}, true},
  };
  for (const VersionCase& c : cases) {
    EXPECT_EQ(isAnnouncedVersion(c.version, c.announced), c.same) << "\"" << c.announced << "\"";
  }
}

}  // namespace
}  // namespace orvane
