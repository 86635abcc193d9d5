#pragma once
// Native tests only: work done as another user of the machine, in a child process (only root
// may switch users). Tests that need it skip unless they run as root.
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace orvane {

struct UserRun {
  int code = -1;     // the work's result; 100 when the switch failed, 101 when it crashed
  std::string text;  // what the work handed back
};

inline bool runningAsRoot() { return ::geteuid() == 0; }

// Runs `work` in a child process as `uid` and hands back its exit code and what it wrote.
inline UserRun runAsUser(uid_t uid, const std::function<int(std::string&)>& work) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipeFds[0]);
    std::string text;
    int code = 100;
    if (::setgroups(0, nullptr) == 0 && ::setresgid(uid, uid, uid) == 0 &&
        ::setresuid(uid, uid, uid) == 0) {
      code = work(text);
    }
    (void)!::write(pipeFds[1], text.data(), text.size());
    ::_exit(code);
  }
  ::close(pipeFds[1]);
  UserRun run;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) run.text.append(buffer, n);
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : 101;
  return run;
}

}  // namespace orvane
