#pragma once
// Folders and files that hold a secret (the tunnel's private key) on a PC shared by several
// users. The configuration lives in a folder shared by every user of the PC, in which each
// user keeps a folder of their own:
//
//   C:\ProgramData\WireGuard                                  shared: anyone may add a folder;
//                                                             only SYSTEM and the Administrators
//                                                             may remove, rename or replace one
//   C:\ProgramData\WireGuard\S-1-5-21-...-1001                this user, SYSTEM, Administrators
//   C:\ProgramData\WireGuard\S-1-5-21-...-1001\orvane.conf    the same
//
// A folder that already exists is checked before use: one we own with other rights is
// repaired, one that another user controls (owns unrestricted, may change, or may open) is
// refused, and so is a link. (Linux: mode 1733 and 0700, owned by root or by the user.)
#include <string>
#include <string_view>

#include "base/error.h"

namespace orvane {

// How a folder was found fit for use.
enum class FolderState {
  kCreated,   // it was missing and is now made with our rights
  kTrusted,   // it was fit as it was
  kRepaired,  // it was ours with other rights; it now has our rights
};

// The shared folder; its missing parents are created as usual.
Result<FolderState> ensureSharedFolder(const std::string& path);
// The current user's own folder inside it.
Result<FolderState> ensureOwnerOnlyFolder(const std::string& path);
// Replaces the whole content of `path` with `bytes` (no line-ending conversion). The file
// carries the owner-only access list from the moment it exists.
Error writeOwnerOnlyFile(const std::string& path, std::string_view bytes);

// The name of the current user's own folder: the account's SID on Windows, the uid on Linux.
std::string currentUserFolderName();

}  // namespace orvane
