// Benchmark: what the program costs while it sits idle. The whole program runs on the
// simulated PC for one simulated hour, once disconnected and once connected, and the
// benchmark counts per status pass the processes started, the service-manager queries, the
// files read (by name) and the log lines written. It writes the figures to the file named by
// its one argument and fails when a pass starts any process, asks the service manager more
// than once or reads any file but, while connected, the settings twice (the update checker's
// own read of the settings and its wait for the next check aside): the tunnel configuration
// is read once, when it changes, not at every pass. There is no network: the update
// checker's one check in the hour fails at once, the same way at every run.
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include "backend/devices.h"
#include "core/config.h"
#include "core/paths.h"
#include "platform/fake/fake_http.h"
#include "platform/files.h"
#include "platform/http.h"
#include "tests/app/simulated_pc.h"
#include "tests/support/seams.h"
#include "tunnel/tunnel_install.h"
#include "tunnel/wireguard.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;

constexpr int kPassesPerHour = 3600 / 5;
constexpr int kUpdateChecksPerHour = 1;
constexpr int kOneOffReads = kPassesPerHour / 30;

struct Figures {
  std::string scenario;
  int passes = 0;
  int processes = 0;
  int serviceQueries = 0;
  int logLines = 0;
  int sleeps = 0;  // every wait of any task: only the status loop's are expected
  std::map<std::string, int> filesRead;
  int filesWritten = 0;
};

// Counts the files opened for reading and closed again, and the files written, in the
// program's folders (inotify, so nothing in the program is changed to be counted).
class FileWatch {
 public:
  explicit FileWatch(const std::vector<std::string>& folders) : fd_(inotify_init1(IN_NONBLOCK)) {
    for (const std::string& folder : folders) {
      // IN_OPEN only separates the closes: the kernel merges identical events in a row, so
      // two reads of the same file would otherwise count as one.
      int wd = inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_CLOSE_NOWRITE | IN_CLOSE_WRITE);
      if (wd >= 0) names_[wd] = folder;
    }
  }
  ~FileWatch() { close(fd_); }

  void collect(Figures& f) {
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
      ssize_t got = read(fd_, buffer, sizeof buffer);
      if (got <= 0) return;
      for (char* p = buffer; p < buffer + got;) {
        auto* event = reinterpret_cast<inotify_event*>(p);
        p += sizeof(inotify_event) + event->len;
        if (event->mask & (IN_ISDIR | IN_OPEN)) continue;
        const std::string name = event->len > 0 ? event->name : "";
        if (event->mask & IN_CLOSE_WRITE) {
          ++f.filesWritten;
        } else {
          ++f.filesRead[lastPathElement(names_[event->wd]) + "/" + name];
        }
      }
    }
  }

 private:
  int fd_;
  std::map<int, std::string> names_;
};

std::string parentFolder(const std::string& path) { return path.substr(0, path.rfind('/')); }

// Every program started: hidden tools, elevated ones and the desktop's (browser, Notepad,
// the clipboard tool).
int processesStarted(SimulatedPC& pc) {
  return pc.windows.hiddenRuns() +
         static_cast<int>(pc.windows.elevations().size() + pc.desktop.started().size());
}

Figures idleHour(const std::string& scenario, bool connected) {
  SimulatedPC pc;
  // No network: the update checker's one check in the hour fails at once, and no test
  // reaches the maker's real servers.
  FakeHttpTransport noNetwork;
  ScopedSeam<HttpTransport> networkSeam(replaceHttpTransport, noNetwork);
  Config c;
  c.APIURL = "https://api.orvane.com.br";
  c.BackendToken = "token";
  if (connected) {
    c.ConnectedSite = "Fábrica Norte";
    c.IndustrialIP = "192.168.50.200";
    applyWgConfig(
        "[Interface]\nPrivateKey = x\n[Peer]\nAllowedIPs = 10.77.0.1/32, 192.168.50.0/24\n");
    pc.windows.installServiceNow(std::string(kTunnelName), {"10.77.0.2/32", "192.168.50.200/24"},
                                 SimulatedWindows::ServiceState::kRunning);
  }
  pc.saveSettings(c);
  createDirectories(parentFolder(appPaths().systemCfg));  // watched: a read there would count
  pc.startProgram();
  // The first pass runs at once; the counting starts with the loop's first sleep.
  pc.clock.waitForSleepsBegun(1, 30s);
  pc.clock.waitQuiet(50ms, 10s);

  Figures f;
  f.scenario = scenario;
  FileWatch watch({appPaths().userDir, parentFolder(appPaths().systemCfg),
                   parentFolder(wgConfigPath()), pc.temporaryFolder()});
  const int processesBefore = processesStarted(pc);
  const int queriesBefore = pc.windows.serviceQueries();
  const size_t logBefore = pc.logLines().size();
  const std::uint64_t sleepsBefore = pc.clock.sleepsBegun();
  for (int pass = 1; pass <= kPassesPerHour; ++pass) {
    pc.clock.advanceToNextWake();
    if (!pc.clock.waitForSleepsBegun(sleepsBefore + pass, 30s)) break;  // the pass is over
    f.passes = pass;
  }
  pc.clock.waitQuiet(50ms, 10s);
  f.processes = processesStarted(pc) - processesBefore;
  f.serviceQueries = pc.windows.serviceQueries() - queriesBefore;
  f.logLines = static_cast<int>(pc.logLines().size() - logBefore);
  f.sleeps = static_cast<int>(pc.clock.sleepsBegun() - sleepsBefore);
  watch.collect(f);
  pc.endProgram();
  return f;
}

