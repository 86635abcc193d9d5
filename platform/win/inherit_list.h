#pragma once
// The handles a child process may inherit, named one by one
// (PROC_THREAD_ATTRIBUTE_HANDLE_LIST), and the command line it is started with.
#include <windows.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/win/handle.h"

namespace orvane {

// Only the listed handles reach the child. Without the list, a program started at the same
// time by another task would inherit every inheritable handle of ours, among them the pipe
// ends of other runs, and hold those pipes open until it ends.
class InheritList {
 public:
  explicit InheritList(std::initializer_list<HANDLE> handles) : handles_(handles) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    ready_ = InitializeProcThreadAttributeList(list_, 1, 0, &size) &&
             UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                       handles_.size() * sizeof(HANDLE), nullptr, nullptr);
  }
  ~InheritList() {
    if (list_ != nullptr) DeleteProcThreadAttributeList(list_);
  }
  InheritList(const InheritList&) = delete;
  InheritList& operator=(const InheritList&) = delete;
  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return ready_ ? list_ : nullptr; }

 private:
  std::vector<HANDLE> handles_;
  std::vector<unsigned char> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
  bool ready_ = false;
};

// The program, then its arguments, each quoted by the usual Windows rules.
inline std::wstring childCommandLine(const std::string& program,
                                     const std::vector<std::string>& args) {
  std::wstring commandLine = wide(quoteWindowsArgument(program));
  if (!args.empty()) commandLine += L" " + wide(joinWindowsArguments(args));
  return commandLine;
}

// A path is started exactly as given. A bare name would be searched the usual Windows way,
// current directory first: our callers always pass full paths for that reason.
inline bool hasDirectory(const std::string& program) {
  return program.find_first_of("\\/") != std::string::npos;
}

// Starts `program` hidden and without a console window, its standard input `input` and its
// standard output and error `output` (either may be null); those two handles alone are
// inherited. False with the system's last error when it could not start.
inline bool startHiddenChild(const std::string& program, const std::vector<std::string>& args,
                             HANDLE input, HANDLE output, PROCESS_INFORMATION& info) {
  InheritList inherit(output != nullptr ? std::initializer_list<HANDLE>{input, output}
                                        : std::initializer_list<HANDLE>{input});
  STARTUPINFOEXW startup{};
  startup.lpAttributeList = inherit.get();
  startup.StartupInfo.cb =
      startup.lpAttributeList != nullptr ? sizeof startup : sizeof(STARTUPINFOW);
  startup.StartupInfo.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
  startup.StartupInfo.wShowWindow = SW_HIDE;
  startup.StartupInfo.hStdInput = input;
  startup.StartupInfo.hStdOutput = output;
  startup.StartupInfo.hStdError = output;

  std::wstring commandLine = childCommandLine(program, args);
  const std::wstring application = wide(program);
  DWORD flags = CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW |
                (startup.lpAttributeList != nullptr ? EXTENDED_STARTUPINFO_PRESENT : 0);
  info = {};
  return CreateProcessW(hasDirectory(program) ? application.c_str() : nullptr, commandLine.data(),
                        nullptr, nullptr, TRUE, flags, nullptr, nullptr, &startup.StartupInfo,
                        &info) != FALSE;
}

}  // namespace orvane
