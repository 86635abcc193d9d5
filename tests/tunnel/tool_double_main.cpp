// Test helper started by the Windows tests in place of the real tools, hidden or elevated.
// It reads its own command line back through CommandLineToArgvW, as a real tool would.
//
// Started as orvane_tool_double.exe, the first argument picks what it does:
//   args                       prints each argument after "args" as a JSON string, one a line
//   interleave                 writes to standard output and standard error by turns
//   exit <n>                   prints a line and exits with code n
//   big <bytes>                writes that many bytes, NUL and 0xFF among them
//   write-args <file> ...      writes the arguments after <file> into <file>, after 300 ms
//   wait-event <go> <done>     waits (at most 20 s) for event <go>, then sets event <done>
//
// Copied under another name it plays that program for the elevated commands, keeping its
// state in the folder named by ORVANE_DOUBLE_DIR and appending one line per run to
// "runs.txt" there, in the simulated Windows' format ("sc query WireGuardTunnel$orvane"):
//   sc.exe        "query <service>": asks the system's service manager and prints what
//                 Windows' sc prints: FAILED 1060 (exit code 1060) for no such service;
//                 otherwise its state, 4 RUNNING (EM EXECUÇÃO in code page 850 when
//                 ORVANE_DOUBLE_LANG is "pt") once "pending" holds no more marks (each query
//                 of a running service takes one and prints 2 START_PENDING). Wine's own sc
//                 prints nothing for a missing service, where the teardown waits for 1060
//   wireguard.exe "/installtunnelservice <conf>", when <conf> can be read, registers the
//                 service "WireGuardTunnel$<conf's base name>" in the system's service
//                 manager, its program this double with "/tunnelservice <conf>", and starts
//                 it; "/uninstalltunnelservice <name>" stops and deletes it and waits for its
//                 process to end. The service's process (no line in runs.txt) reports
//                 RUNNING until it is told to stop
//   tasklist.exe  lists the image while "running" holds marks (each run takes one); when
//                 "processes" exists, lists the image of "/fi imagename eq <image>" while a
//                 process of that image runs, and appends "running" or "gone" to it
//   find.exe      [/v] [/i] "<text>": the lines of its input that hold (or, with /v, do not
//                 hold) the text, exit code 0 when it printed any; no line in runs.txt (Wine's
//                 own find knows neither /v nor /i)
//   netsh.exe     "interface ipv4 add|delete address ... address=<ip> ..." keeps the addresses
//                 of the interface in "addresses"; "... show addresses ..." prints them in
//                 netsh's form
//   icacls.exe    "<folder> ...": exit code 5 while "icacls-fails" exists, 2 when the folder is
//                 missing, otherwise 0; sets no access list (Wine's own icacls is a stub that
//                 changes nothing and answers 0 even for a missing folder)
//   certutil.exe  "-hashfile <file> SHA256": the file's digest in the form of Windows 10 (Wine's
//                 own certutil is a stub)
//   timeout.exe and any other name: only the line (exit code 0)
// Each of these can be held, as a program killed at that moment would leave the PC: while
// the file "hold-before" (or "hold-after") exists and its text begins the run's line, the
// run waits before (or after) doing its part, two minutes at most.
#include <windows.h>
// windows.h first: shellapi.h needs its types.
#include <shellapi.h>
#include <tlhelp32.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/sha256.h"
#include "base/text.h"

