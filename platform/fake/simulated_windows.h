#pragma once
// A simulated Windows behind the process, elevation and service-manager seams, for tests
// and the local walkthrough: a service manager holding WireGuard tunnel services, their
// interfaces and addresses, the tools sc.exe, netsh.exe, find.exe, timeout.exe, tasklist.exe,
// certutil.exe, icacls.exe and wireguard.exe as far as we use them, and a small cmd.exe
// (simulated_cmd.h) that runs what the elevated steps hand it. Time passes only through the
// clock seam (timeout sleeps through it).
//
// Faults users meet can be switched on: a refused elevation prompt, a service that never
// reaches RUNNING, an address that never appears, an uninstall that fails, a tool that
// cannot start, a missing wireguard.exe. So can what a hostile program running as the user
// may prepare for an elevated cmd.exe (see UserSettings and Faults::tamperWithFilesIn).
#include <chrono>
#include <iosfwd>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/fake/simulated_cmd.h"
#include "platform/process.h"
#include "platform/service_manager.h"

namespace orvane {

class SimulatedWindows final : public ProcessRunner, public ServiceManager {
 public:
  enum class Language { kEnglish, kPortuguese };  // what sc.exe and netsh.exe print
  enum class ServiceState { kAbsent, kStartPending, kRunning, kStopped };

  struct Faults {
    bool refuseElevation = false;      // the user answers "No" to every prompt
    int grantedElevations = -1;        // or to every prompt after this many "Yes"
    bool serviceNeverRuns = false;     // the service stays START_PENDING
    bool addressNeverAppears = false;  // "netsh ... add address" always fails
    int uninstallFailures = 0;         // uninstalls that leave the service; -1: all of them
    bool wireguardMissing = false;     // no wireguard.exe where the application expects it
    std::set<std::string> toolsThatCannotStart;  // file names, e.g. "sc.exe"
    std::optional<std::string> scOutput;         // printed by sc.exe instead of its own text
    bool serviceManagerUnreachable = false;      // every service query fails (access denied)
    bool icaclsFails = false;  // icacls.exe cannot change any access list ("Access is denied.")
    // A program of the user adds this line to every file in `tamperWithFilesIn` between the
    // prompt and the moment the elevated cmd.exe reads it.
    std::string tamperWithFilesIn;
    std::string tamperLine;
  };

  // What any program running as the user can set up beforehand and an elevated cmd.exe
  // would read: the environment, the Command Processor keys, files in cmd's current folder
  // (where it looks first for a program named without a path) and an App Paths entry that
  // the shell follows for a bare "cmd.exe".
  struct UserSettings : SimulatedCmd::UserSettings {
    std::set<std::string> plantedPrograms;  // file names, e.g. "timeout.exe"
    bool cmdInAppPaths = false;
  };

  // One answer of the elevation prompt.
  struct Elevation {
    std::string exe;
    std::string parameters;  // as the shell receives them (lpParameters)
    bool wait = false;
    bool refused = false;
    std::string cmdText;  // cmd.exe: what it ran after its own reading of /c
  };

  ProcessOutput runHidden(const std::string& program,
                          const std::vector<std::string>& args) override;
  Error shellExecElevated(const std::string& exe, const std::string& parameters,
                          bool wait) override;
  std::string systemDirectory() override { return systemFolder; }
  // The service manager's answer, as the query with connect and query-status rights gets it.
  ServiceQuery queryService(const std::string& name) override;
  Result<std::string> programFilesDirectory() override;

  // Set-up and inspection. Faults may be changed between calls.
  std::string systemFolder = "C:\\Windows\\System32";
  std::string wireguardPath;  // where the application's wireguard.exe is
  Faults faults;
  UserSettings user;
  Language language = Language::kEnglish;
  std::chrono::milliseconds startDelay{3000};  // from install to RUNNING
  // Image names tasklist.exe shows as running, e.g. "Orvane Connect.exe".
  std::set<std::string> runningImages;
  // The folder of the installed programs, a real folder of the test; empty: none.
  std::string programFilesFolder;

