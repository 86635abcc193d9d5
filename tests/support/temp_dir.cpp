#include "tests/support/temp_dir.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "core/paths.h"
#include "platform/fs_path.h"

namespace orvane {

TempDir::TempDir() {
  static std::atomic<int> counter{0};
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() /
      ("orvane-test-" + std::to_string(stamp) + "-" + std::to_string(counter++));
  std::filesystem::create_directories(dir);
  path_ = utf8Path(dir);
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(fsPath(path_), ec);
}

std::string TempDir::file(const std::string& name) const { return joinPath({path_, name}); }

void TempDir::write(const std::string& name, const std::string& bytes) const {
  std::ofstream out(fsPath(file(name)), std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + file(name));
}

std::string TempDir::read(const std::string& name) const {
  std::ifstream in(fsPath(file(name)), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file(name));
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace orvane
