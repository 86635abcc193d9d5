// Stands in for the desktop's programs (clip.exe, notepad.exe, rundll32.exe) in the Windows
// tests; Wine has no clip.exe at all. It records how it was started into files beside
// itself, named after its own file:
//   <exe>.args   "hidden" or "shown", then each argument as a JSON string, one a line
//   <exe>.input  everything it read from its standard input
// and then sets the event named by ORVANE_RECORDER_DONE, when that is set. With
// ORVANE_RECORDER_HOLD set, it keeps running until that event is set (two minutes at most).
#include <windows.h>
// windows.h first: shellapi.h needs its types.
#include <shellapi.h>

#include <string>

#include "base/json.h"
#include "base/text.h"

namespace {

std::string utf8(const std::wstring& text) {
  return orvane::utf16ToUtf8(std::u16string(text.begin(), text.end()));
}

std::string readInput() {
  std::string input;
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  if (in == nullptr || in == INVALID_HANDLE_VALUE) return input;
  char chunk[65536];
  DWORD n = 0;
  while (ReadFile(in, chunk, sizeof chunk, &n, nullptr) && n > 0) input.append(chunk, n);
  return input;
}

void writeFile(const std::wstring& path, const std::string& bytes) {
  HANDLE out = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (out == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(out);
}

}  // namespace

int wmain() {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  GetStartupInfoW(&startup);
  const bool hidden =
      (startup.dwFlags & STARTF_USESHOWWINDOW) != 0 && startup.wShowWindow == SW_HIDE;
  std::string args = hidden ? "hidden\n" : "shown\n";
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  for (int i = 1; i < argc; ++i) args += orvane::jsonQuote(utf8(argv[i])) + "\n";
  LocalFree(argv);

  const std::string input = readInput();
  writeFile(std::wstring(self) + L".input", input);
  writeFile(std::wstring(self) + L".args", args);

  wchar_t event[256] = {};
  if (GetEnvironmentVariableW(L"ORVANE_RECORDER_DONE", event, 256) > 0) {
    if (HANDLE done = OpenEventW(EVENT_MODIFY_STATE, FALSE, event)) {
      SetEvent(done);
      CloseHandle(done);
    }
  }
  if (GetEnvironmentVariableW(L"ORVANE_RECORDER_HOLD", event, 256) > 0) {
    if (HANDLE release = OpenEventW(SYNCHRONIZE, FALSE, event)) {
      WaitForSingleObject(release, 120000);
      CloseHandle(release);
    }
  }
  return 0;
}