  void installServiceNow(const std::string& tunnel, std::vector<std::string> addresses,
                         ServiceState state);
  ServiceState serviceState(const std::string& tunnel);
  // The interface's addresses; empty when the interface is not up (service not running).
  std::vector<std::string> interfaceAddresses(const std::string& tunnel);
  std::vector<Elevation> elevations() const;
  // Every program run, by the elevated cmd.exe, by the shell or hidden: the Windows tools by
  // their bare names and the others by file name, then their arguments as they read them
  // (Windows rules), e.g. "netsh interface ipv4 add address name=orvane address=10.1.1.9 ...".
  // A program planted by the user shows as "PLANTADO <file name> ...".
  std::vector<std::string> commands() const;
  int countCommands(const std::string& prefix) const;
  // What the simulated cmd.exe did not understand or would have run differently than meant
  // (unknown commands, loops that never end, pipes with internal commands, ...): a correct
  // command leaves this empty.
  std::vector<std::string> scriptProblems() const;
  int hiddenRuns(const std::string& tool) const;
  int hiddenRuns() const;  // of every program
  int serviceQueries() const;
  // An access list icacls.exe set on a folder: whether it still inherits its parent's, and
  // the grants as given ("*S-1-5-18:(OI)(CI)F"). A folder that md makes again has none.
  struct AccessList {
    bool inherits = true;
    std::vector<std::string> grants;
    bool operator==(const AccessList&) const = default;
    // As a failed test shows it: "não herda *S-1-5-18:(OI)(CI)F ...".
    friend void PrintTo(const AccessList& list, std::ostream* out);
  };
  std::optional<AccessList> accessList(const std::string& folder) const;
  // Each file cmd's copy made, with the access list its folder had at that moment (none: the
  // folder still had only the rights it inherits).
  struct FileCopy {
    std::string to;
    std::optional<AccessList> folderList;
  };
  std::vector<FileCopy> copies() const;
  // The programs other than Windows' own tools and wireguard.exe that were started, by full
  // path, each with the SHA-256 of its file as it was when it started.
  struct StartedProgram {
    std::string path, sha256;
  };
  std::vector<StartedProgram> startedPrograms() const;

 private:
  struct Service {
    std::chrono::system_clock::time_point installedAt;
    std::vector<std::string> configAddresses;
    std::vector<std::string> extraAddresses;
    bool stopped = false;
  };
  using Outcome = SimulatedCmd::Outcome;

  std::string runCmd(const std::string& parameters);
  std::optional<std::string> findProgram(const std::string& word);
  Outcome runProgram(const std::string& path, const std::string& argumentText,
                     const std::string& input);
  void tamper();
  Outcome sc(const std::vector<std::string>& args);
  Outcome netsh(const std::vector<std::string>& args);
  Outcome wireguard(const std::vector<std::string>& args);
  Outcome find(const std::vector<std::string>& args, const std::string& input);
  Outcome timeout(const std::vector<std::string>& args);
  Outcome tasklist(const std::vector<std::string>& args);
  Outcome certutil(const std::vector<std::string>& args);
  Outcome icacls(const std::vector<std::string>& args);
  void filesChanged(const std::string& verb, const std::vector<std::string>& paths);
  ServiceState stateLocked(const std::string& tunnel);
  void record(const std::string& program, const std::vector<std::string>& args);
  void problem(const std::string& text);
  bool isSystemTool(const std::string& path, const std::string& tool) const;

  mutable std::mutex mu_;
  std::map<std::string, Service> services_;  // by tunnel name
  std::vector<Elevation> elevations_;
  std::vector<std::string> commands_;
  std::vector<std::string> problems_;
  std::map<std::string, int> hiddenRuns_;
  int serviceQueries_ = 0;
  std::vector<StartedProgram> startedPrograms_;
  std::map<std::string, AccessList> accessLists_;  // by folderKey()
  std::vector<FileCopy> copies_;
};

}  // namespace orvane
