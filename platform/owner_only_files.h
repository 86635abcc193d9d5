#pragma once
// Files that hold a secret (the tunnel's private key): only the current user, SYSTEM and
// the Administrators group may open them; nothing is inherited from the parent folder.
#include <string>
#include <string_view>

#include "base/error.h"

namespace orvane {

// Creates `path` and any missing parents; the last folder gets the owner-only access list
// when it is created here. An existing folder is left as it is.
Error createOwnerOnlyDirectory(const std::string& path);
// Replaces the whole content of `path` with `bytes` (no line-ending conversion). The file
// carries the owner-only access list from the moment it exists.
Error writeOwnerOnlyFile(const std::string& path, std::string_view bytes);

}  // namespace orvane
