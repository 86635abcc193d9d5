// The parts of the file operations that std::filesystem does the same on every platform.
#include <filesystem>
#include <system_error>

#include "base/format.h"
#include "platform/files.h"
#include "platform/fs_path.h"

namespace orvane {

// Any failure, including a missing file or a path that names a folder, gives nullopt, so callers
// can't tell absence from an unreadable path.
std::optional<std::uint64_t> fileSize(const std::string& path) {
  std::error_code ec;
  auto size = std::filesystem::file_size(fsPath(path), ec);
  if (ec) return std::nullopt;
  return size;
}

bool fileExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(fsPath(path), ec);
}

Error removeFile(const std::string& path) {
  std::error_code ec;
  // remove returns false with no error when nothing was there, so removing a missing file
  // succeeds.
  if (!std::filesystem::remove(fsPath(path), ec) && ec) {
    return errorf("não foi possível remover %s: %s", path, ec.message());
  }
  return {};
}

Error createDirectories(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(fsPath(path), ec);
  if (ec) return errorf("não foi possível criar %s: %s", path, ec.message());
  return {};
}

}  // namespace orvane
