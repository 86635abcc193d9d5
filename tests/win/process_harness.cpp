#include "tests/win/process_harness.h"

#include <algorithm>
#include <stdexcept>

#include "platform/files.h"

namespace orvane {
namespace {

std::map<std::wstring, std::wstring> currentEnvironment() {
  std::map<std::wstring, std::wstring> env;
  wchar_t* block = GetEnvironmentStringsW();
  for (const wchar_t* entry = block; *entry != L'\0'; entry += wcslen(entry) + 1) {
    std::wstring line(entry);
    size_t eq = line.find(L'=', 1);  // "=C:=C:\dir" entries start with '='
    if (eq != std::wstring::npos) env[line.substr(0, eq)] = line.substr(eq + 1);
  }
  FreeEnvironmentStringsW(block);
  return env;
}

}  // namespace

std::string programDirectory() { return executableDirectory().value_or("."); }

StartedProgram startProgram(const std::string& name, const std::vector<std::string>& args,
                            const std::map<std::string, std::string>& overrides,
                            const std::string& workingDirectory) {
  auto env = currentEnvironment();
  for (const auto& [key, value] : overrides) {
    // Windows compares variable names without case.
    for (auto it = env.begin(); it != env.end();) {
      it = _wcsicmp(it->first.c_str(), wide(key).c_str()) == 0 ? env.erase(it) : std::next(it);
    }
    if (!value.empty()) env[wide(key)] = wide(value);
  }
  std::wstring block;
  for (const auto& [key, value] : env) block += key + L"=" + value + L'\0';
  block += L'\0';

  const std::wstring exe = wide(programDirectory() + "\\" + name);
  std::wstring commandLine = L"\"" + exe + L"\"";
  for (const std::string& arg : args) commandLine += L" \"" + wide(arg) + L"\"";

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                      CREATE_UNICODE_ENVIRONMENT, block.data(),
                      workingDirectory.empty() ? nullptr : wide(workingDirectory).c_str(), &startup,
                      &info)) {
    throw std::runtime_error("cannot start " + name + ": error " + std::to_string(GetLastError()));
  }
  CloseHandle(info.hThread);
  return {UniqueHandle(info.hProcess), info.dwProcessId};
}

std::optional<DWORD> waitForExit(const StartedProgram& program, DWORD milliseconds) {
  if (WaitForSingleObject(program.process.get(), milliseconds) != WAIT_OBJECT_0)
    return std::nullopt;
  DWORD code = 0;
  GetExitCodeProcess(program.process.get(), &code);
  return code;
}

HWND findTrayWindow(DWORD processId) {
  HWND window = nullptr;
  while ((window = FindWindowExW(nullptr, window, L"OrvaneConnectTray", nullptr)) != nullptr) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == processId) return window;
  }
  return nullptr;
}

std::optional<DWORD> waitForExitHandlingMessages(const StartedProgram& program,
                                                 DWORD milliseconds) {
  const ULONGLONG deadline = GetTickCount64() + milliseconds;
  HANDLE process = program.process.get();
  for (;;) {
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) return std::nullopt;
    const DWORD woke = MsgWaitForMultipleObjects(1, &process, FALSE,
                                                 static_cast<DWORD>(deadline - now), QS_ALLINPUT);
    if (woke == WAIT_OBJECT_0) return waitForExit(program, 0);
    if (woke != WAIT_OBJECT_0 + 1) return std::nullopt;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
}

}  // namespace orvane
