// The native program's start-up. A lock file in the user's runtime folder stands in for
// the named mutex of a logon session; there is no DPI to set up.
#include <execinfo.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "platform/files.h"
#include "platform/startup.h"

namespace orvane {
namespace {

int reportFd = -1;
std::atomic<bool> reporting{false};

void writeText(int fd, const char* text) {
  if (fd >= 0 && ::write(fd, text, std::strlen(text)) < 0) return;  // nowhere left to tell
}

// Only async-signal-safe calls from here on: the process may be in any state.
// Ends with exit code 3, as the Windows report does.
[[noreturn]] void reportAndDie(const char* failure) {
  if (!reporting.exchange(true)) {
    void* frames[64];
    int count = backtrace(frames, 64);
    for (int fd : {reportFd, 2}) {
      writeText(fd, "Orvane Connect terminou por uma falha fatal\nfalha: ");
      writeText(fd, failure);
      writeText(fd, "\npilha de chamadas:\n");
      if (fd >= 0) backtrace_symbols_fd(frames, count, fd);
    }
  }
  _exit(3);
}

void onSignal(int signal) {
  const char* failure = "sinal fatal";
  switch (signal) {
    case SIGSEGV:
      failure = "SIGSEGV (acesso inválido à memória)";
      break;
    case SIGBUS:
      failure = "SIGBUS";
      break;
    case SIGFPE:
      failure = "SIGFPE";
      break;
    case SIGILL:
      failure = "SIGILL";
      break;
    case SIGABRT:
      failure = "abort() chamado";
      break;
  }
  reportAndDie(failure);
}

void onTerminate() { reportAndDie("término fatal (std::terminate)"); }

class PosixStartup final : public StartupSystem {
 public:
  InstanceMutex createInstanceMutex(const std::string& name) override {
    std::string file;
    for (char c : name) file += c == '\\' || c == '/' ? '-' : c;
    std::string dir = environmentVariable("XDG_RUNTIME_DIR").value_or("/tmp");
    // Never closed: the lock marks this copy as running until the process ends.
    int fd =
        ::open((dir + "/orvane-" + file + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return InstanceMutex::kFailed;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return InstanceMutex::kCreated;
    const bool held = errno == EWOULDBLOCK;
    ::close(fd);
    return held ? InstanceMutex::kAlreadyExists : InstanceMutex::kFailed;
  }
  void setupDPI() override {}
  std::optional<std::string> executableDirectory() override {
    return orvane::executableDirectory();
  }
  std::optional<std::string> environmentVariable(const std::string& name) override {
    return orvane::environmentVariable(name);
  }
  Error createDirectories(const std::string& path) override {
    return orvane::createDirectories(path);
  }
  bool openCrashReport(const std::string& path) override {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    reportFd = fd;  // kept open for the life of the process
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) std::signal(signal, onSignal);
    std::set_terminate(onTerminate);
    return true;
  }
};

}  // namespace

StartupSystem& platformStartupSystem() {
  static PosixStartup instance;
  return instance;
}

void endProcess(int exitCode) {
  std::fflush(nullptr);
  _exit(exitCode);  // not exit(): no static destructors, no exit handlers
}

}  // namespace orvane
