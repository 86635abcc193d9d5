#include "tests/update/test_authorities_win.h"

#include <windows.h>
// windows.h first: these need its types.
#include <knownfolders.h>
#include <shlobj.h>
#include <wincrypt.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/win/handle.h"

namespace orvane {

std::string testInstaller(const std::string& name) {
  std::optional<std::string> dir = environmentVariable("ORVANE_TEST_INSTALLERS");
  EXPECT_TRUE(dir.has_value()) << "ORVANE_TEST_INSTALLERS is not set";
  return dir.value_or("") + "\\" + name;
}

void trustTestAuthorities() {
  HCERTSTORE root =
      CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
  ASSERT_NE(root, nullptr);
  for (const char* authority : {"signing.der", "other-publisher.der", "revocation.der"}) {
    Result<std::string> der = readFile(testInstaller("trusted\\" + std::string(authority)));
    ASSERT_TRUE(der.ok()) << authority << ": " << der.err.text();
    EXPECT_TRUE(CertAddEncodedCertificateToStore(
        root, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.value.data()),
        static_cast<DWORD>(der.value.size()), CERT_STORE_ADD_REPLACE_EXISTING, nullptr))
        << authority;
  }
  CertCloseStore(root, 0);
}

namespace {

// A Wine process keeps the first root store it reads for the rest of its life, and the native
// dialogs' tests read it (through the shell) before any update test runs: authorities added
// after that are seen only by the next process, so a fresh prefix's first run failed every
// chain check. The test program therefore trusts them before its first test.
class TrustTestAuthoritiesFirst : public ::testing::Environment {
 public:
  void SetUp() override {
    if (environmentVariable("ORVANE_TEST_INSTALLERS")) trustTestAuthorities();
  }
};
[[maybe_unused]] ::testing::Environment* const kTrustFirst =
    ::testing::AddGlobalTestEnvironment(new TrustTestAuthoritiesFirst);

}  // namespace

void forgetFetchedRevocationLists() {
  wchar_t* folder = nullptr;
  ASSERT_TRUE(SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppDataLow, 0, nullptr, &folder)));
  const std::filesystem::path cache =
      std::filesystem::path(folder) / L"Microsoft" / L"CryptnetUrlCache";
  CoTaskMemFree(folder);
  std::error_code ec;
  std::filesystem::remove_all(cache, ec);
  EXPECT_FALSE(std::filesystem::exists(cache)) << ec.message();
}

}  // namespace orvane
