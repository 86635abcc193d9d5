// Which downloaded installers the update may run elevated.
#include <gtest/gtest.h>

#include "platform/fake/fake_signature.h"
#include "tests/support/seams.h"
#include "update/installer_trust.h"

namespace orvane {
namespace {

const SignerIdentity kMaker{"CN=Orvane Connect", "CN=Autoridade A", "Orvane Connect"};
const SignerIdentity kOtherPublisher{"CN=Outra Empresa", "CN=Autoridade A", "Outra Empresa"};
// The maker's name, issued by another authority: a look-alike certificate.
const SignerIdentity kLookAlike{"CN=Orvane Connect", "CN=Autoridade B", "Orvane Connect"};

struct Signature {
  std::optional<SignerIdentity> signer;  // nullopt: unsigned
  bool verifies = true;
};

struct Case {
  const char* what;
  Signature ownProgram;
  Signature installer;
  bool accepted;
};

TEST(InstallerTrust, OnlyAValidSignatureAndOnceWeAreSignedOnlyOurPublisher) {
  const Case cases[] = {
      {"unsigned build, installer by anyone", {}, {kOtherPublisher}, true},
      {"unsigned build, unsigned installer", {}, {}, false},
      {"unsigned build, installer whose signature fails", {}, {kMaker, false}, false},
      {"signed build, installer by the maker", {kMaker}, {kMaker}, true},
      {"signed build, installer by another publisher", {kMaker}, {kOtherPublisher}, false},
      {"signed build, same name from another authority", {kMaker}, {kLookAlike}, false},
      {"signed build, unsigned installer", {kMaker}, {}, false},
      {"signed build, maker's installer altered", {kMaker}, {kMaker, false}, false},
      // Our own signature no longer verifying (an expired certificate) still names us.
      {"build whose signature fails, installer by the maker", {kMaker, false}, {kMaker}, true},
      {"build whose signature fails, other publisher", {kMaker, false}, {kOtherPublisher}, false},
  };
  for (const Case& c : cases) {
    FakeSignatureVerifier verifier;
    ScopedSeam<SignatureVerifier> seam(replaceSignatureVerifier, verifier);
    if (c.ownProgram.signer) verifier.sign("own.exe", *c.ownProgram.signer, c.ownProgram.verifies);
    if (c.installer.signer) verifier.sign("setup.exe", *c.installer.signer, c.installer.verifies);
    Error err = verifyInstallerSignature("setup.exe", "own.exe");
    EXPECT_EQ(!err, c.accepted) << c.what << ": " << err.text();
  }
}

TEST(InstallerTrust, ARefusalNamesTheOtherPublisher) {
  FakeSignatureVerifier verifier;
  ScopedSeam<SignatureVerifier> seam(replaceSignatureVerifier, verifier);
  verifier.sign("own.exe", kMaker);
  verifier.sign("setup.exe", kOtherPublisher);
  EXPECT_EQ(verifyInstallerSignature("setup.exe", "own.exe").text(),
            "instalador assinado por outro editor (Outra Empresa)");
}

}  // namespace
}  // namespace orvane
