#pragma once
// Where the program keeps its files. Computed once at start from the environment and
// read-only afterwards, so readers need no lock.
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

struct AppPaths {
  std::string userDir;      // %LOCALAPPDATA%\OrvaneConnect, created at start
  std::string userCfg;      // userDir\config.json: read first, the only settings file written
  std::string logPath;      // userDir\orvane-connect.log
  std::string systemCfg;    // %ProgramData%\OrvaneConnect\config.json: read second, never written
  std::string crashReport;  // userDir\crash.log
  std::string installDir = ".";  // the running executable's directory
};

// Joins the non-empty parts with `separator` and cleans the result: no doubled
// separators, no "." parts, ".." resolved where possible.
std::string joinPath(std::initializer_list<std::string_view> parts, char separator);
std::string joinPath(std::initializer_list<std::string_view> parts);  // this platform's separator

// The data paths for the given LOCALAPPDATA and ProgramData values (relative when unset).
AppPaths derivePaths(const std::optional<std::string>& localAppData,
                     const std::optional<std::string>& programData, char separator);

// SystemRoot\System32\<tool>: the Windows programs we start are named by full path.
std::string systemToolPath(const std::string& tool);
// The last element of a path, with either separator ("sc.exe" of "C:\...\sc.exe").
std::string lastPathElement(const std::string& path);

const AppPaths& appPaths();
void setAppPaths(AppPaths paths);  // the entry, before anything else runs; and tests

}  // namespace orvane
