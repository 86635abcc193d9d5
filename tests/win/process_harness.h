#pragma once
// Starts programs that sit beside the test program, with a changed environment, and waits
// for them with a time limit (these are real processes, so the waits are real too).
#include <windows.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/win/handle.h"

namespace orvane {

struct StartedProgram {
  UniqueHandle process;
  DWORD id = 0;
};

// The directory of the running test program, where the product and helpers are built.
std::string programDirectory();

// Starts `name` from programDirectory() with `args` (each quoted) and the current
// environment with `overrides` applied (an empty value removes the variable), in
// `workingDirectory` when one is given.
StartedProgram startProgram(const std::string& name, const std::vector<std::string>& args,
                            const std::map<std::string, std::string>& overrides,
                            const std::string& workingDirectory = "");

// The exit code, or nullopt if the process is still running after `milliseconds`.
std::optional<DWORD> waitForExit(const StartedProgram& program, DWORD milliseconds);
// The same, handling this thread's window messages meanwhile: a program with windows of
// its own sends messages to ours (when the active window changes) and waits for answers.
std::optional<DWORD> waitForExitHandlingMessages(const StartedProgram& program, DWORD milliseconds);

// The hidden top-level window that owns the tray icon of process `processId`, or null.
HWND findTrayWindow(DWORD processId);

}  // namespace orvane