namespace {

std::string utf8(const wchar_t* text) {
  std::wstring w(text);
  return orvane::utf16ToUtf8(std::u16string(w.begin(), w.end()));
}

std::wstring wide(const std::string& text) {
  std::u16string u = orvane::utf8ToUtf16(text);
  return std::wstring(u.begin(), u.end());
}

void writeTo(DWORD stream, const std::string& bytes) {
  DWORD written = 0;
  WriteFile(GetStdHandle(stream), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
            nullptr);
}

std::string jsonLines(const std::vector<std::string>& args, size_t from) {
  std::string out;
  for (size_t i = from; i < args.size(); ++i) out += orvane::jsonQuote(args[i]) + "\n";
  return out;
}

// --- playing a system tool ------------------------------------------------------------------

std::string stateFile(const std::string& name) {
  wchar_t dir[1024] = {};
  GetEnvironmentVariableW(L"ORVANE_DOUBLE_DIR", dir, 1024);
  return utf8(dir) + "\\" + name;
}

bool exists(const std::string& path) {
  return GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// One mark less in a file of marks; true when there was one.
bool takeMark(const std::string& name) {
  const std::wstring path = wide(stateFile(name));
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD size = GetFileSize(file, nullptr);
  if (size > 0) {
    SetFilePointer(file, static_cast<LONG>(size - 1), nullptr, FILE_BEGIN);
    SetEndOfFile(file);
  }
  CloseHandle(file);
  return size > 0;
}

void appendRun(const std::string& line) {
  HANDLE log = CreateFileW(wide(stateFile("runs.txt")).c_str(), FILE_APPEND_DATA,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, 0, nullptr);
  const std::string text = line + "\n";
  DWORD written = 0;
  WriteFile(log, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(log);
}

std::string lowerAscii(std::string text) {
  for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return text;
}

int find(const std::vector<std::string>& args) {
  bool invert = false, ignoreCase = false;
  std::string needle;
  for (size_t i = 1; i < args.size(); ++i) {
    if (lowerAscii(args[i]) == "/v") {
      invert = true;
    } else if (lowerAscii(args[i]) == "/i") {
      ignoreCase = true;
    } else {
      needle = args[i];
    }
  }
  std::string input;
  char chunk[4096];
  DWORD n = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), chunk, sizeof chunk, &n, nullptr) && n > 0) {
    input.append(chunk, n);
  }
  if (ignoreCase) needle = lowerAscii(needle);
  bool printed = false;
  for (size_t start = 0; start < input.size();) {
    size_t end = input.find('\n', start);
    const std::string line = input.substr(start, end == std::string::npos ? end : end - start + 1);
    start = end == std::string::npos ? input.size() : end + 1;
    const std::string seen = ignoreCase ? lowerAscii(line) : line;
    if ((seen.find(needle) != std::string::npos) == invert) continue;
    writeTo(STD_OUTPUT_HANDLE, line);
    printed = true;
  }
  return printed ? 0 : 1;
}

// The interface's addresses, one a line in "addresses".
int netsh(const std::vector<std::string>& args) {
  std::string address;
  for (const std::string& arg : args) {
    if (arg.starts_with("address=")) address = arg.substr(8);
  }
  const std::string file = stateFile("addresses");
  std::string kept;
  HANDLE in = CreateFileW(wide(file).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          0, nullptr);
  if (in != INVALID_HANDLE_VALUE) {
    char chunk[4096];
    DWORD n = 0;
    while (ReadFile(in, chunk, sizeof chunk, &n, nullptr) && n > 0) kept.append(chunk, n);
    CloseHandle(in);
  }
  auto has = [&](const std::string& verb) {
    for (const std::string& arg : args) {
      if (lowerAscii(arg) == verb) return true;
    }
    return false;
  };
  if (has("show")) {
    // Interface's own form:
    //   Configuration for interface "orvane"
    //       IP Address:                           192.168.50.200
    std::string shown = "\r\nConfiguration for interface \"orvane\"\r\n";
    for (size_t start = 0; start < kept.size();) {
      const size_t end = kept.find('\n', start);
      shown +=
          "    IP Address:                           " + kept.substr(start, end - start) + "\r\n";
      start = end + 1;
    }
    writeTo(STD_OUTPUT_HANDLE, shown);
    return 0;
  }
  if (address.empty()) return 0;
  std::string lines;
  for (size_t start = 0; start < kept.size();) {
    const size_t end = kept.find('\n', start);
    const std::string line = kept.substr(start, end - start);
    if (line != address) lines += line + "\n";
    start = end + 1;
  }
  if (has("add")) lines += address + "\n";
  HANDLE out =
      CreateFileW(wide(file).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(out, lines.data(), static_cast<DWORD>(lines.size()), &written, nullptr);
  CloseHandle(out);
  return 0;
}

// Whether a process with the file name `image` runs now (the real tasklist of Wine 8 is a
// stub that prints nothing).
bool imageRuns(const std::string& image) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  bool found = false;
  for (BOOL more = Process32FirstW(snapshot, &entry); more && !found;
       more = Process32NextW(snapshot, &entry)) {
    std::string name = utf8(entry.szExeFile);
    name = name.substr(name.find_last_of("\\/") + 1);
    found = lowerAscii(name) == lowerAscii(image);
  }
  CloseHandle(snapshot);
  return found;
}

