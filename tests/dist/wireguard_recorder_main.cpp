// Stands in for wireguard.exe in the installer tests: appends its arguments, one line per
// run, to %ProgramData%\OrvaneTest\wireguard-calls.txt, so a test can see what the
// uninstaller asked of WireGuard.
#include <windows.h>

#include <string>

int wmain(int argc, wchar_t** argv) {
  wchar_t data[MAX_PATH];
  DWORD length = GetEnvironmentVariableW(L"ProgramData", data, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return 1;
  std::wstring dir = std::wstring(data) + L"\\OrvaneTest";
  CreateDirectoryW(dir.c_str(), nullptr);
  HANDLE log = CreateFileW((dir + L"\\wireguard-calls.txt").c_str(), FILE_APPEND_DATA,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, 0, nullptr);
  if (log == INVALID_HANDLE_VALUE) return 1;
  std::wstring line;
  for (int i = 1; i < argc; ++i) line += (i > 1 ? L" " : L"") + std::wstring(argv[i]);
  std::string bytes(line.begin(), line.end());  // the tests pass ASCII arguments only
  bytes += "\n";
  DWORD written = 0;
  WriteFile(log, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(log);
  return 0;
}
