#pragma once
// How the tunnel and update steps start outside programs: hidden tools whose output they
// read, and elevated programs (one Windows elevation prompt each).
#include <string>
#include <vector>

#include "core/paths.h"
#include "platform/process.h"

namespace orvane {

// Runs `name` hidden and waits; returns its output (also on error) and logs one line
// "$ <program file name> <args> → err=<error or <nil>>".
ProcessOutput runHidden(const std::string& name, const std::vector<std::string>& args);

// Starts `exe` elevated ("runas") with `args` quoted by the Windows rules; the error is
// errShellExecute() when nothing started. Work for cmd.exe goes through runElevatedCmd
// (tunnel/elevated_cmd.h) instead: cmd reads its command line by rules of its own.
Error shellExecElevated(const std::string& exe, const std::vector<std::string>& args, bool wait);
Error runElevated(const std::string& exe, const std::vector<std::string>& args);
Error runElevatedNoWait(const std::string& exe, const std::vector<std::string>& args);

// WireGuard for Windows' program beside our own executable.
std::string wgExe();
// Our own executable's path, or "Orvane Connect.exe" when the system cannot tell.
std::string mustExe();
inline std::string scExe() { return systemToolPath("sc.exe"); }
inline std::string netshExe() { return systemToolPath("netsh.exe"); }

}  // namespace orvane
