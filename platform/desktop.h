#pragma once
// Starting the desktop's own programs for the user: the browser or mail program, Notepad,
// the clipboard tool. Unlike the hidden tool runs of the tunnel steps, nothing is read back
// and a failure has no effect beyond the program not appearing.
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace orvane {

class DesktopLauncher {
 public:
  virtual ~DesktopLauncher() = default;
  // Starts `program` with `args` (each quoted by the usual Windows rules) without waiting,
  // with its window shown. It inherits no handle of ours, so it can never hold a pipe of a
  // hidden tool run open.
  virtual Error start(const std::string& program, const std::vector<std::string>& args) = 0;
  // Runs `program` hidden with `input` on its standard input (written from a task of its
  // own, then closed) and waits for its end, at most `limit`: a program still running then
  // is left to itself and the call returns errStillRunning.
  virtual Error runWithInput(const std::string& program, const std::vector<std::string>& args,
                             std::string_view input, std::chrono::milliseconds limit) = 0;
};

extern const Error errStillRunning;  // "o programa não terminou no prazo"

DesktopLauncher& desktopLauncher();
void replaceDesktopLauncher(DesktopLauncher* replacement);  // tests; nullptr restores
DesktopLauncher& platformDesktopLauncher();                 // defined per platform

}  // namespace orvane
