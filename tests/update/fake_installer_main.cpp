// Stands in for a downloaded installer in the update tests: a real program of installer
// size (a few MiB), which the tests sign, leave unsigned or alter. When run, it appends its
// arguments to %ProgramData%\OrvaneTest\installer-runs.txt.
#include <windows.h>

#include <string>

namespace {
// Bulk, so the file is as large as a real installer (the update refuses anything smaller
// than 3 MiB as an incomplete download).
const unsigned char kBulk[3'500'000] = {1};
}  // namespace

int wmain(int argc, wchar_t** argv) {
  wchar_t data[MAX_PATH];
  DWORD length = GetEnvironmentVariableW(L"ProgramData", data, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return 1;
  std::wstring dir = std::wstring(data) + L"\\OrvaneTest";
  CreateDirectoryW(dir.c_str(), nullptr);
  HANDLE log = CreateFileW((dir + L"\\installer-runs.txt").c_str(), FILE_APPEND_DATA,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, 0, nullptr);
  if (log == INVALID_HANDLE_VALUE) return 1;
  std::wstring line;
  for (int i = 1; i < argc; ++i) line += (i > 1 ? L" " : L"") + std::wstring(argv[i]);
  std::string bytes(line.begin(), line.end());  // the tests pass ASCII arguments only
  bytes += "\n";
  DWORD written = 0;
  WriteFile(log, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(log);
  return kBulk[static_cast<unsigned>(argc) % sizeof kBulk] == 7 ? 3 : 0;
}
