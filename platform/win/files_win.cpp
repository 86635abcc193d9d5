#include <windows.h>

#include "base/format.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/win/handle.h"
#include "platform/win/system_error.h"
#include "platform/win/write_all.h"

namespace orvane {

const char kPathSeparator = '\\';

namespace {
// "<what> <path>: <the system's own words for the error>", as the POSIX build words it.
Error lastError(const char* what, const std::string& path) {
  return errorf("%s %s: %s", what, path, systemErrorText(GetLastError()));
}
}  // namespace

std::optional<FileStamp> fileStamp(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA info{};
  if (!GetFileAttributesExW(wide(path).c_str(), GetFileExInfoStandard, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return std::nullopt;
  }
  auto join = [](DWORD high, DWORD low) { return (std::uint64_t(high) << 32) | low; };
  return FileStamp{join(info.nFileSizeHigh, info.nFileSizeLow),
                   static_cast<std::int64_t>(join(info.ftLastWriteTime.dwHighDateTime,
                                                  info.ftLastWriteTime.dwLowDateTime))};
}

Result<std::string> readFile(const std::string& path) {
  // Share delete too: a save renames its new file over this one while we may be reading.
  UniqueHandle file(CreateFileW(wide(path).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return {{}, lastError("não foi possível abrir", path)};
  std::string bytes;
  char chunk[65536];
  for (;;) {
    DWORD n = 0;
    // A read that fails half-way fails the whole: the part read is not the file.
    if (!ReadFile(file.get(), chunk, sizeof chunk, &n, nullptr)) {
      return {{}, lastError("erro ao ler", path)};
    }
    if (n == 0) return {std::move(bytes), {}};
    bytes.append(chunk, n);
  }
}

Error replaceFileContent(const std::string& path, std::string_view bytes) {
  const std::wstring target = wide(path);
  const std::wstring temp = target + L".tmp-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                            std::to_wstring(GetCurrentThreadId());
  {
    UniqueHandle file(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return lastError("não foi possível criar", path);
    if (!writeAll(file.get(), bytes) || !FlushFileBuffers(file.get())) {
      Error err = lastError("não foi possível gravar", path);
      file.reset();
      DeleteFileW(temp.c_str());
      return err;
    }
  }
  // The rename replaces the file in one step, so readers never see half a record. Another
  // program (an editor, a virus scanner) may hold the file for a moment: try again briefly.
  bool moved = false;
  for (int attempt = 0; attempt < 20 && !moved; ++attempt) {
    moved = MoveFileExW(temp.c_str(), target.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    DWORD error = moved ? ERROR_SUCCESS : GetLastError();
    if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) break;
    sleepFor(std::chrono::milliseconds(10));
  }
  if (!moved) {
    Error err = lastError("não foi possível substituir", path);
    DeleteFileW(temp.c_str());
    return err;
  }
  return {};
}

Error appendToFile(const std::string& path, std::string_view bytes) {
  UniqueHandle file(CreateFileW(wide(path).c_str(), FILE_APPEND_DATA,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return lastError("não foi possível abrir", path);
  // One write call: concurrent appenders never interleave within a line.
  DWORD written = 0;
  if (!WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
      written != bytes.size()) {
    return lastError("não foi possível gravar", path);
  }
  return {};
}

std::optional<std::string> executableDirectory() {
  std::optional<std::string> path = executablePath();
  size_t slash = path ? path->find_last_of("\\/") : std::string::npos;
  if (slash == std::string::npos) return std::nullopt;
  return path->substr(0, slash);
}

Result<std::string> temporaryDirectory() {
  // The answer's length sizes the buffer: TMP may be longer than MAX_PATH, and may change
  // between the calls.
  std::wstring dir;
  DWORD n = GetTempPathW(0, nullptr);
  while (n > dir.size()) {
    dir.assign(n, L'\0');
    n = GetTempPathW(static_cast<DWORD>(dir.size()), dir.data());
  }
  if (n == 0) {
    return {{}, errorf("pasta temporária indisponível: %s", systemErrorText(GetLastError()))};
  }
  dir.resize(n);
  if (dir.size() > 3 && (dir.back() == L'\\' || dir.back() == L'/')) dir.pop_back();
  return {narrow(dir), {}};
}

std::optional<std::string> shortPathName(const std::string& path) {
  const std::wstring target = wide(path);
  DWORD size = GetShortPathNameW(target.c_str(), nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring buffer(size, L'\0');
  DWORD n = GetShortPathNameW(target.c_str(), buffer.data(), size);
  if (n == 0 || n >= size) return std::nullopt;
  buffer.resize(n);
  return narrow(buffer);
}

std::optional<std::string> environmentVariable(const std::string& name) {
  const std::wstring wname = wide(name);
  SetLastError(ERROR_SUCCESS);
  DWORD size = GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
  if (size == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::wstring value(size, L'\0');
  DWORD n = GetEnvironmentVariableW(wname.c_str(), value.data(), size);
  value.resize(n);
  return narrow(value);
}

}  // namespace orvane
