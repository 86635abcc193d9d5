// Owner-only access lists, built from SDDL: protected (nothing inherited from the parent),
// full access for SYSTEM, the Administrators group and the current user, nobody else.
#include <windows.h>
// windows.h first: these need its types.
#include <sddl.h>

#include <vector>

#include "base/format.h"
#include "platform/files.h"
#include "platform/owner_only_files.h"
#include "platform/win/handle.h"
#include "platform/win/system_error.h"
#include "platform/win/write_all.h"

namespace orvane {
namespace {

Error systemError(DWORD code) { return Error::make(systemErrorText(code)); }

std::wstring currentUserSid() {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return {};
  UniqueHandle token(raw);
  DWORD size = 0;
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  if (size == 0 || !GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) {
    return {};
  }
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
    return {};
  }
  std::wstring sid(text);
  LocalFree(text);
  return sid;
}

// A security descriptor owned by LocalAlloc, freed with it.
class OwnerOnlyDescriptor {
 public:
  explicit OwnerOnlyDescriptor(bool folder) {
    const std::wstring user = currentUserSid();
    if (user.empty()) return;
    // "P": protected, so the parent's entries (Users may read ProgramData) are not merged
    // in. Do not add any other trustee: the file holds the tunnel's private key.
    const std::wstring flags = folder ? L"OICI" : L"";
    const std::wstring sddl = L"D:P(A;" + flags + L";FA;;;SY)(A;" + flags + L";FA;;;BA)(A;" +
                              flags + L";FA;;;" + user + L")";
    ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                         &descriptor_, nullptr);
  }
  ~OwnerOnlyDescriptor() { LocalFree(descriptor_); }
  OwnerOnlyDescriptor(const OwnerOnlyDescriptor&) = delete;
  OwnerOnlyDescriptor& operator=(const OwnerOnlyDescriptor&) = delete;

  SECURITY_ATTRIBUTES* attributes() {
    if (descriptor_ == nullptr) return nullptr;
    attributes_ = {sizeof attributes_, descriptor_, FALSE};
    return &attributes_;
  }

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
  SECURITY_ATTRIBUTES attributes_{};
};

}  // namespace

Error createOwnerOnlyDirectory(const std::string& path) {
  const std::wstring target = wide(path);
  DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return {};
  size_t slash = path.find_last_of("\\/");
  if (slash != std::string::npos && slash > 0) {
    if (Error err = createDirectories(path.substr(0, slash))) return err;
  }
  OwnerOnlyDescriptor descriptor(true);
  // Do not fall back to a folder with the parent's access list: refuse instead.
  if (descriptor.attributes() == nullptr) return systemError(GetLastError());
  if (!CreateDirectoryW(target.c_str(), descriptor.attributes())) {
    DWORD code = GetLastError();
    // Another caller may have made the folder meanwhile; a file of that name is a failure.
    attributes = GetFileAttributesW(target.c_str());
    const bool isFolder =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    if (code != ERROR_ALREADY_EXISTS || !isFolder) return systemError(code);
  }
  return {};
}

Error writeOwnerOnlyFile(const std::string& path, std::string_view bytes) {
  OwnerOnlyDescriptor descriptor(false);
  if (descriptor.attributes() == nullptr) return systemError(GetLastError());
  const std::wstring target = wide(path);
  const std::wstring temp = target + L".tmp-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                            std::to_wstring(GetCurrentThreadId());
  DeleteFileW(temp.c_str());  // a leftover of a crashed run; CREATE_NEW below needs it gone
  {
    // CREATE_NEW: the access list is applied only to a file created by this call.
    UniqueHandle file(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, descriptor.attributes(),
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return systemError(GetLastError());
    if (!writeAll(file.get(), bytes) || !FlushFileBuffers(file.get())) {
      Error err = systemError(GetLastError());
      file.reset();
      DeleteFileW(temp.c_str());
      return err;
    }
  }
  // The rename keeps the new file's own access list and replaces the old file in one step.
  if (!MoveFileExW(temp.c_str(), target.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    Error err = systemError(GetLastError());
    DeleteFileW(temp.c_str());
    return err;
  }
  return {};
}

}  // namespace orvane
