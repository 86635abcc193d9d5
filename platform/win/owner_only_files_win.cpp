// Access lists for the configuration's folders and file, built from SDDL and read back
// entry by entry. Every list is protected: nothing is inherited from the parent folder
// (ProgramData lets every user read what is created in it).
#include <windows.h>
// windows.h first: these need its types.
#include <aclapi.h>
#include <sddl.h>

#include <vector>

#include "base/format.h"
#include "platform/files.h"
#include "platform/folder_security.h"
#include "platform/owner_only_files.h"
#include "platform/win/folder_facts_win.h"
#include "platform/win/handle.h"
#include "platform/win/system_error.h"
#include "platform/win/write_all.h"

namespace orvane {
namespace {

using Owner = FolderFacts::Owner;

Error systemError(DWORD code) { return Error::make(systemErrorText(code)); }

// SYSTEM, the Administrators and TrustedInstaller: they may do anything on this PC anyway.
const std::wstring kAdmins[] = {L"S-1-5-18", L"S-1-5-32-544",
                                L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464"};
const std::wstring kOwnerRights = L"S-1-3-4";
const std::wstring kCreatorOwner = L"S-1-3-0";

// Rights that let a trustee remove, rename or replace what a folder holds, or take it over.
constexpr ACCESS_MASK kChangeRights =
    DELETE | WRITE_DAC | WRITE_OWNER | FILE_DELETE_CHILD | GENERIC_ALL;
// ... and with these, write a file or add a file or folder to a folder.
constexpr ACCESS_MASK kWriteRights =
    kChangeRights | FILE_WRITE_DATA | FILE_APPEND_DATA | GENERIC_WRITE;

std::wstring sidText(PSID sid) {
  wchar_t* text = nullptr;
  if (sid == nullptr || !ConvertSidToStringSidW(sid, &text)) return {};
  std::wstring out(text);
  LocalFree(text);
  return out;
}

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
  return sidText(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid);
}

// The shared folder: SYSTEM and the Administrators may do anything; every user, its owner
// included (through "Owner Rights", which takes away the owner's own right to change the
// list), may only add a folder, pass through and read the attributes and the list:
// 0x1200a4 = FILE_ADD_SUBDIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | READ_CONTROL |
// SYNCHRONIZE. Do not grant users more: with FILE_DELETE_CHILD one could swap another's folder.
const wchar_t kSharedSddl[] =
    L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;;0x1200a4;;;OW)(A;;0x1200a4;;;BU)";

// Owner-only: SYSTEM and the Administrators (the elevated WireGuard program reads the file)
// and the current user, nobody else. Do not add any other trustee: it holds a private key.
std::wstring ownerOnlySddl(bool folder) {
  const std::wstring flags = folder ? L"OICI" : L"";
  return L"D:P(A;" + flags + L";FA;;;SY)(A;" + flags + L";FA;;;BA)(A;" + flags + L";FA;;;" +
         currentUserSid() + L")";
}

// A security descriptor owned by LocalAlloc, freed with it.
class Descriptor {
 public:
  explicit Descriptor(const std::wstring& sddl) {
    ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                         &descriptor_, nullptr);
  }
  ~Descriptor() { LocalFree(descriptor_); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  bool valid() const { return descriptor_ != nullptr; }
  SECURITY_ATTRIBUTES* attributes() {
    attributes_ = {sizeof attributes_, descriptor_, FALSE};
    return &attributes_;
  }
  PACL dacl() const {
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    GetSecurityDescriptorDacl(descriptor_, &present, &dacl, &defaulted);
    return dacl;
  }

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
  SECURITY_ATTRIBUTES attributes_{};
};

Descriptor descriptorFor(FolderKind kind) {
  return Descriptor(kind == FolderKind::kShared ? std::wstring(kSharedSddl) : ownerOnlySddl(true));
}

enum class Trustee { kSelf, kAdmin, kOwnerRights, kCreatorOwner, kOther };

Trustee classify(const std::wstring& sid, const std::wstring& self) {
  if (sid == self) return Trustee::kSelf;
  for (const std::wstring& admin : kAdmins) {
    if (sid == admin) return Trustee::kAdmin;
  }
  if (sid == kOwnerRights) return Trustee::kOwnerRights;
  if (sid == kCreatorOwner) return Trustee::kCreatorOwner;
  return Trustee::kOther;
}

Owner ownerOf(const std::wstring& sid, const std::wstring& self) {
  switch (classify(sid, self)) {
    case Trustee::kSelf:
      return Owner::kSelf;
    case Trustee::kAdmin:
      return Owner::kAdmin;
    default:
      return Owner::kOtherUser;
  }
}

void readAccessList(PACL dacl, const std::wstring& self, FolderFacts& f) {
  if (dacl == nullptr) {  // no list at all: everyone may do anything
    f.othersCanChange = f.othersCanOpen = f.nonAdminsCanWrite = true;
    return;
  }
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(dacl, i, &ace)) continue;
    const auto* header = static_cast<ACE_HEADER*>(ace);
    const bool inheritOnly = (header->AceFlags & INHERIT_ONLY_ACE) != 0;
    if (header->AceType == ACCESS_DENIED_ACE_TYPE) {
      const auto* denied = static_cast<ACCESS_DENIED_ACE*>(ace);
      const std::wstring sid = sidText(const_cast<DWORD*>(&denied->SidStart));
      if (sid == kOwnerRights && !inheritOnly) f.ownerRestricted = true;
      continue;
    }
    if (header->AceType !=
        ACCESS_ALLOWED_ACE_TYPE) {  // object or callback entries: assume the worst
      f.othersCanChange = f.othersCanOpen = f.nonAdminsCanWrite = true;
      continue;
    }
    const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    const std::wstring sid = sidText(const_cast<DWORD*>(&allowed->SidStart));
    Trustee trustee = classify(sid, self);
    if (trustee == Trustee::kOwnerRights) {
      if (!inheritOnly) f.ownerRestricted = true;
      trustee = f.owner == Owner::kSelf    ? Trustee::kSelf
                : f.owner == Owner::kAdmin ? Trustee::kAdmin
                                           : Trustee::kOther;
    }
    if (trustee == Trustee::kAdmin || trustee == Trustee::kCreatorOwner) continue;
    const bool changes = !inheritOnly && (allowed->Mask & kChangeRights) != 0;
    f.nonAdminsCanWrite =
        f.nonAdminsCanWrite || (!inheritOnly && (allowed->Mask & kWriteRights) != 0);
    if (trustee == Trustee::kSelf) {
      f.selfCanChange = f.selfCanChange || changes;
      continue;
    }
    f.othersCanOpen = true;
    f.othersCanChange = f.othersCanChange || changes;
  }
}

}  // namespace

