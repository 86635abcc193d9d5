#pragma once
// The elevated steps (tunnel install and removal, and the update's wait-then-install) run in
// Windows' own cmd.exe, which reads them from its command line and never from a file:
//
//   "C:\Windows\system32\cmd.exe" /d /e:on /v:off /s /c "<step> & <step> & ..."
//
// so no program of the user can change them between the elevation prompt and their end. The
// command line is UTF-16, so every path arrives as it is, whatever the console's code page.
// What cmd.exe itself would read from places any program of the user may write is kept out:
// - /d skips the AutoRun commands of the registry; /e:on and /v:off fix the parsing whatever
//   the user's registry says (with delayed expansion a "!" in a path would be replaced);
// - /s: cmd drops the first and the last quote of the rest, and reads the rest as written;
// - programs are named by full path in the system folder, never looked up in the current
//   folder or the PATH; pipes join only such programs (an internal command in a pipe would
//   run in a new "%ComSpec%", which the environment names);
// - the text holds at most one "%": cmd replaces "%<any text>%" by the environment variable
//   of that name, and the user may define a variable with any name. So a command has at most
//   one loop (its "%i"), waits that follow are written out, and values never hold a "%".
// Results are judged by the callers afterwards, never by the command's own exit code.
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace orvane {

// One elevated cmd.exe: the program and the parameters handed to the shell.
struct ElevatedCmd {
  std::string exe;                  // "C:\Windows\system32\cmd.exe"
  std::string parameters;           // /d /e:on /v:off /s /c "<steps>"
  std::string commandLine() const;  // both, as logged
};

// The longest command line cmd.exe accepts.
inline constexpr size_t kCmdLineLimit = 8191;

// "C:\Windows\system32\<fileName>" with the quotes: a program of Windows itself.
std::string cmdSystemTool(std::string_view fileName);

// `value` in double quotes, for a fixed path or name. Fails for a value that would not stay
// itself there: one holding a double quote, "%", a control character, or ending in "\" (the
// started program would read the closing quote as part of it).
Result<std::string> cmdQuoted(std::string_view value);
// A path in double quotes as above; a path holding "%" is written in its short (8.3) form
// when Windows keeps one without it.
Result<std::string> cmdQuotedPath(const std::string& path);

// set "a=" & set "b=": the flags of the waits start unset, whatever the environment holds.
std::string cmdClearFlags(std::initializer_list<std::string_view> flags);
// "C:\Windows\system32\timeout.exe" /t <seconds> /nobreak >nul
std::string cmdPause(int seconds);
// (if defined <flag> <pause 1 s>) & set "<flag>=1": waits a second every time but the first.
std::string cmdPauseAfterFirst(std::string_view flag);
// if errorlevel 0 if not errorlevel 1 set "<flag>=1": the command before it exited with 0.
// (Not "&&" or "||": Wine's cmd runs both branches, and its tests would prove nothing.)
std::string cmdFlagIfSucceeded(std::string_view flag);
// if errorlevel 1 set "<flag>=1": the command before it failed.
std::string cmdFlagIfFailed(std::string_view flag);
// (for /l %i in (1,1,<times>) do (if not defined <flag> (<body>))): runs body at most
// `times` times, until it sets <flag>. Holds the one "%" a command may have.
std::string cmdLoop(int times, std::string_view flag, std::string_view body);
// (if not defined <flag> (<body>)) & ... written out `times` times: the same without "%",
// for a second wait in one command.
std::string cmdLoopWrittenOut(int times, std::string_view flag, std::string_view body);

// cmd.exe with `steps` joined by " & ". Fails when the text holds more than one "%" or the
// command line is longer than cmd.exe accepts.
Result<ElevatedCmd> elevatedCmd(const std::vector<std::string>& steps);
// Starts it through one elevation prompt; with `wait`, returns once it has ended. The error
// is errShellExecute() when nothing was started.
Error runElevatedCmd(const ElevatedCmd& cmd, bool wait);

}  // namespace orvane
