// The parts of the file operations that std::filesystem does the same on every platform.
#include <filesystem>
#include <fstream>
#include <system_error>

#include "base/format.h"
#include "platform/files.h"
#include "platform/fs_path.h"

namespace orvane {

Result<std::string> readFile(const std::string& path) {
  std::ifstream in(fsPath(path), std::ios::binary);
  if (!in) return {{}, errorf("não foi possível abrir %s", path)};
  std::string bytes;
  char chunk[65536];
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) bytes.append(chunk, in.gcount());
  if (in.bad()) return {{}, errorf("erro ao ler %s", path)};
  return {std::move(bytes), {}};
}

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
