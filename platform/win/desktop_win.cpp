// The desktop's own programs through CreateProcessW: shown and left running (browser,
// Notepad), or hidden with our text on their standard input (the clipboard tool).
#include <windows.h>

#include <thread>

#include "base/format.h"
#include "platform/desktop.h"
#include "platform/win/handle.h"
#include "platform/win/inherit_list.h"
#include "platform/win/system_error.h"
#include "platform/win/write_all.h"

namespace orvane {
namespace {

Error lastSystemError() { return Error::make(systemErrorText(GetLastError())); }

class WinDesktopLauncher final : public DesktopLauncher {
 public:
  Error start(const std::string& program, const std::vector<std::string>& args) override {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    std::wstring commandLine = childCommandLine(program, args);
    const std::wstring application = wide(program);
    PROCESS_INFORMATION info{};
    // Do not let it inherit handles: a browser or Notepad runs for hours, and would hold
    // open the pipe of any hidden tool run that happens to be starting at this moment.
    if (!CreateProcessW(hasDirectory(program) ? application.c_str() : nullptr, commandLine.data(),
                        nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr,
                        &startup, &info)) {
      return lastSystemError();
    }
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return {};
  }

  Error runWithInput(const std::string& program, const std::vector<std::string>& args,
                     std::string_view input, std::chrono::milliseconds limit) override {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return lastSystemError();
    UniqueHandle childInput(readEnd), feed(writeEnd);
    // Do not let the child inherit the write end: its input would never end.
    SetHandleInformation(feed.get(), HANDLE_FLAG_INHERIT, 0);

    // Written from a task of its own, so input larger than the pipe's buffer cannot stall
    // us before the program runs. Closing the write end ends the program's input. The task
    // owns its copy: after a wait that reached its limit it may outlive this call.
    std::thread writer([feed = std::move(feed), text = std::string(input)]() mutable {
      writeAll(feed.get(), text);
      feed.reset();
    });

    Error err = startHiddenAndWait(program, args, childInput.get(), limit);
    // With our read end closed too, a program that stopped reading (or never started)
    // makes the writer's next write fail instead of blocking for ever.
    childInput.reset();
    if (err.is(errStillRunning)) {
      writer.detach();  // blocked only while the program, which has our input, still runs
    } else {
      writer.join();
    }
    return err;
  }

 private:
  static Error startHiddenAndWait(const std::string& program, const std::vector<std::string>& args,
                                  HANDLE input, std::chrono::milliseconds limit) {
    // The input pipe alone is inherited, no other run's handles.
    PROCESS_INFORMATION info{};
    if (!startHiddenChild(program, args, input, nullptr, info)) return lastSystemError();
    UniqueHandle process(info.hProcess);
    UniqueHandle thread(info.hThread);
    // Left running after the limit, not ended: it may still put the text on the clipboard.
    if (WaitForSingleObject(process.get(), static_cast<DWORD>(limit.count())) == WAIT_TIMEOUT) {
      return errStillRunning;
    }
    DWORD code = 0;
    GetExitCodeProcess(process.get(), &code);
    if (code != 0) return errorf("exit status %d", static_cast<int64_t>(code));
    return {};
  }
};

}  // namespace

DesktopLauncher& platformDesktopLauncher() {
  static WinDesktopLauncher instance;
  return instance;
}

}  // namespace orvane
