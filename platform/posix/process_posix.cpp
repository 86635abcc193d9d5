// Linux has no elevation prompt; hidden runs use posix_spawn with one pipe for both
// output streams, so the native build can run real tools in tests.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "base/format.h"
#include "platform/process.h"

extern char** environ;

namespace orvane {
namespace {

// A tool that prints more than this keeps running, but the rest of its output is dropped:
// the callers look for short fixed texts near the start.
constexpr size_t kOutputLimit = 4u << 20;

class Pipe {
 public:
  Pipe() {
    if (::pipe2(fds_, O_CLOEXEC) != 0) fds_[0] = fds_[1] = -1;
  }
  ~Pipe() {
    closeRead();
    closeWrite();
  }
  bool ok() const { return fds_[0] >= 0; }
  int read() const { return fds_[0]; }
  int write() const { return fds_[1]; }
  void closeRead() { closeEnd(0); }
  void closeWrite() { closeEnd(1); }

 private:
  void closeEnd(int i) {
    if (fds_[i] >= 0) ::close(fds_[i]);
    fds_[i] = -1;
  }
  int fds_[2] = {-1, -1};
};

std::string drain(int fd) {
  std::string output;
  char chunk[65536];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    size_t room = kOutputLimit - std::min(kOutputLimit, output.size());
    output.append(chunk, std::min(room, static_cast<size_t>(n)));
  }
  return output;
}

Error exitError(int status) {
  if (WIFEXITED(status)) {
    if (WEXITSTATUS(status) == 0) return {};
    return errorf("exit status %d", WEXITSTATUS(status));
  }
  if (WIFSIGNALED(status)) return errorf("signal: %s", ::strsignal(WTERMSIG(status)));
  return errorf("exit status %d", status);
}

class PosixProcessRunner final : public ProcessRunner {
 public:
  ProcessOutput runHidden(const std::string& program,
                          const std::vector<std::string>& args) override {
    Pipe pipe;
    if (!pipe.ok()) return {{}, Error::make(std::strerror(errno))};
    std::vector<std::string> argvText{program};
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : argvText) argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe.write(), 1);
    posix_spawn_file_actions_adddup2(&actions, pipe.write(), 2);
    pid_t pid = 0;
    int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return {{}, Error::make(std::strerror(rc))};

    pipe.closeWrite();  // our copy, so the read ends when the program's copies close
    std::string output = drain(pipe.read());
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return {std::move(output), exitError(status)};
  }

  Error shellExecElevated(const std::string&, const std::string&, bool) override {
    return errShellExecute();  // nothing here can raise a program's rights
  }
  // Nothing is started elevated here; the usual Windows folder, for texts that name it.
  std::string systemDirectory() override { return "C:\\Windows\\System32"; }
};

}  // namespace

ProcessRunner& platformProcessRunner() {
  static PosixProcessRunner runner;
  return runner;
}

Result<std::string> platformProgramFilesDirectory() {
  return {{}, Error::make("sem pasta de programas protegida neste sistema")};
}

std::optional<std::string> executablePath() {
  char buffer[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
  if (n <= 0 || n == static_cast<ssize_t>(sizeof buffer)) return std::nullopt;
  return std::string(buffer, static_cast<size_t>(n));
}

}  // namespace orvane