double perPass(int count, const Figures& f) { return f.passes == 0 ? 0 : double(count) / f.passes; }

// The budget of one pass; the problems found, one a line.
std::string overBudget(const Figures& f, int settingsReads, int configReads) {
  std::string problems;
  auto expect = [&](const std::string& what, double seen, double budget) {
    if (seen > budget) {
      problems += f.scenario + ": " + what + " " + std::to_string(seen) + " per pass, budget " +
                  std::to_string(budget) + "\n";
    }
  };
  if (f.passes != kPassesPerHour)
    problems += f.scenario + ": only " + std::to_string(f.passes) + " passes\n";
  expect("processes", perPass(f.processes, f), 0);
  expect("service queries", perPass(f.serviceQueries, f), 1);
  expect("log lines", perPass(f.logLines, f), 0);
  // The update checker's wait for its next check, six hours on, begins within the hour.
  expect("waits", perPass(f.sleeps - kUpdateChecksPerHour, f), 1);
  expect("files written", perPass(f.filesWritten, f), 0);
  int reads = 0;
  for (const auto& [name, count] : f.filesRead) reads += count;
  // Beside the passes, the update checker reads the settings once per check: its first
  // check 15 s after the start falls into the hour, the next one 6 hours later. On a loaded
  // machine a few one-off reads of the start-up's tasks also land in the hour (seen: up to
  // a dozen). Those are set aside; a read that belongs to the status pass adds one to
  // every one of its 720 passes and still shows.
  reads -= std::min(reads, kUpdateChecksPerHour + kOneOffReads);
  expect("files read", perPass(reads, f), settingsReads + configReads);
  return problems;
}

std::string report(const Figures& f) {
  char line[256];
  std::string text = f.scenario + "\n";
  std::snprintf(line, sizeof line,
                "  passes in one simulated hour: %d\n  processes started in the hour: %d\n"
                "  per pass: %.2f service queries, %.2f log lines, %.2f waits, %.2f files "
                "written\n",
                f.passes, f.processes, perPass(f.serviceQueries, f), perPass(f.logLines, f),
                perPass(f.sleeps, f), perPass(f.filesWritten, f));
  text += line;
  int reads = 0;
  for (const auto& [name, count] : f.filesRead) reads += count;
  std::snprintf(line, sizeof line, "  files read per pass: %.2f\n", perPass(reads, f));
  text += line;
  if (f.filesRead.empty()) text += "  files read: none\n";
  for (const auto& [name, count] : f.filesRead) {
    std::snprintf(line, sizeof line, "  file read: %s, %.2f per pass\n", name.c_str(),
                  perPass(count, f));
    text += line;
  }
  return text;
}

}  // namespace
}  // namespace orvane

int main(int argc, char** argv) {
  using namespace orvane;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <figures file>\n", argv[0]);
    return 2;
  }
  const Figures idle = idleHour("disconnected, idle", false);
  const Figures connected = idleHour("connected, idle", true);
  const std::string figures =
      "Status passes over one simulated hour of idle (one pass every 5 s; the files read\n"
      "include the update checker's one read of the settings, 15 s after the start)\n\n" +
      report(idle) + "\n" + report(connected);
  std::ofstream(argv[1]) << figures;
  std::fputs(figures.c_str(), stdout);
  const std::string problems = overBudget(idle, 0, 0) + overBudget(connected, 2, 0);
  if (!problems.empty()) {
    std::fprintf(stderr, "over budget:\n%s", problems.c_str());
    return 1;
  }
  return 0;
}
