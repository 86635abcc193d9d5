// Authenticode verification with WinVerifyTrust, the signing certificate's chain checked
// again with the chain engine (revocation included), and the version and hash of the same
// file, all while one handle holds it with writers shut out.
// Extended chain parameters (the revocation servers' time limit): asked for before wincrypt.h.
#define CERT_CHAIN_PARA_HAS_EXTRA_FIELDS
#include <windows.h>
// windows.h first: the crypto headers need its types.
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <cstdio>
#include <vector>

#include "base/sha256.h"
#include "platform/signature.h"
#include "platform/win/handle.h"
#include "platform/win/system_error.h"

namespace orvane {
namespace {

// All revocation servers together get this long; an offline PC must not wait for each.
constexpr DWORD kRevocationTimeLimitMs = 10000;

std::string hexStatus(DWORD status) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(status));
  return text;
}

std::string blobBytes(const CERT_NAME_BLOB& blob) {
  return std::string(reinterpret_cast<const char*>(blob.pbData), blob.cbData);
}

std::string commonName(PCCERT_CONTEXT cert) {
  wchar_t name[256] = {};
  CertGetNameStringW(cert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name, 256);
  return narrow(name);
}

// One WinVerifyTrust session on an open file: verified on construction, its state released
// on every path.
class TrustSession {
 public:
  TrustSession(const std::wstring& path, HANDLE file) {
    file_.cbStruct = sizeof file_;
    file_.pcwszFilePath = path.c_str();
    file_.hFile = file;  // read through our handle, which keeps writers out
    data_.cbStruct = sizeof data_;
    data_.dwUIChoice = WTD_UI_NONE;
    // Revocation is asked of the chain engine below, which tells a revoked certificate from
    // a server it could not reach.
    data_.fdwRevocationChecks = WTD_REVOKE_NONE;
    data_.dwUnionChoice = WTD_CHOICE_FILE;
    data_.pFile = &file_;
    data_.dwStateAction = WTD_STATEACTION_VERIFY;
    status_ = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action_, &data_);
  }
  ~TrustSession() {
    data_.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action_, &data_);
  }
  TrustSession(const TrustSession&) = delete;
  TrustSession& operator=(const TrustSession&) = delete;

  // Do not test with SUCCEEDED(): a signature cut short gives a positive code (0x7A).
  bool trusted() const { return status_ == ERROR_SUCCESS; }
  LONG status() const { return status_; }
  // The signer of the verified signature; valid while the session lives.
  CRYPT_PROVIDER_SGNR* signer() const {
    CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(data_.hWVTStateData);
    if (provider == nullptr) return nullptr;
    CRYPT_PROVIDER_SGNR* signer = WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0);
    if (signer == nullptr || signer->csCertChain == 0 || signer->pasCertChain == nullptr ||
        signer->pasCertChain[0].pCert == nullptr ||
        signer->pasCertChain[0].pCert->pCertInfo == nullptr) {
      return nullptr;
    }
    return signer;
  }

 private:
  GUID action_ = WINTRUST_ACTION_GENERIC_VERIFY_V2;  // the Authenticode policy
  WINTRUST_FILE_INFO file_{};
  WINTRUST_DATA data_{};
  LONG status_ = 0;
};

class ChainContext {
 public:
  ChainContext() = default;
  ~ChainContext() {
    if (chain_ != nullptr) CertFreeCertificateChain(chain_);
  }
  ChainContext(const ChainContext&) = delete;
  ChainContext& operator=(const ChainContext&) = delete;
  PCCERT_CHAIN_CONTEXT* out() { return &chain_; }
  PCCERT_CHAIN_CONTEXT get() const { return chain_; }

 private:
  PCCERT_CHAIN_CONTEXT chain_ = nullptr;
};

