// Authenticode under Wine with installers signed at build time. Wine's WinVerifyTrust checks
// the file's hash and the signature value, but not the chain of a SHA-256 certificate, so the
// trust in an authority is not tested here; who signed is, and the rest of the decision is
// tested on its own with the fake verifier.
#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/signature.h"
#include "update/installer_trust.h"

namespace orvane {
namespace {

std::string installer(const std::string& name) {
  std::optional<std::string> dir = environmentVariable("ORVANE_TEST_INSTALLERS");
  EXPECT_TRUE(dir.has_value()) << "ORVANE_TEST_INSTALLERS is not set";
  return dir.value_or("") + "\\" + name;
}

TEST(SignatureWin, WhatWinVerifyTrustAcceptsAndWhoSigned) {
  struct Case {
    const char* file;
    const char* refusal;  // nullptr: accepted
  } cases[] = {
      {"maker.exe", nullptr},
      {"other.exe", nullptr},
      {"unsigned.exe", "assinatura inválida (0x800B0100)"},   // TRUST_E_NOSIGNATURE
      {"altered.exe", "assinatura inválida (0x80096010)"},    // TRUST_E_BAD_DIGEST
      {"truncated.exe", "assinatura inválida (0x0000007A)"},  // a positive code, not success
  };
  for (const Case& c : cases) {
    Result<SignerIdentity> signer = signatureVerifier().verifyAuthenticode(installer(c.file));
    if (c.refusal == nullptr) {
      EXPECT_FALSE(signer.err) << c.file << ": " << signer.err.text();
    } else {
      EXPECT_EQ(signer.err.text(), c.refusal) << c.file;
    }
  }
  Result<SignerIdentity> maker = signatureVerifier().verifyAuthenticode(installer("maker.exe"));
  Result<SignerIdentity> other = signatureVerifier().verifyAuthenticode(installer("other.exe"));
  EXPECT_EQ(maker.value.displayName, "Orvane Connect (desenvolvimento)");
  EXPECT_EQ(other.value.displayName, "Outra Empresa Ltda");
  EXPECT_FALSE(maker.value == other.value);
  EXPECT_FALSE(maker.value.subject.empty());
  EXPECT_FALSE(maker.value.issuer.empty());
}

TEST(SignatureWin, TheSignerIsReadWithoutJudgingTheSignature) {
  std::optional<SignerIdentity> verified = signatureVerifier().signerOf(installer("maker.exe"));
  std::optional<SignerIdentity> altered = signatureVerifier().signerOf(installer("altered.exe"));
  ASSERT_TRUE(verified.has_value());
  ASSERT_TRUE(altered.has_value());
  EXPECT_TRUE(*verified == *altered);
  EXPECT_FALSE(signatureVerifier().signerOf(installer("unsigned.exe")).has_value());
  EXPECT_FALSE(signatureVerifier().signerOf(installer("no-such-file.exe")).has_value());
}

TEST(SignatureWin, OnlyOurPublisherOnceWeAreSigned) {
  struct Case {
    const char* setup;
    const char* ownProgram;
    bool accepted;
  } cases[] = {
      {"maker.exe", "maker.exe", true},         {"other.exe", "maker.exe", false},
      {"altered.exe", "maker.exe", false},      {"unsigned.exe", "maker.exe", false},
      {"other.exe", "unsigned.exe", true},      {"unsigned.exe", "unsigned.exe", false},
      {"truncated.exe", "unsigned.exe", false},
  };
  for (const Case& c : cases) {
    Error err = verifyInstallerSignature(installer(c.setup), installer(c.ownProgram));
    EXPECT_EQ(!err, c.accepted) << c.setup << " for " << c.ownProgram << ": " << err.text();
  }
}

}  // namespace
}  // namespace orvane
