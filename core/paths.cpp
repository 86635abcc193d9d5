#include "core/paths.h"

#include <vector>

#include "platform/files.h"

namespace orvane {
namespace {

bool isSeparator(char c, char separator) { return c == separator || c == '/'; }

std::string cleanPath(std::string_view path, char separator) {
  // One leading separator is the root; two on Windows start a UNC name (\\server\share).
  const size_t maxLeading = separator == '\\' ? 2 : 1;
  size_t leading = 0;
  while (leading < path.size() && leading < maxLeading && isSeparator(path[leading], separator)) {
    ++leading;
  }
  std::vector<std::string_view> parts;
  size_t start = leading;
  for (size_t i = leading; i <= path.size(); ++i) {
    if (i < path.size() && !isSeparator(path[i], separator)) continue;
    std::string_view part = path.substr(start, i - start);
    start = i + 1;
    if (part.empty() || part == ".") continue;
    if (part == ".." && !parts.empty() && parts.back() != "..") {
      parts.pop_back();
    } else if (part == ".." && leading > 0) {
      continue;  // nothing above the root
    } else {
      parts.push_back(part);
    }
  }
  std::string out(leading, separator);
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out.empty() ? "." : out;
}

AppPaths& current() {
  static AppPaths paths;
  return paths;
}

}  // namespace

std::string joinPath(std::initializer_list<std::string_view> parts, char separator) {
  std::string joined;
  for (std::string_view part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += separator;
    joined += part;
  }
  return joined.empty() ? std::string() : cleanPath(joined, separator);
}

std::string joinPath(std::initializer_list<std::string_view> parts) {
  return joinPath(parts, kPathSeparator);
}

AppPaths derivePaths(const std::optional<std::string>& localAppData,
                     const std::optional<std::string>& programData, char separator) {
  AppPaths paths;
  paths.userDir = joinPath({localAppData.value_or(""), "OrvaneConnect"}, separator);
  paths.userCfg = joinPath({paths.userDir, "config.json"}, separator);
  paths.logPath = joinPath({paths.userDir, "orvane-connect.log"}, separator);
  paths.crashReport = joinPath({paths.userDir, "crash.log"}, separator);
  paths.systemCfg = joinPath({programData.value_or(""), "OrvaneConnect", "config.json"}, separator);
  return paths;
}

std::string systemToolPath(const std::string& tool) {
  // Without SystemRoot the tool would be looked up relative to the current folder; do not
  // allow that, use the usual Windows folder instead.
  std::string root = environmentVariable("SystemRoot").value_or("");
  if (root.empty()) root = "C:\\Windows";
  return joinPath({root, "System32", tool});
}

std::string lastPathElement(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

const AppPaths& appPaths() { return current(); }
void setAppPaths(AppPaths paths) { current() = std::move(paths); }

}  // namespace orvane
