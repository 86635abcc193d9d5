// Hidden console tools through CreateProcessW, elevated programs through ShellExecuteExW.
#include <windows.h>
// windows.h first: the shell's headers need its types.
#include <knownfolders.h>
#include <shlobj.h>

#include <cstddef>
#include <cstdint>

#include "base/format.h"
#include "platform/process.h"
#include "platform/win/handle.h"
#include "platform/win/inherit_list.h"
#include "platform/win/native_library.h"
#include "platform/win/system_error.h"

namespace orvane {
namespace {

// A tool that prints more than this keeps running, but the rest of its output is dropped:
// the callers look for short fixed texts near the start.
constexpr size_t kOutputLimit = 4u << 20;

// The inheritable ends given to the child: the pipe's write end for both output streams
// and the null device as its input.
struct ChildStreams {
  UniqueHandle readEnd, writeEnd, input;
};

bool openChildStreams(ChildStreams& streams) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return false;
  streams.readEnd.reset(readEnd);
  streams.writeEnd.reset(writeEnd);
  // Do not let the child inherit the read end: it would hold the pipe open forever.
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  streams.input.reset(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  &inherit, OPEN_EXISTING, 0, nullptr));
  return streams.input.valid();
}

std::string readAll(HANDLE pipe) {
  std::string output;
  char chunk[65536];
  DWORD n = 0;
  // Ends with ERROR_BROKEN_PIPE once every copy of the write end is closed.
  while (ReadFile(pipe, chunk, sizeof chunk, &n, nullptr) && n > 0) {
    size_t room = kOutputLimit - std::min(kOutputLimit, output.size());
    output.append(chunk, std::min<size_t>(room, n));
  }
  return output;
}

// SHELLEXECUTEINFOW as Windows lays it out for 64-bit processes; only hProcess is read back.
struct shellExecuteInfo {
  std::uint32_t cbSize;
  std::uint32_t fMask;
  HWND hwnd;
  const wchar_t* lpVerb;
  const wchar_t* lpFile;
  const wchar_t* lpParameters;
  const wchar_t* lpDirectory;
  std::int32_t nShow;
  HINSTANCE hInstApp;
  std::uintptr_t lpIDList;
  const wchar_t* lpClass;
  HKEY hkeyClass;
  std::uint32_t dwHotKey;
  HANDLE hIconOrMonitor;
  HANDLE hProcess;
};
static_assert(sizeof(void*) == 8, "the record below is the 64-bit layout");
static_assert(sizeof(shellExecuteInfo) == 112);
static_assert(offsetof(shellExecuteInfo, nShow) == 48);
static_assert(offsetof(shellExecuteInfo, dwHotKey) == 88);
static_assert(offsetof(shellExecuteInfo, hProcess) == 104);

constexpr std::uint32_t kSeeMaskNoCloseProcess = 0x40;
using ShellExecuteExFn = BOOL WINAPI(shellExecuteInfo*);

class WinProcessRunner final : public ProcessRunner {
 public:
  ProcessOutput runHidden(const std::string& program,
                          const std::vector<std::string>& args) override {
    ChildStreams streams;
    if (!openChildStreams(streams)) return {{}, Error::make(systemErrorText(GetLastError()))};
    // Only these two reach the child, so no other run's pipe end is carried along.
    PROCESS_INFORMATION info{};
    if (!startHiddenChild(program, args, streams.input.get(), streams.writeEnd.get(), info)) {
      return {{}, Error::make(systemErrorText(GetLastError()))};
    }
    UniqueHandle process(info.hProcess);
    UniqueHandle thread(info.hThread);
    streams.writeEnd.reset();  // our copy, so the read ends when the child's copies close
    streams.input.reset();
    std::string output = readAll(streams.readEnd.get());
    WaitForSingleObject(process.get(), INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.get(), &code);
    if (code == 0) return {std::move(output), {}};
    return {std::move(output), errorf("exit status %d", static_cast<int64_t>(code))};
  }

  Error shellExecElevated(const std::string& exe, const std::string& parameterText,
                          bool wait) override {
    // Copies that live until the call has returned.
    const std::wstring verb = L"runas";
    const std::wstring file = wide(exe);
    const std::wstring parameters = wide(parameterText);

    shellExecuteInfo info{};
    info.cbSize = sizeof info;
    info.fMask = kSeeMaskNoCloseProcess;
    info.hwnd = nullptr;
    info.lpVerb = verb.c_str();
    info.lpFile = file.c_str();
    info.lpParameters = parameters.c_str();
    info.lpDirectory = nullptr;
    info.nShow = SW_HIDE;

    auto* shellExecuteEx = lookupFunction<ShellExecuteExFn>(L"shell32.dll", "ShellExecuteExW");
    if (shellExecuteEx == nullptr || !shellExecuteEx(&info)) return errShellExecute();
    UniqueHandle process(info.hProcess);  // closed on every path below
    if (wait && process.valid()) WaitForSingleObject(process.get(), INFINITE);
    return {};
  }

  std::string systemDirectory() override {
    std::wstring buffer(MAX_PATH, L'\0');
    UINT n = GetSystemDirectoryW(buffer.data(), static_cast<UINT>(buffer.size()));
    if (n > buffer.size()) {
      buffer.resize(n);
      n = GetSystemDirectoryW(buffer.data(), static_cast<UINT>(buffer.size()));
    }
    // Do not fall back to SystemRoot: the user's environment may point it anywhere.
    if (n == 0 || n >= buffer.size()) return "C:\\Windows\\system32";
    buffer.resize(n);
    return narrow(buffer);
  }
};

}  // namespace

ProcessRunner& platformProcessRunner() {
  static WinProcessRunner runner;
  return runner;
}

Result<std::string> platformProgramFilesDirectory() {
  // Do not read %ProgramFiles%: the user's environment may point it anywhere. The known
  // folder comes from the machine's own settings, which only administrators can change.
  wchar_t* path = nullptr;
  const HRESULT result =
      SHGetKnownFolderPath(FOLDERID_ProgramFiles, KF_FLAG_DONT_VERIFY, nullptr, &path);
  std::wstring folder = SUCCEEDED(result) && path != nullptr ? std::wstring(path) : std::wstring();
  CoTaskMemFree(path);
  if (folder.empty())
    return {{}, errorf("pasta de programas desconhecida (erro %d)", static_cast<long>(result))};
  return {narrow(folder)};
}

std::optional<std::string> executablePath() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::nullopt;
    if (n < buffer.size()) {
      buffer.resize(n);
      return narrow(buffer);
    }
    if (buffer.size() >= 32768) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace orvane