// The signing certificate's chain for code signing, at the signature's time (its timestamp's,
// when it has one), with every certificate but the root checked for revocation. Wine's
// WinVerifyTrust leaves the chain of a SHA-256 certificate unchecked and its policies never
// report a revoked one, so both are read here from the chain itself.
Result<Revocation> checkChain(const CRYPT_PROVIDER_SGNR& signer) {
  PCCERT_CONTEXT cert = signer.pasCertChain[0].pCert;
  LPSTR codeSigning[] = {const_cast<LPSTR>(szOID_PKIX_KP_CODE_SIGNING)};
  CERT_CHAIN_PARA para{};
  para.cbSize = sizeof para;
  para.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
  para.RequestedUsage.Usage.cUsageIdentifier = 1;
  para.RequestedUsage.Usage.rgpszUsageIdentifier = codeSigning;
  para.dwUrlRetrievalTimeout = kRevocationTimeLimitMs;
  FILETIME when = signer.sftVerifyAsOf;
  ChainContext chain;
  if (!CertGetCertificateChain(nullptr, cert, &when, cert->hCertStore, &para,
                               CERT_CHAIN_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT |
                                   CERT_CHAIN_REVOCATION_ACCUMULATIVE_TIMEOUT,
                               nullptr, chain.out())) {
    return {{}, Error::make("cadeia do certificado ilegível: " + systemErrorText(GetLastError()))};
  }
  const DWORD status = chain.get()->TrustStatus.dwErrorStatus;
  // Do not let a revoked certificate through as "unknown": it is reported as such, first.
  if ((status & CERT_TRUST_IS_REVOKED) != 0) return {Revocation::kRevoked};
  // A revocation server that could not be reached does not fail the chain (industrial PCs
  // are often offline); every other fault does: trust, time, usage, signatures.
  CERT_CHAIN_POLICY_PARA policy{};
  policy.cbSize = sizeof policy;
  policy.dwFlags = CERT_CHAIN_POLICY_IGNORE_ALL_REV_UNKNOWN_FLAGS;
  CERT_CHAIN_POLICY_STATUS verdict{};
  verdict.cbSize = sizeof verdict;
  if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_AUTHENTICODE, chain.get(), &policy,
                                        &verdict) ||
      verdict.dwError != 0) {
    return {
        {},
        Error::make("cadeia do certificado não confiável (" + hexStatus(verdict.dwError) + ")")};
  }
  constexpr DWORD kUnknown =
      CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION;
  return {(status & kUnknown) != 0 ? Revocation::kUnknown : Revocation::kNotRevoked};
}

std::optional<FileVersion> fixedFileVersion(const std::wstring& path) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  if (size == 0) return std::nullopt;
  std::vector<unsigned char> info(size);
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (!GetFileVersionInfoW(path.c_str(), 0, size, info.data()) ||
      !VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) ||
      fixed == nullptr || length < sizeof *fixed) {
    return std::nullopt;
  }
  return FileVersion{HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                     HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS)};
}

Result<std::string> sha256Of(HANDLE file) {
  LARGE_INTEGER start{};
  if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) {
    return {{}, Error::make(systemErrorText(GetLastError()))};
  }
  Sha256 hash;
  std::vector<char> buffer(1 << 20);
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr)) {
      return {{}, Error::make(systemErrorText(GetLastError()))};
    }
    if (read == 0) break;
    hash.add(std::string_view(buffer.data(), read));
  }
  return {hash.finishHex()};
}

class WindowsSignatureVerifier final : public SignatureVerifier {
 public:
  Result<SignedFile> inspectSignedFile(const std::string& path) override {
    const std::wstring name = wide(path);
    // Do not share write or delete access: while we hold the file nobody can change, replace
    // or rename it, so the signature, the version and the hash are of the same bytes.
    UniqueHandle file(CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.valid()) return {{}, Error::make(systemErrorText(GetLastError()))};

    TrustSession session(name, file.get());
    if (!session.trusted()) {
      return {{},
              Error::make("assinatura inválida (" +
                          hexStatus(static_cast<DWORD>(session.status())) + ")")};
    }
    CRYPT_PROVIDER_SGNR* signer = session.signer();
    if (signer == nullptr) return {{}, Error::make("assinante não encontrado")};
    Result<Revocation> revocation = checkChain(*signer);
    if (!revocation.ok()) return {{}, revocation.err};

    PCCERT_CONTEXT cert = signer->pasCertChain[0].pCert;
    SignedFile facts;
    facts.signer = {blobBytes(cert->pCertInfo->Subject), blobBytes(cert->pCertInfo->Issuer),
                    commonName(cert)};
    facts.revocation = revocation.value;
    facts.version = fixedFileVersion(name);
    Result<std::string> sha256 = sha256Of(file.get());
    if (!sha256.ok()) return {{}, sha256.err};
    facts.sha256 = sha256.value;
    return {facts};
  }
};

}  // namespace

SignatureVerifier& platformSignatureVerifier() {
  static WindowsSignatureVerifier instance;
  return instance;
}

}  // namespace orvane
