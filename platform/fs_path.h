#pragma once
#include <filesystem>
#include <string>

namespace orvane {
// A UTF-8 path as std::filesystem needs it (wide on Windows).
inline std::filesystem::path fsPath(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}
inline std::string utf8Path(const std::filesystem::path& path) {
  std::u8string s = path.u8string();
  return std::string(s.begin(), s.end());
}
}  // namespace orvane
