#pragma once
// A simulated Windows behind the process and elevation seams, for tests and the local
// walkthrough: a service manager holding WireGuard tunnel services, their interfaces and
// addresses, the tools sc.exe, netsh.exe and wireguard.exe as far as we use them, and a
// small cmd.exe that carries out our elevated batch scripts line by line. Time passes
// only through the clock seam (the scripts' "timeout" sleeps through it).
//
// Faults users meet can be switched on: a refused elevation prompt, a service that never
// reaches RUNNING, an address that never appears, an uninstall that fails, a tool that
// cannot start, a missing wireguard.exe.
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/process.h"

namespace orvane {

class SimulatedWindows final : public ProcessRunner {
 public:
  enum class Language { kEnglish, kPortuguese };  // what sc.exe and netsh.exe print
  enum class ServiceState { kAbsent, kStartPending, kRunning, kStopped };

  struct Faults {
    bool refuseElevation = false;      // the user answers "No" to every prompt
    bool serviceNeverRuns = false;     // the service stays START_PENDING
    bool addressNeverAppears = false;  // "netsh ... add address" always fails
    int uninstallFailures = 0;         // uninstalls that leave the service; -1: all of them
    bool wireguardMissing = false;     // no wireguard.exe where the application expects it
    std::set<std::string> toolsThatCannotStart;  // file names, e.g. "sc.exe"
    std::optional<std::string> scOutput;         // printed by sc.exe instead of its own text
  };

  // One answer of the elevation prompt.
  struct Elevation {
    std::string exe;
    std::string parameters;  // as the shell receives them (lpParameters)
    bool wait = false;
    bool refused = false;
    std::string script;  // the batch file's bytes, for "cmd.exe /c <script>"
  };

  ProcessOutput runHidden(const std::string& program,
                          const std::vector<std::string>& args) override;
  Error shellExecElevated(const std::string& exe, const std::vector<std::string>& args,
                          bool wait) override;

  // Set-up and inspection. Faults may be changed between calls.
  std::string wireguardPath;  // where the application's wireguard.exe is
  Faults faults;
  Language language = Language::kEnglish;
  std::chrono::milliseconds startDelay{3000};  // from install to RUNNING

  void installServiceNow(const std::string& tunnel, std::vector<std::string> addresses,
                         ServiceState state);
  ServiceState serviceState(const std::string& tunnel);
  // The interface's addresses; empty when the interface is not up (service not running).
  std::vector<std::string> interfaceAddresses(const std::string& tunnel);
  std::vector<Elevation> elevations() const;
  // Every command the scripts and tools carried out, quotes removed, e.g.
  // "netsh interface ipv4 add address name=orvane address=10.1.1.9 mask=255.255.255.0 ...".
  std::vector<std::string> commands() const;
  int countCommands(const std::string& prefix) const;
  // Script lines the simulated cmd.exe did not understand, lines without CR LF, loops
  // that never end: a correct script leaves this empty.
  std::vector<std::string> scriptProblems() const;
  int hiddenRuns(const std::string& tool) const;

 private:
  struct Service {
    std::chrono::system_clock::time_point installedAt;
    std::vector<std::string> configAddresses;
    std::vector<std::string> extraAddresses;
    bool stopped = false;
  };
  struct Outcome {  // of one simple command
    std::string out, err;
    int errorlevel = 0;
    std::optional<std::string> jumpTo;  // a goto
  };
  struct Batch;

  void runScript(const std::string& script);
  Outcome runCommandLine(Batch& batch, const std::string& line);
  Outcome runSimple(Batch& batch, const std::vector<std::string>& words, const std::string& input);
  Outcome sc(const std::vector<std::string>& args);
  Outcome netsh(const std::vector<std::string>& args);
  Outcome wireguard(const std::vector<std::string>& args);
  Outcome notRecognized(const std::string& program);
  ServiceState stateLocked(const std::string& tunnel);
  void record(const std::vector<std::string>& words);
  void problem(const std::string& text);

  mutable std::mutex mu_;
  std::map<std::string, Service> services_;  // by tunnel name
  std::vector<Elevation> elevations_;
  std::vector<std::string> commands_;
  std::vector<std::string> problems_;
  std::map<std::string, int> hiddenRuns_;
};

}  // namespace orvane
