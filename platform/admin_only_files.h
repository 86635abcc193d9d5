#pragma once
// Files that only an administrator may have placed. The machine-wide settings sit in a folder
// of ProgramData, where any user may make that folder first and put a file in it: such a file
// counts only when neither it nor its folder is a link, and both are owned by SYSTEM or the
// Administrators (Linux: root) and writable by nobody else.
#include <string>

#include "base/error.h"

namespace orvane {

class AdminOnlyFiles {
 public:
  virtual ~AdminOnlyFiles() = default;
  // No error when the file at `path` and its folder may be trusted; otherwise why not.
  virtual Error checkPlacedByAdmins(const std::string& path) = 0;
};

AdminOnlyFiles& adminOnlyFiles();
void replaceAdminOnlyFiles(AdminOnlyFiles* replacement);  // tests; nullptr restores
AdminOnlyFiles& platformAdminOnlyFiles();

}  // namespace orvane