void answerFromProcesses(const std::vector<std::string>& args) {
  const std::string prefix = "imagename eq ";
  const std::string filter = args.size() > 2 ? args[2] : "";
  const std::string image = filter.rfind(prefix, 0) == 0 ? filter.substr(prefix.size()) : "";
  const bool runs = !image.empty() && imageRuns(image);
  HANDLE log = CreateFileW(wide(stateFile("processes")).c_str(), FILE_APPEND_DATA,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, 0, nullptr);
  const std::string line = runs ? "running\n" : "gone\n";
  DWORD written = 0;
  WriteFile(log, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(log);
  writeTo(STD_OUTPUT_HANDLE, runs ? image + "            4242 Console    1  5 K\r\n"
                                  : "INFO: No tasks are running which match the criteria.\r\n");
}

// --- the tunnel service, in the system's service manager ------------------------------------

// A service manager or service handle, closed on every path.
struct ServiceHandle {
  SC_HANDLE h;
  explicit ServiceHandle(SC_HANDLE handle) : h(handle) {}
  ServiceHandle(const ServiceHandle&) = delete;
  ServiceHandle& operator=(const ServiceHandle&) = delete;
  ~ServiceHandle() {
    if (h != nullptr) CloseServiceHandle(h);
  }
};

constexpr std::string_view kServicePrefix = "WireGuardTunnel$";

// "C:\...\orvane.conf" -> "orvane"
std::string tunnelOf(const std::string& conf) {
  std::string base = conf.substr(conf.find_last_of("\\/") + 1);
  if (lowerAscii(base).ends_with(".conf")) base.resize(base.size() - 5);
  return base;
}

// The long form: Wine may start a copy by its short name ("WIREGU~1.EXE").
std::wstring ownPath() {
  wchar_t self[MAX_PATH] = {}, longSelf[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  if (GetLongPathNameW(self, longSelf, MAX_PATH) == 0) wcscpy(longSelf, self);
  return longSelf;
}

int installTunnelService(const std::string& conf) {
  if (!exists(conf)) return 1;
  ServiceHandle manager(
      OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT | SC_MANAGER_CREATE_SERVICE));
  if (manager.h == nullptr) return 2;
  const std::wstring service = wide(std::string(kServicePrefix) + tunnelOf(conf));
  const std::wstring command = L"\"" + ownPath() + L"\" /tunnelservice \"" + wide(conf) + L"\"";
  ServiceHandle created(CreateServiceW(
      manager.h, service.c_str(), (L"WireGuard Tunnel: " + wide(tunnelOf(conf))).c_str(),
      SERVICE_QUERY_STATUS | SERVICE_START, SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START,
      SERVICE_ERROR_NORMAL, command.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
  if (created.h == nullptr) return 3;  // already installed, as WireGuard refuses it
  return StartServiceW(created.h, 0, nullptr) ? 0 : 4;
}

int uninstallTunnelService(const std::string& tunnel) {
  ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (manager.h == nullptr) return 2;
  ServiceHandle service(OpenServiceW(manager.h, wide(std::string(kServicePrefix) + tunnel).c_str(),
                                     SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE));
  if (service.h == nullptr) return 0;  // none: nothing to remove
  SERVICE_STATUS_PROCESS status{};
  DWORD needed = 0;
  QueryServiceStatusEx(service.h, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status),
                       sizeof status, &needed);
  HANDLE process =
      status.dwProcessId == 0 ? nullptr : OpenProcess(SYNCHRONIZE, FALSE, status.dwProcessId);
  SERVICE_STATUS stopped{};
  ControlService(service.h, SERVICE_CONTROL_STOP, &stopped);
  const bool deleted = DeleteService(service.h) != 0;
  // Its program may be deleted or replaced once it has ended.
  if (process != nullptr) {
    WaitForSingleObject(process, 10000);
    CloseHandle(process);
  }
  return deleted ? 0 : 5;
}

SERVICE_STATUS_HANDLE serviceStatus = nullptr;
HANDLE stopRequested = nullptr;

void reportState(DWORD state) {
  SERVICE_STATUS status{};
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status.dwCurrentState = state;
  status.dwControlsAccepted =
      state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
  SetServiceStatus(serviceStatus, &status);
}

DWORD WINAPI onControl(DWORD control, DWORD, void*, void*) {
  if (control == SERVICE_CONTROL_STOP || control == SERVICE_CONTROL_SHUTDOWN) {
    reportState(SERVICE_STOP_PENDING);
    SetEvent(stopRequested);
  }
  return NO_ERROR;
}

void WINAPI tunnelServiceMain(DWORD, wchar_t** argv) {
  serviceStatus = RegisterServiceCtrlHandlerExW(argv[0], onControl, nullptr);
  if (serviceStatus == nullptr) return;
  reportState(SERVICE_RUNNING);
  WaitForSingleObject(stopRequested, INFINITE);
  reportState(SERVICE_STOPPED);
}

int runTunnelService(const std::string& conf) {
  stopRequested = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::wstring name = wide(std::string(kServicePrefix) + tunnelOf(conf));
  SERVICE_TABLE_ENTRYW table[] = {{name.data(), tunnelServiceMain}, {nullptr, nullptr}};
  return StartServiceCtrlDispatcherW(table) ? 0 : 1;
}

// sc query <service>, answered by the system's service manager in sc's own words.
int scQuery(const std::vector<std::string>& args) {
  const std::string service = args.size() > 2 ? args[2] : "";
  ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  ServiceHandle handle(manager.h == nullptr
                           ? nullptr
                           : OpenServiceW(manager.h, wide(service).c_str(), SERVICE_QUERY_STATUS));
  SERVICE_STATUS_PROCESS status{};
  DWORD needed = 0;
  if (handle.h == nullptr ||
      !QueryServiceStatusEx(handle.h, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status),
                            sizeof status, &needed)) {
    writeTo(STD_OUTPUT_HANDLE, "[SC] EnumQueryServicesStatus:OpenService FAILED 1060:\r\n");
    return 1060;
  }
  wchar_t lang[8] = {};
  GetEnvironmentVariableW(L"ORVANE_DOUBLE_LANG", lang, 8);
  const bool pt = std::wstring(lang) == L"pt";
  std::string state = pt ? "1  PARADO" : "1  STOPPED";
  if (status.dwCurrentState == SERVICE_RUNNING && !takeMark("pending")) {
    state = pt ? "4  EM EXECU\x80\xc7O" : "4  RUNNING";
  } else if (status.dwCurrentState != SERVICE_STOPPED) {
    state = pt ? "2  INICIAR_PENDENTE" : "2  START_PENDING";
  }
  writeTo(STD_OUTPUT_HANDLE,
          std::string("\r\n") + (pt ? "NOME_DO_SERVI\x80O: " : "SERVICE_NAME: ") + service +
              "\r\n        " + (pt ? "ESTADO             : " : "STATE              : ") + state +
              " \r\n        WIN32_EXIT_CODE    : 0  (0x0)\r\n");
  return 0;
}

// icacls <folder> /inheritance:r /grant:r <SID>:<rights> ...: only the answer, as Windows 10
// gives it; what was asked is in runs.txt.
int icacls(const std::vector<std::string>& args) {
  std::string line = "icacls";
  for (size_t i = 1; i < args.size(); ++i) line += " " + args[i];
  appendRun(line);
  const std::string folder = args.size() > 1 ? args[1] : "";
  const std::string failed = "Successfully processed 0 files; Failed processing 1 files\r\n";
  if (exists(stateFile("icacls-fails"))) {
    writeTo(STD_ERROR_HANDLE, folder + ": Access is denied.\r\n" + failed);
    return 5;
  }
  if (folder.empty() || !exists(folder)) {
    writeTo(STD_ERROR_HANDLE, folder + ": The system cannot find the file specified.\r\n" + failed);
    return 2;
  }
  writeTo(STD_OUTPUT_HANDLE,
          "processed file: " + folder +
              "\r\nSuccessfully processed 1 files; Failed processing 0 files\r\n");
  return 0;
}

// certutil -hashfile <file> SHA256, as Windows 10 prints it:
//   SHA256 hash of C:\Program Files\Orvane Connect\update\OrvaneConnect-Setup.exe:
//   3a6eb0790f39ac87c94f3856b2dd2c5d110e6811602261a9a923d3bb23adc8b7
//   CertUtil: -hashfile command completed successfully.
int certutil(const std::vector<std::string>& args) {
  std::string line = "certutil";
  for (size_t i = 1; i < args.size(); ++i) line += " " + args[i];
  appendRun(line);
  if (args.size() != 4 || lowerAscii(args[1]) != "-hashfile" || lowerAscii(args[3]) != "sha256") {
    writeTo(STD_OUTPUT_HANDLE, "CertUtil: Unknown arguments.\r\n");
    return 1;
  }
  HANDLE file = CreateFileW(wide(args[2]).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    writeTo(STD_OUTPUT_HANDLE,
            "CertUtil: -hashfile command FAILED: 0x80070002 (WIN32: 2 ERROR_FILE_NOT_FOUND)\r\n");
    return static_cast<int>(0x80070002u);
  }
  orvane::Sha256 hash;
  char chunk[65536];
  DWORD n = 0;
  while (ReadFile(file, chunk, sizeof chunk, &n, nullptr) && n > 0) hash.add({chunk, n});
  CloseHandle(file);
  writeTo(STD_OUTPUT_HANDLE, "SHA256 hash of " + args[2] + ":\r\n" + hash.finishHex() +
                                 "\r\nCertUtil: -hashfile command completed successfully.\r\n");
  return 0;
}

// What the tool does, by its file name in lower case.
int actAsTool(const std::string& name, const std::vector<std::string>& args) {
  if (name == "sc.exe") return scQuery(args);
  if (name == "wireguard.exe" && args.size() == 3) {
    if (args[1] == "/installtunnelservice") return installTunnelService(args[2]);
    if (args[1] == "/uninstalltunnelservice") return uninstallTunnelService(args[2]);
    return 0;
  }
  if (name == "netsh.exe") return netsh(args);
  if (name == "tasklist.exe" && exists(stateFile("processes"))) {
    answerFromProcesses(args);
  } else if (name == "tasklist.exe") {
    writeTo(STD_OUTPUT_HANDLE, takeMark("running")
                                   ? "Orvane Connect.exe            4242 Console    1  5 K\r\n"
                                   : "INFO: No tasks are running which match the criteria.\r\n");
  }
  return 0;
}

// Waits while the hold file `name` exists and names a beginning of `line`.
void holdWhileAsked(const std::string& name, const std::string& line) {
  const std::wstring path = wide(stateFile(name));
  for (int waited = 0; waited < 2400; ++waited) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    char text[512] = {};
    DWORD n = 0;
    ReadFile(file, text, sizeof text - 1, &n, nullptr);
    CloseHandle(file);
    std::string prefix(text, n);
    while (!prefix.empty() && (prefix.back() == '\n' || prefix.back() == '\r')) prefix.pop_back();
    if (prefix.empty() || line.rfind(prefix, 0) != 0) return;
    Sleep(50);
  }
}

