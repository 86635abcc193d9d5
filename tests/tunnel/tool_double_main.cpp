// Test helper started by the Windows tests in place of the real tools, hidden or elevated.
// It reads its own command line back through CommandLineToArgvW, as a real tool would.
//   args                       prints each argument after "args" as a JSON string, one a line
//   interleave                 writes to standard output and standard error by turns
//   exit <n>                   prints a line and exits with code n
//   big <bytes>                writes that many bytes, NUL and 0xFF among them
//   write-args <file> ...      writes the arguments after <file> into <file>, after 300 ms
//   wait-event <go> <done>     waits (at most 20 s) for event <go>, then sets event <done>
#include <windows.h>
// windows.h first: shellapi.h needs its types.
#include <shellapi.h>

#include <string>
#include <vector>

#include "base/json.h"
#include "base/text.h"

namespace {

std::string utf8(const wchar_t* text) {
  std::wstring w(text);
  return orvane::utf16ToUtf8(std::u16string(w.begin(), w.end()));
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

}  // namespace

int wmain() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.push_back(utf8(argv[i]));
  LocalFree(argv);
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
    std::u16string path = orvane::utf8ToUtf16(args[2]);
    HANDLE out = CreateFileW(reinterpret_cast<const wchar_t*>(path.c_str()), GENERIC_WRITE, 0,
                             nullptr, CREATE_ALWAYS, 0, nullptr);
    if (out == INVALID_HANDLE_VALUE) return 3;
    DWORD written = 0;
    WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(out);
  } else if (mode == "wait-event" && args.size() > 3) {
    std::u16string go = orvane::utf8ToUtf16(args[2]), done = orvane::utf8ToUtf16(args[3]);
    HANDLE goEvent = OpenEventW(SYNCHRONIZE, FALSE, reinterpret_cast<const wchar_t*>(go.c_str()));
    HANDLE doneEvent =
        OpenEventW(EVENT_MODIFY_STATE, FALSE, reinterpret_cast<const wchar_t*>(done.c_str()));
    if (goEvent == nullptr || doneEvent == nullptr) return 4;
    if (WaitForSingleObject(goEvent, 20000) != WAIT_OBJECT_0) return 5;
    SetEvent(doneEvent);
  } else {
    return 2;
  }
  return 0;
}
