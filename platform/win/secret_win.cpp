/*
 * Encrypts and decrypts byte strings with DPAPI under the current user's key, with no extra
 * entropy and no prompt. The buffer the system allocates for each result is copied into a
 * std::string and then released with LocalFree.
 */
#include <windows.h>
// windows.h first: dpapi.h depends on its types.
#include <dpapi.h>

#include <memory>

#include "base/format.h"
#include "platform/secret.h"

namespace orvane {
namespace {

struct LocalFreeDeleter {
  void operator()(BYTE* p) const { LocalFree(p); }
};
using LocalBytes = std::unique_ptr<BYTE, LocalFreeDeleter>;

// Points the blob at the view's own bytes without copying, so the view must outlive the call that
// reads the blob.
DATA_BLOB blobOf(std::string_view bytes) {
  return {static_cast<DWORD>(bytes.size()),
          reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()))};
}

// DPAPI with the current user's key: no extra entropy, and never a prompt (we run
// unattended in the tray).
class Dpapi final : public SecretProtector {
 public:
  Result<std::string> protect(std::string_view plain) override {
    DATA_BLOB in = blobOf(plain);
    DATA_BLOB out{};
    if (!CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                          &out)) {
      // The error code is read at once, before any other call can replace it.
      return {{}, errorf("CryptProtectData falhou (%d)", static_cast<int64_t>(GetLastError()))};
    }
    // Owning the system's buffer from here frees it once the copy below has been made.
    LocalBytes owned(out.pbData);
    return {std::string(reinterpret_cast<char*>(out.pbData), out.cbData), {}};
  }

  Result<std::string> unprotect(std::string_view protectedBytes) override {
    DATA_BLOB in = blobOf(protectedBytes);
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                            &out)) {
      return {{}, errorf("CryptUnprotectData falhou (%d)", static_cast<int64_t>(GetLastError()))};
    }
    LocalBytes owned(out.pbData);
    return {std::string(reinterpret_cast<char*>(out.pbData), out.cbData), {}};
  }
};

}  // namespace

SecretProtector& platformSecretProtector() {
  static Dpapi instance;
  return instance;
}

}  // namespace orvane
