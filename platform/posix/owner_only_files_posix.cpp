#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/owner_only_files.h"

namespace orvane {
namespace {
Error errnoError() { return Error::make(std::strerror(errno)); }
}  // namespace

Error createOwnerOnlyDirectory(const std::string& path) {
  std::error_code ec;
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  if (ec) return Error::make(ec.message());
  if (::mkdir(path.c_str(), 0700) == 0) return {};
  if (errno == EEXIST && std::filesystem::is_directory(path, ec)) return {};
  return errnoError();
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

}  // namespace orvane
