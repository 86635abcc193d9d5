#pragma once
// A folder's owner and access list, as the trust rules of owner_only_files.cpp see them.
// Only for owner_only_files_win.cpp and its tests.
#include <windows.h>

#include <string>

#include "platform/folder_security.h"

namespace orvane {

// `self` is the current user's SID as text. "Owner Rights" entries count as the owner's;
// entries that apply only to what is created inside count for opening, not for changing
// this folder; an entry of a kind we do not know counts as the worst.
FolderFacts folderFactsFromSecurity(PSID owner, PACL dacl, const std::wstring& self);

}  // namespace orvane
