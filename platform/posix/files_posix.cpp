/*
 * POSIX file helpers: file stamps from stat, whole-file reads, replacement through a temporary
 * file that is synced and renamed over the target, appends in one write call, and lookups of the
 * executable's folder, the temporary folder and environment variables. Failures come back as Error
 * values carrying the strerror text.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "base/format.h"
#include "platform/files.h"
#include "platform/process.h"

namespace orvane {

const char kPathSeparator = '/';

namespace {
Error errnoError(const char* what, const std::string& path) {
  return errorf("%s %s: %s", what, path, std::strerror(errno));
}

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}
}  // namespace

std::optional<FileStamp> fileStamp(const std::string& path) {
  struct stat info {};
  // Anything that is not a regular file, such as a folder or device, gets no stamp, just as a
  // missing path does.
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  // Modification time in nanoseconds: tv_sec 2 and tv_nsec 5 give 2000000005.
  return FileStamp{
      static_cast<std::uint64_t>(info.st_size),
      static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

Result<std::string> readFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {{}, errnoError("não foi possível abrir", path)};
  std::string bytes;
  char chunk[65536];
  ssize_t n;
  // A read interrupted by a signal is retried; the loop stops at end of file (0) or at any other
  // error (negative).
  while ((n = ::read(fd, chunk, sizeof chunk)) > 0 || (n < 0 && errno == EINTR)) {
    if (n > 0) bytes.append(chunk, static_cast<size_t>(n));
  }
  // The error text is taken before close, which could change errno.
  Error err = n < 0 ? errnoError("erro ao ler", path) : Error();
  ::close(fd);
  if (err) return {{}, err};
  return {std::move(bytes), {}};
}

Error replaceFileContent(const std::string& path, std::string_view bytes) {
  std::string temp = path + ".tmp-XXXXXX";
  // The temporary file sits beside the target, so rename stays on one file system and readers see
  // either the old or the new content, never a partial write.
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return errnoError("não foi possível criar", temp);
  ::fchmod(fd, 0644);
  bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
  // close runs even after a failed write, so the descriptor is never leaked.
  written = ::close(fd) == 0 && written;
  if (!written || ::rename(temp.c_str(), path.c_str()) != 0) {
    Error err = errnoError("não foi possível gravar", path);
    ::unlink(temp.c_str());
    return err;
  }
  return {};
}

Error appendToFile(const std::string& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return errnoError("não foi possível abrir", path);
  // One write call: concurrent appenders never interleave within a line.
  ssize_t n = ::write(fd, bytes.data(), bytes.size());
  // A short write counts as a failure.
  bool complete = n == static_cast<ssize_t>(bytes.size());
  ::close(fd);
  if (!complete) return errnoError("não foi possível gravar", path);
  return {};
}

std::optional<std::string> executableDirectory() {
  std::optional<std::string> path = executablePath();
  if (!path) return std::nullopt;
  // Cuts at the last slash: "/opt/app/bin/tool" gives "/opt/app/bin".
  return path->substr(0, path->find_last_of('/'));
}

Result<std::string> temporaryDirectory() {
  const char* dir = std::getenv("TMPDIR");
  // An empty TMPDIR is treated as unset.
  return {dir != nullptr && *dir != '\0' ? dir : "/tmp", {}};
}

std::optional<std::string> shortPathName(const std::string&) {
  return std::nullopt;  // Linux file systems keep no short names
}

std::optional<std::string> environmentVariable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace orvane
