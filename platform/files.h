#pragma once
// File operations on UTF-8 paths, implemented per platform.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace orvane {

// The separator used to join paths on this platform: "\" on Windows, "/" elsewhere.
extern const char kPathSeparator;

Result<std::string> readFile(const std::string& path);
// Replaces the whole content of `path` so that a reader sees either the old or the new
// content, never a mixture (a temporary file beside it is renamed over it).
Error replaceFileContent(const std::string& path, std::string_view bytes);
// Appends `bytes` with a single write, creating the file if needed.
Error appendToFile(const std::string& path, std::string_view bytes);
std::optional<std::uint64_t> fileSize(const std::string& path);
// What tells that a file changed without opening it: its size and last-write time, from one
// metadata query of the system. nullopt when the file cannot be found.
struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t lastWrite = 0;  // in the system's own units (nanoseconds; 100 ns on Windows)
  bool operator==(const FileStamp&) const = default;
};
std::optional<FileStamp> fileStamp(const std::string& path);
bool fileExists(const std::string& path);
Error removeFile(const std::string& path);
Error createDirectories(const std::string& path);
// The directory that holds the running executable, if it can be found.
std::optional<std::string> executableDirectory();
// The temporary directory as the system reports it (on Windows from TMP, TEMP, ...). An
// error when the system gives none: never an empty path, which would mean the current folder.
Result<std::string> temporaryDirectory();
// The short (8.3) form of an existing path, as Windows keeps it; nullopt where there is none
// (a volume without short names, a missing file, or a system without them).
std::optional<std::string> shortPathName(const std::string& path);
// The value of an environment variable as it stands now; nullopt when unset.
std::optional<std::string> environmentVariable(const std::string& name);

}  // namespace orvane
