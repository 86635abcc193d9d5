#pragma once
// What each platform reports about a folder's (or a file's) owner and rights, and the steps it
// takes on them; the rules that judge them are portable (owner_only_files.cpp,
// admin_only_files.cpp). Only for those and their platform variants.
#include <optional>
#include <string>

#include "base/error.h"

namespace orvane {

enum class FolderKind { kShared, kOwnerOnly };

struct FolderFacts {
  enum class Owner { kSelf, kAdmin, kOtherUser };  // admin: SYSTEM, Administrators, root

  bool isLink = false;  // a symbolic link, junction or other reparse point
  Owner owner = Owner::kSelf;
  bool ownerRestricted = false;    // an "Owner Rights" entry leaves the owner only what it grants
  bool selfCanChange = false;      // we may remove or replace entries or change its rights
  bool othersCanChange = false;    // so may someone but us and the admins
  bool othersCanOpen = false;      // someone but us and the admins has any access at all
  bool nonAdminsCanWrite = false;  // someone but the admins, us included, may write or add to
                                   // it, or take it over (a non-admin owner always may)

  bool operator==(const FolderFacts&) const = default;
};

// nullopt when nothing exists at `path`; an error when it cannot be read or is no folder.
Result<std::optional<FolderFacts>> readFolderFacts(const std::string& path);
// The same of a file: an error when it is a folder.
Result<std::optional<FolderFacts>> readFileFacts(const std::string& path);
// Makes the missing folder with the rights of its kind.
Error createFolderOfKind(const std::string& path, FolderKind kind);
// Gives an existing folder we own the rights of its kind.
Error setFolderRights(const std::string& path, FolderKind kind);

}  // namespace orvane
