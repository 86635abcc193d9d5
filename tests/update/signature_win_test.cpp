// Authenticode under Wine with installers signed at build time, their authorities trusted in
// the test prefix: what the system accepts, who signed, the chain's revocation, the version
// resource and the hash of the same bytes; then the update's decision on them with the
// publisher pinned into this build.
#include <gtest/gtest.h>

#include "base/sha256.h"
#include "platform/files.h"
#include "platform/signature.h"
#include "tests/update/test_authorities_win.h"
#include "update/installer_trust.h"
#include "update/publisher_pins.h"

namespace orvane {
namespace {

constexpr FileVersion kNew{2, 3, 0, 0};

TEST(SignatureWin, WhatTheSystemAcceptsWhoSignedAndWhatItSaysOfTheFile) {
  trustTestAuthorities();
  struct Case {
    const char* file;
    const char* refusal;  // nullptr: accepted
    const char* signer;
    Revocation revocation;
    FileVersion version;
  } cases[] = {
      // The development certificate names no revocation list: nothing to check.
      {"maker.exe", nullptr, "Orvane Connect (desenvolvimento)", Revocation::kUnknown, kNew},
      {"old.exe", nullptr, "Orvane Connect (desenvolvimento)", Revocation::kUnknown, {2, 2, 0, 0}},
      {"other.exe", nullptr, "Outra Empresa Ltda", Revocation::kUnknown, kNew},
      {"current.exe", nullptr, "Editor current", Revocation::kNotRevoked, kNew},
      {"revoked.exe", nullptr, "Editor revoked", Revocation::kRevoked, kNew},
      {"offline.exe", nullptr, "Editor offline", Revocation::kUnknown, kNew},
      // Wine's WinVerifyTrust does not look at a SHA-256 certificate's chain; ours does.
      {"untrusted.exe", "cadeia do certificado não confiável (0x800B0109)"},  // untrusted root
      {"unsigned.exe", "assinatura inválida (0x800B0100)"},                   // TRUST_E_NOSIGNATURE
      {"altered.exe", "assinatura inválida (0x80096010)"},                    // TRUST_E_BAD_DIGEST
      {"truncated.exe", "assinatura inválida (0x0000007A)"},  // a positive code, not success
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    forgetFetchedRevocationLists();
    Result<SignedFile> file = signatureVerifier().inspectSignedFile(testInstaller(c.file));
    if (c.refusal != nullptr) {
      EXPECT_EQ(file.err.text(), c.refusal);
      continue;
    }
    ASSERT_TRUE(file.ok()) << file.err.text();
    EXPECT_EQ(file.value.signer.displayName, c.signer);
    EXPECT_EQ(file.value.revocation, c.revocation);
    EXPECT_EQ(file.value.version, std::optional<FileVersion>(c.version));
    EXPECT_EQ(file.value.sha256, sha256Hex(readFile(testInstaller(c.file)).value));
  }
  Result<SignedFile> maker = signatureVerifier().inspectSignedFile(testInstaller("maker.exe"));
  Result<SignedFile> other = signatureVerifier().inspectSignedFile(testInstaller("other.exe"));
  EXPECT_FALSE(maker.value.signer == other.value.signer);
  EXPECT_FALSE(maker.value.signer.subject.empty());
  EXPECT_FALSE(maker.value.signer.issuer.empty());
  EXPECT_FALSE(signatureVerifier().inspectSignedFile(testInstaller("no-such-file.exe")).ok());
}

// The packaging step wrote the development certificate's names into this build.
TEST(SignatureWin, ThisBuildIsPinnedToItsSigningCertificate) {
  trustTestAuthorities();
  const std::vector<SignerIdentity> pins = builtInPublisherPins();
  ASSERT_EQ(pins.size(), 1u);
  EXPECT_EQ(pins[0].displayName, "Orvane Connect (desenvolvimento)");
  Result<SignedFile> maker = signatureVerifier().inspectSignedFile(testInstaller("maker.exe"));
  ASSERT_TRUE(maker.ok()) << maker.err.text();
  EXPECT_TRUE(pins[0] == maker.value.signer);
}

TEST(SignatureWin, OnlyThePinnedPublisherNotRevokedOfTheAnnouncedVersion) {
  trustTestAuthorities();
  auto signerOf = [](const char* file) {
    return signatureVerifier().inspectSignedFile(testInstaller(file)).value.signer;
  };
  const std::vector<SignerIdentity> built = builtInPublisherPins();
  struct Case {
    const char* setup;
    std::vector<SignerIdentity> pins;
    const char* refusal;  // nullptr: accepted
  } cases[] = {
      {"maker.exe", built, nullptr},
      // Whatever our own file's signature says: another publisher is refused.
      {"other.exe", built, "instalador assinado por outro editor (Outra Empresa Ltda)"},
      {"old.exe", built, "instalador da versão 2.2.0.0, anunciada 2.3.0"},
      {"untrusted.exe", built, "cadeia do certificado não confiável (0x800B0109)"},
      {"unsigned.exe", built, "assinatura inválida (0x800B0100)"},
      {"revoked.exe",
       {signerOf("revoked.exe")},
       "certificado do instalador revogado (Editor revoked)"},
      {"offline.exe", {signerOf("offline.exe")}, nullptr},
      {"current.exe", {signerOf("current.exe")}, nullptr},
      {"other.exe", {}, nullptr},  // a build without pins
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setup);
    forgetFetchedRevocationLists();
    Result<TrustedInstaller> checked = checkInstaller(testInstaller(c.setup), "2.3.0", c.pins);
    if (c.refusal != nullptr) {
      EXPECT_EQ(checked.err.text(), c.refusal);
    } else {
      EXPECT_TRUE(checked.ok()) << checked.err.text();
    }
  }
}

}  // namespace
}  // namespace orvane
