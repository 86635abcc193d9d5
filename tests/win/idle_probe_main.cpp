// Benchmark probe (scripts/bench.sh): what the real program costs while it sits idle in the
// tray. It starts the program, lets it settle, and reports its private bytes and handle
// count before the first window, again after a window was shown and closed (the about box,
// from the tray menu), and its processor time over an idle window in which only the status
// loop runs. One "key=value ..." line per figure on standard output; "window begins" and
// "window ends" lines let the caller take its own readings at the same moments (Wine
// reports no processor time for another process: the caller reads the Linux process's).
//
// Usage: orvane_idle_probe.exe <program> <idle seconds>
#include <windows.h>
// windows.h first: psapi.h needs its types.
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/win/handle.h"
#include "tests/win/dialog_driver.h"
#include "tests/win/tray_driver.h"

namespace orvane {
namespace {

constexpr int kAboutFromBottom = 3;  // "Sobre o Orvane Connect", above "Sair da conta"
// Past the first update check (15 s after the start) and a few status passes.
constexpr DWORD kSettleMs = 25000;

// One entry of the system's handle table (SystemExtendedHandleInformation, class 64), as
// documented for NtQuerySystemInformation.
struct HandleEntry {
  void* object;
  ULONG_PTR processId;
  ULONG_PTR handle;
  ULONG grantedAccess;
  USHORT creatorBackTraceIndex;
  USHORT objectTypeIndex;
  ULONG attributes;
  ULONG reserved;
};
struct HandleTable {
  ULONG_PTR count;
  ULONG_PTR reserved;
  HandleEntry entries[1];
};
constexpr ULONG kSystemExtendedHandleInformation = 64;
using QuerySystemInformation = LONG(WINAPI*)(ULONG, void*, ULONG, ULONG*);

// The process's handles as the system's handle table lists them: Wine answers
// GetProcessHandleCount for another process with 0, but keeps this table.
DWORD handlesInSystemTable(DWORD processId) {
  auto query = reinterpret_cast<QuerySystemInformation>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
  if (query == nullptr) return 0;
  std::vector<char> buffer(1 << 20);
  ULONG needed = 0;
  LONG status = 0;
  while ((status = query(kSystemExtendedHandleInformation, buffer.data(),
                         static_cast<ULONG>(buffer.size()), &needed)) == LONG(0xC0000004)) {
    buffer.resize(buffer.size() * 2);  // STATUS_INFO_LENGTH_MISMATCH
  }
  if (status != 0) return 0;
  const auto* table = reinterpret_cast<const HandleTable*>(buffer.data());
  DWORD count = 0;
  for (ULONG_PTR i = 0; i < table->count; ++i) {
    if (table->entries[i].processId == processId) ++count;
  }
  return count;
}

// Private bytes: the commit charge, PagefileUsage, which on Windows equals PrivateUsage;
// Wine fills only the former for another process (from the Linux process's anonymous
// memory and swap).
void report(const char* moment, HANDLE process, DWORD processId) {
  PROCESS_MEMORY_COUNTERS_EX memory{};
  memory.cb = sizeof memory;
  GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory), sizeof memory);
  DWORD handles = 0;
  if (!GetProcessHandleCount(process, &handles) || handles == 0) {
    handles = handlesInSystemTable(processId);
  }
  std::printf("%s private_bytes=%llu working_set=%llu handles=%lu\n", moment,
              static_cast<unsigned long long>(std::max(memory.PrivateUsage, memory.PagefileUsage)),
              static_cast<unsigned long long>(memory.WorkingSetSize),
              static_cast<unsigned long>(handles));
  std::fflush(stdout);
}

// Kernel and user time of the process so far, in milliseconds.
double cpuMilliseconds(HANDLE process) {
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return -1;
  auto ms = [](FILETIME t) {
    return ((static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 10000.0;
  };
  return ms(kernel) + ms(user);
}

// The about box through the tray menu, as a person opens and closes it.
bool showAndCloseAboutBox(DWORD processId) {
  HWND menu = openTrayMenu();
  if (menu == nullptr || !chooseMenuLine(menu, 0, kAboutFromBottom)) return false;
  std::optional<DialogDriver> about = waitForDialog("Sobre o Orvane Connect", 20000, processId);
  if (!about) return false;
  about->pressKey(VK_RETURN);
  return about->waitUntilClosed();
}

int probe(const std::wstring& program, DWORD idleSeconds) {
  std::wstring commandLine = L"\"" + program + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &started)) {
    std::fprintf(stderr, "the program did not start (error %lu)\n", GetLastError());
    return 1;
  }
  CloseHandle(started.hThread);
  UniqueHandle process(started.hProcess);
  if (!waitUntil([] { return trayIconWindow() != nullptr; }, 30000)) {
    std::fprintf(stderr, "no tray icon appeared\n");
    TerminateProcess(process.get(), 1);
    return 1;
  }
  Sleep(kSettleMs);
  report("before-page", process.get(), started.dwProcessId);

  const bool shown = showAndCloseAboutBox(started.dwProcessId);
  if (!shown) std::fprintf(stderr, "the about box could not be shown and closed\n");
  // A person's pointer leaves the tray afterwards; left on the icon, it keeps Wine's tray
  // (explorer.exe) following it, which is no cost of the program's.
  SetCursorPos(GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2);
  Sleep(5000);  // the window's own work is over
  report(shown ? "after-page" : "after-page-missing", process.get(), started.dwProcessId);

  std::printf("window begins\n");
  std::fflush(stdout);
  const double cpuBefore = cpuMilliseconds(process.get());
  const ULONGLONG wallBefore = GetTickCount64();
  Sleep(idleSeconds * 1000);
  const double cpu = cpuMilliseconds(process.get()) - cpuBefore;
  const ULONGLONG wall = GetTickCount64() - wallBefore;
  std::printf("window ends cpu_ms=%.0f wall_ms=%llu\n", cpu, wall);
  std::fflush(stdout);
  Sleep(10000);  // the caller reads the session's processes while they still run
  TerminateProcess(process.get(), 0);
  return shown ? 0 : 1;
}

}  // namespace
}  // namespace orvane

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: orvane_idle_probe.exe <program> <idle seconds>\n");
    return 2;
  }
  return orvane::probe(argv[1], static_cast<DWORD>(_wtoi(argv[2])));
}
