// Authenticode verification with WinVerifyTrust, and the signer read from the verified
// state, so that what we report is exactly what was verified.
#include <windows.h>
// windows.h first: the crypto headers need its types.
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <cstdio>
#include <vector>

#include "platform/signature.h"
#include "platform/win/handle.h"

namespace orvane {
namespace {

std::string hexStatus(LONG status) {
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

// One WinVerifyTrust session: verified on construction, its state released on every path.
class TrustSession {
 public:
  explicit TrustSession(const std::wstring& path) {
    file_.cbStruct = sizeof file_;
    file_.pcwszFilePath = path.c_str();
    data_.cbStruct = sizeof data_;
    data_.dwUIChoice = WTD_UI_NONE;
    // Revocation lists would need the network at update time; the signature and its chain
    // are still verified in full.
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
  PCCERT_CONTEXT signingCertificate() const {
    CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(data_.hWVTStateData);
    if (provider == nullptr) return nullptr;
    CRYPT_PROVIDER_SGNR* signer = WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0);
    if (signer == nullptr || signer->csCertChain == 0 || signer->pasCertChain == nullptr) {
      return nullptr;
    }
    return signer->pasCertChain[0].pCert;
  }

 private:
  GUID action_ = WINTRUST_ACTION_GENERIC_VERIFY_V2;  // the Authenticode policy
  WINTRUST_FILE_INFO file_{};
  WINTRUST_DATA data_{};
  LONG status_ = 0;
};

class WindowsSignatureVerifier final : public SignatureVerifier {
 public:
  Result<SignerIdentity> verifyAuthenticode(const std::string& path) override {
    const std::wstring file = wide(path);
    TrustSession session(file);
    if (!session.trusted()) {
      return {{}, Error::make("assinatura inválida (" + hexStatus(session.status()) + ")")};
    }
    PCCERT_CONTEXT cert = session.signingCertificate();
    if (cert == nullptr || cert->pCertInfo == nullptr) {
      return {{}, Error::make("assinante não encontrado")};
    }
    return {identity(cert), {}};
  }

  std::optional<SignerIdentity> signerOf(const std::string& path) override {
    const std::wstring file = wide(path);
    HCERTSTORE store = nullptr;
    HCRYPTMSG message = nullptr;
    if (!CryptQueryObject(CERT_QUERY_OBJECT_FILE, file.c_str(),
                          CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED, CERT_QUERY_FORMAT_FLAG_BINARY,
                          0, nullptr, nullptr, nullptr, &store, &message, nullptr)) {
      return std::nullopt;
    }
    std::optional<SignerIdentity> signer;
    DWORD size = 0;
    if (CryptMsgGetParam(message, CMSG_SIGNER_CERT_INFO_PARAM, 0, nullptr, &size) && size > 0) {
      std::vector<unsigned char> buffer(size);  // heap memory, aligned for CERT_INFO
      auto* info = reinterpret_cast<CERT_INFO*>(buffer.data());
      if (CryptMsgGetParam(message, CMSG_SIGNER_CERT_INFO_PARAM, 0, info, &size)) {
        PCCERT_CONTEXT cert =
            CertFindCertificateInStore(store, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0,
                                       CERT_FIND_SUBJECT_CERT, info, nullptr);
        if (cert != nullptr) {
          signer = identity(cert);
          CertFreeCertificateContext(cert);
        }
      }
    }
    CryptMsgClose(message);
    CertCloseStore(store, 0);
    return signer;
  }

 private:
  static SignerIdentity identity(PCCERT_CONTEXT cert) {
    return {blobBytes(cert->pCertInfo->Subject), blobBytes(cert->pCertInfo->Issuer),
            commonName(cert)};
  }
};

}  // namespace

SignatureVerifier& platformSignatureVerifier() {
  static WindowsSignatureVerifier instance;
  return instance;
}

}  // namespace orvane
