#include "platform/win/crash_report_win.h"

#include <windows.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "platform/win/handle.h"

namespace orvane {
namespace {

HANDLE reportFile = INVALID_HANDLE_VALUE;
std::atomic<bool> reporting{false};

void writeTo(HANDLE h, const std::string& text) {
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

std::string hex(DWORD64 value) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

// "module.exe+0x1234" for an address inside a loaded module.
std::string locate(DWORD64 address) {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCWSTR>(address), &module)) {
    return hex(address);
  }
  wchar_t name[MAX_PATH] = {};
  GetModuleFileNameW(module, name, MAX_PATH);
  std::wstring path(name);
  std::string base = narrow(path.substr(path.find_last_of(L"\\/") + 1));
  return base + "+" + hex(address - reinterpret_cast<DWORD64>(module));
}

// Walks the stack from `context` with the x64 unwind tables.
std::string stackTrace(CONTEXT context) {
  std::string out = "pilha de chamadas:\n";
  for (int frame = 0; frame < 64 && context.Rip != 0; ++frame) {
    out +=
        "  #" + std::to_string(frame) + " " + hex(context.Rip) + " " + locate(context.Rip) + "\n";
    DWORD64 imageBase = 0;
    PRUNTIME_FUNCTION function = RtlLookupFunctionEntry(context.Rip, &imageBase, nullptr);
    if (function == nullptr) {  // a leaf function: the return address is on top of the stack
      if (context.Rsp == 0) break;
      context.Rip = *reinterpret_cast<DWORD64*>(context.Rsp);
      context.Rsp += 8;
      continue;
    }
    PVOID handlerData = nullptr;
    DWORD64 establisherFrame = 0;
    RtlVirtualUnwind(UNW_FLAG_NHANDLER, imageBase, context.Rip, function, &context, &handlerData,
                     &establisherFrame, nullptr);
  }
  return out;
}

const char* exceptionName(DWORD code) {
  switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
      return "EXCEPTION_ACCESS_VIOLATION";
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
      return "EXCEPTION_ARRAY_BOUNDS_EXCEEDED";
    case EXCEPTION_DATATYPE_MISALIGNMENT:
      return "EXCEPTION_DATATYPE_MISALIGNMENT";
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
      return "EXCEPTION_FLT_DIVIDE_BY_ZERO";
    case EXCEPTION_ILLEGAL_INSTRUCTION:
      return "EXCEPTION_ILLEGAL_INSTRUCTION";
    case EXCEPTION_IN_PAGE_ERROR:
      return "EXCEPTION_IN_PAGE_ERROR";
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
      return "EXCEPTION_INT_DIVIDE_BY_ZERO";
    case EXCEPTION_PRIV_INSTRUCTION:
      return "EXCEPTION_PRIV_INSTRUCTION";
    case EXCEPTION_STACK_OVERFLOW:
      return "EXCEPTION_STACK_OVERFLOW";
    default:
      return "exceção desconhecida";
  }
}

// Writes the report once; a second fatal failure while reporting just ends the process.
[[noreturn]] void reportAndExit(const std::string& failure, const CONTEXT& context) {
  if (!reporting.exchange(true)) {
    std::string report = "Orvane Connect terminou por uma falha fatal\nfalha: " + failure + "\n" +
                         stackTrace(context);
    writeTo(reportFile, report);
    FlushFileBuffers(reportFile);
    writeTo(GetStdHandle(STD_ERROR_HANDLE), report);
  }
  TerminateProcess(GetCurrentProcess(), 3);
  std::_Exit(3);
}

[[noreturn]] void reportHere(const std::string& failure) {
  CONTEXT context{};
  RtlCaptureContext(&context);
  reportAndExit(failure, context);
}

LONG WINAPI onUnhandledException(EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD& record = *info->ExceptionRecord;
  std::string failure = std::string("exceção não tratada ") + exceptionName(record.ExceptionCode) +
                        " (" + hex(record.ExceptionCode) + ") em " +
                        locate(reinterpret_cast<DWORD64>(record.ExceptionAddress));
  if (record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record.NumberParameters >= 2) {
    failure += record.ExceptionInformation[0] == 1 ? ", escrita em " : ", leitura de ";
    failure += hex(record.ExceptionInformation[1]);
  }
  reportAndExit(failure, *info->ContextRecord);
}

void onTerminate() {
  std::string failure = "término fatal (std::terminate)";
  if (std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& e) {
      failure = std::string("exceção C++ não tratada: ") + e.what();
    } catch (...) {
      failure = "exceção C++ não tratada de tipo desconhecido";
    }
  }
  reportHere(failure);
}

void onAbort(int) { reportHere("abort() chamado"); }
void onPureCall() { reportHere("chamada de função virtual pura"); }
void onInvalidParameter(const wchar_t*, const wchar_t*, const wchar_t*, unsigned, uintptr_t) {
  reportHere("parâmetro inválido para a biblioteca de execução C");
}

}  // namespace

bool installCrashReport(const std::string& path) {
  HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                            nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  reportFile = file;  // kept open for the life of the process
  SetUnhandledExceptionFilter(onUnhandledException);
  std::set_terminate(onTerminate);
  std::signal(SIGABRT, onAbort);
  _set_purecall_handler(onPureCall);
  _set_invalid_parameter_handler(onInvalidParameter);
  return true;
}

}  // namespace orvane
