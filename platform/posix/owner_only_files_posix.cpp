// The Linux variant: the shared folder is mode 1733 (anyone may add an entry, only its owner
// may remove it, nobody may list it), a user's own folder 0700, files 0600. Linux has no
// "Owner Rights": a shared folder owned by another user who is not root is never trusted.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "base/format.h"
#include "platform/folder_security.h"
#include "platform/owner_only_files.h"

namespace orvane {
namespace {

constexpr mode_t kSharedMode = S_ISVTX | 0733;
constexpr mode_t kOwnerOnlyMode = 0700;

Error errnoError() { return Error::make(std::strerror(errno)); }

mode_t modeOf(FolderKind kind) {
  return kind == FolderKind::kShared ? kSharedMode : kOwnerOnlyMode;
}

}  // namespace

namespace {

Result<std::optional<FolderFacts>> readPathFacts(const std::string& path, bool folder) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return {std::nullopt};
    return {{}, errnoError()};
  }
  FolderFacts f;
  f.isLink = S_ISLNK(info.st_mode);
  if (!f.isLink && folder && !S_ISDIR(info.st_mode)) {
    return {{}, errorf("%s não é uma pasta", path)};
  }
  if (!f.isLink && !folder && S_ISDIR(info.st_mode)) return {{}, errorf("%s é uma pasta", path)};
  f.owner = info.st_uid == ::geteuid() ? FolderFacts::Owner::kSelf
            : info.st_uid == 0         ? FolderFacts::Owner::kAdmin
                                       : FolderFacts::Owner::kOtherUser;
  // Whoever may write to a folder without the sticky bit may remove what others put in it;
  // the group counts as others (we cannot tell who is in it).
  const bool writableByOthers = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  f.othersCanChange = writableByOthers && (info.st_mode & S_ISVTX) == 0;
  f.othersCanOpen = (info.st_mode & 077) != 0;
  f.selfCanChange = f.owner == FolderFacts::Owner::kSelf;  // an owner may always chmod
  // Root is the admin; as root, we are it too ("self" and "admin" are then one account).
  f.nonAdminsCanWrite = info.st_uid != 0 || writableByOthers;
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
  std::error_code ec;
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  if (ec) return Error::make(ec.message());
  if (::mkdir(path.c_str(), 0700) != 0) {
    // Another user's folder of that name is judged by the caller; never chmod it here.
    return errno == EEXIST ? Error() : errnoError();
  }
  return setFolderRights(path, kind);  // the mode of mkdir is cut by the umask
}

Error setFolderRights(const std::string& path, FolderKind kind) {
  // Do not follow a link: the caller refuses links before repairing.
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errnoError();
  const bool changed = ::fchmod(fd, modeOf(kind)) == 0;
  Error err = changed ? Error() : errnoError();
  ::close(fd);
  return err;
}

Error writeOwnerOnlyFile(const std::string& path, std::string_view bytes) {
  std::string temp = path + ".tmp-XXXXXX";
  int fd = ::mkstemp(temp.data());  // mode 0600: do not widen it, the file holds a key
  if (fd < 0) return errnoError();
  bool written = true;
  for (std::string_view rest = bytes; written && !rest.empty();) {
    ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    written = n > 0;
    if (written) rest.remove_prefix(static_cast<size_t>(n));
  }
  written = written && ::fsync(fd) == 0;
  written = ::close(fd) == 0 && written;
  if (!written || ::rename(temp.c_str(), path.c_str()) != 0) {
    Error err = errnoError();
    ::unlink(temp.c_str());
    return err;
  }
  return {};
}

std::string currentUserFolderName() { return std::to_string(::geteuid()); }

}  // namespace orvane