int playTool(const std::string& fileName, const std::vector<std::string>& args) {
  const std::string name = lowerAscii(fileName);
  if (name == "find.exe") return find(args);
  if (name == "certutil.exe") return certutil(args);
  if (name == "wireguard.exe" && args.size() == 3 && args[1] == "/tunnelservice") {
    return runTunnelService(args[2]);
  }
  const bool systemTool =
      name == "sc.exe" || name == "netsh.exe" || name == "timeout.exe" || name == "tasklist.exe";
  std::string line = systemTool ? name.substr(0, name.size() - 4) : fileName;
  for (size_t i = 1; i < args.size(); ++i) line += " " + args[i];
  appendRun(line);
  holdWhileAsked("hold-before", line);
  const int code = actAsTool(name, args);
  holdWhileAsked("hold-after", line);
  return code;
}

}  // namespace

int wmain() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.push_back(utf8(argv[i]));
  LocalFree(argv);

  std::string selfName = utf8(ownPath().c_str());
  selfName = selfName.substr(selfName.find_last_of("\\/") + 1);
  if (lowerAscii(selfName) == "icacls.exe") return icacls(args);
  if (selfName != "orvane_tool_double.exe") return playTool(selfName, args);

  const std::string mode = args.size() > 1 ? args[1] : "";
  if (mode == "args") {
    writeTo(STD_OUTPUT_HANDLE, jsonLines(args, 2));
  } else if (mode == "interleave") {
    writeTo(STD_OUTPUT_HANDLE, "um ");
    writeTo(STD_ERROR_HANDLE, "dois ");
    writeTo(STD_OUTPUT_HANDLE, "três");
  } else if (mode == "exit" && args.size() > 2) {
    writeTo(STD_OUTPUT_HANDLE, "saindo\r\n");
    return std::stoi(args[2]);
  } else if (mode == "big" && args.size() > 2) {
    std::string chunk(65536, 'x');
    chunk[0] = '\0';
    chunk[1] = '\xff';
    for (long left = std::stol(args[2]); left > 0; left -= static_cast<long>(chunk.size())) {
      writeTo(STD_OUTPUT_HANDLE, chunk.substr(0, static_cast<size_t>(left)));
    }
  } else if (mode == "write-args" && args.size() > 2) {
    Sleep(300);  // so that a caller that does not wait finds no file yet
    const std::string text = jsonLines(args, 3);
    HANDLE out =
        CreateFileW(wide(args[2]).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (out == INVALID_HANDLE_VALUE) return 3;
    DWORD written = 0;
    WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(out);
  } else if (mode == "wait-event" && args.size() > 3) {
    HANDLE goEvent = OpenEventW(SYNCHRONIZE, FALSE, wide(args[2]).c_str());
    HANDLE doneEvent = OpenEventW(EVENT_MODIFY_STATE, FALSE, wide(args[3]).c_str());
    if (goEvent == nullptr || doneEvent == nullptr) return 4;
    if (WaitForSingleObject(goEvent, 20000) != WAIT_OBJECT_0) return 5;
    SetEvent(doneEvent);
  } else {
    return 2;
  }
  return 0;
}
