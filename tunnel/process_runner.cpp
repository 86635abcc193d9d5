/*
 * Wraps the shared process runner: hidden runs go through it and leave one log line each, and
 * elevated runs get their argument list joined by Windows quoting rules before the shell starts
 * them, with or without waiting.
 */
#include "tunnel/process_runner.h"

#include "core/log.h"
#include "core/paths.h"
#include "platform/files.h"

namespace orvane {

ProcessOutput runHidden(const std::string& name, const std::vector<std::string>& args) {
  ProcessOutput result = processRunner().runHidden(name, args);
  std::string joined;
  // Spaces only, no quoting: this text is just for the log, and the program gets `args` as given.
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) joined += ' ';
    joined += args[i];
  }
  logf("$ %s %s → err=%v", lastPathElement(name), joined, result.err);
  return result;
}

Error shellExecElevated(const std::string& exe, const std::vector<std::string>& args, bool wait) {
  return processRunner().shellExecElevated(exe, joinWindowsArguments(args), wait);
}

Error runElevated(const std::string& exe, const std::vector<std::string>& args) {
  return shellExecElevated(exe, args, true);
}

Error runElevatedNoWait(const std::string& exe, const std::vector<std::string>& args) {
  return shellExecElevated(exe, args, false);
}

std::string wgExe() { return joinPath({appPaths().installDir, "wireguard.exe"}); }

std::string mustExe() { return executablePath().value_or("Orvane Connect.exe"); }

}  // namespace orvane
