// The rule for files only an administrator may have placed, over the facts each platform
// reads (folder_security.h).
#include "platform/admin_only_files.h"

#include "base/format.h"
#include "platform/folder_security.h"
#include "platform/seam.h"

namespace orvane {
namespace {

// `what` names it in the reason: "a pasta" or "o arquivo".
Error checkFacts(const Result<std::optional<FolderFacts>>& facts, const std::string& what,
                 const std::string& path) {
  if (facts.err) return facts.err;
  if (!facts.value) return errorf("%s %s não existe", what, path);
  // A link could point elsewhere at any time, to what its maker controls.
  if (facts.value->isLink) return errorf("%s %s é um link", what, path);
  if (facts.value->nonAdminsCanWrite) {
    return errorf("outros usuários além dos administradores podem alterar %s %s", what, path);
  }
  return {};
}

std::string parentFolder(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/");
  if (slash == std::string::npos) return ".";
  return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

class PlatformAdminOnlyFiles final : public AdminOnlyFiles {
 public:
  Error checkPlacedByAdmins(const std::string& path) override {
    // The folder first: once nobody else may change it, nobody can swap the file after its check.
    const std::string folder = parentFolder(path);
    if (Error err = checkFacts(readFolderFacts(folder), "a pasta", folder)) return err;
    return checkFacts(readFileFacts(path), "o arquivo", path);
  }
};

SeamSlot<AdminOnlyFiles> slot(platformAdminOnlyFiles);

}  // namespace

AdminOnlyFiles& platformAdminOnlyFiles() {
  static PlatformAdminOnlyFiles files;
  return files;
}

AdminOnlyFiles& adminOnlyFiles() { return slot.get(); }
void replaceAdminOnlyFiles(AdminOnlyFiles* replacement) { slot.replace(replacement); }

}  // namespace orvane