FolderFacts folderFactsFromSecurity(PSID owner, PACL dacl, const std::wstring& self) {
  FolderFacts f;
  f.owner = ownerOf(sidText(owner), self);
  readAccessList(dacl, self, f);
  // Without an "Owner Rights" entry an owner may always rewrite the list.
  if (f.owner == Owner::kSelf && !f.ownerRestricted) f.selfCanChange = true;
  // Do not trust a user as owner: even one restricted by "Owner Rights" may have written it.
  if (f.owner != Owner::kAdmin) f.nonAdminsCanWrite = true;
  return f;
}

namespace {

Result<std::optional<FolderFacts>> readPathFacts(const std::string& path, bool folder) {
  const std::wstring target = wide(path);
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return {std::nullopt};
    return {{}, systemError(code)};
  }
  if (folder && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return {{}, errorf("%s não é uma pasta", path)};
  }
  if (!folder && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return {{}, errorf("%s é uma pasta", path)};
  }
  // A junction or link could be pointed elsewhere at any time by whoever made it.
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    FolderFacts link;
    link.isLink = true;
    return {link};
  }

  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD code = GetNamedSecurityInfoW(target.c_str(), SE_FILE_OBJECT,
                                           OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                           &owner, nullptr, &dacl, nullptr, &descriptor);
  if (code != ERROR_SUCCESS) {
    return {{},
            errorf("não foi possível ler as permissões de %s: %s", path, systemErrorText(code))};
  }
  FolderFacts f = folderFactsFromSecurity(owner, dacl, currentUserSid());
  LocalFree(descriptor);
  return {f};
}

}  // namespace

Result<std::optional<FolderFacts>> readFolderFacts(const std::string& path) {
  return readPathFacts(path, true);
}

Result<std::optional<FolderFacts>> readFileFacts(const std::string& path) {
  return readPathFacts(path, false);
}

Error createFolderOfKind(const std::string& path, FolderKind kind) {
  size_t slash = path.find_last_of("\\/");
  if (slash != std::string::npos && slash > 0) {
    if (Error err = createDirectories(path.substr(0, slash))) return err;
  }
  Descriptor descriptor = descriptorFor(kind);
  // Do not fall back to a folder with the parent's access list: refuse instead.
  if (!descriptor.valid()) return systemError(GetLastError());
  if (!CreateDirectoryW(wide(path).c_str(), descriptor.attributes())) {
    const DWORD code = GetLastError();
    // Made meanwhile, perhaps by another user: the caller judges what is there.
    if (code != ERROR_ALREADY_EXISTS) return systemError(code);
  }
  return {};
}

Error setFolderRights(const std::string& path, FolderKind kind) {
  Descriptor descriptor = descriptorFor(kind);
  if (!descriptor.valid()) return systemError(GetLastError());
  std::wstring target = wide(path);
  const DWORD code =
      SetNamedSecurityInfoW(target.data(), SE_FILE_OBJECT,
                            DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                            nullptr, nullptr, descriptor.dacl(), nullptr);
  return code == ERROR_SUCCESS ? Error() : systemError(code);
}

Error writeOwnerOnlyFile(const std::string& path, std::string_view bytes) {
  Descriptor descriptor(ownerOnlySddl(false));
  if (!descriptor.valid()) return systemError(GetLastError());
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

std::string currentUserFolderName() {
  const std::wstring sid = currentUserSid();
  // Without a SID the folder name is shared, and its owner check refuses a second user.
  return sid.empty() ? "desconhecido" : narrow(sid);
}

}  // namespace orvane
