#pragma once
// Starting other programs: hidden console tools whose output we read, and programs that
// run with administrator rights through the Windows elevation prompt (UAC).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace orvane {

// What a hidden run hands back: everything the program printed (standard output and
// standard error in the order written, bytes as written), also when `err` is set.
struct ProcessOutput {
  std::string output;
  Error err;  // empty for exit code 0; "exit status N"; or the system's text for a failed start
};

class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  // Runs `program` with `args` as the current user, window hidden, no input; waits for it.
  virtual ProcessOutput runHidden(const std::string& program,
                                  const std::vector<std::string>& args) = 0;
  // Starts `exe` through the shell's "runas" verb with `parameters` as its command line's
  // tail, exactly as given; waits for its end when `wait` is set. Fails with errShellExecute
  // when nothing was started.
  virtual Error shellExecElevated(const std::string& exe, const std::string& parameters,
                                  bool wait) = 0;
  // The folder of Windows' own programs ("C:\Windows\system32"), for the programs started
  // elevated. Asked of the system, never of the environment: the user may change that.
  virtual std::string systemDirectory() = 0;
  // The folder of the installed programs ("C:\Program Files"), asked of the system as well:
  // only administrators may write there, so the elevated update keeps its own copy of the
  // installer in it. An error where the system has none.
  virtual Result<std::string> programFilesDirectory();
};

ProcessRunner& processRunner();
void replaceProcessRunner(ProcessRunner* replacement);  // tests; nullptr restores
ProcessRunner& platformProcessRunner();                 // defined per platform
Result<std::string> platformProgramFilesDirectory();    // defined per platform

// The one text of every failed elevated start: a refused prompt and every other failure.
const Error& errShellExecute();

// Quotes one argument by the usual Windows rules (the ones CommandLineToArgvW and the C
// runtime undo): unchanged unless it is empty or holds a blank, tab or double quote.
std::string quoteWindowsArgument(std::string_view arg);
// The arguments, each quoted as above, joined with single blanks.
std::string joinWindowsArguments(const std::vector<std::string>& args);
// The reverse: the arguments a program reads from the tail of its command line by the same
// rules (blanks separate outside quotes; 2n backslashes and a quote give n backslashes and
// open or close quotes, 2n+1 give n and a literal quote; "" inside quotes is one quote).
std::vector<std::string> splitWindowsArguments(std::string_view tail);

// The running program's own path as the system reports it.
std::optional<std::string> executablePath();

}  // namespace orvane
