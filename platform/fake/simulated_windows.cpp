/*
 * Simulates the parts of Windows that elevated scripts and hidden tool runs touch: a service table
 * of tunnel services, the console tools sc, netsh, find, timeout, tasklist, certutil and icacls,
 * wireguard.exe, the shell's elevation and a cmd.exe run through SimulatedCmd. runHidden and
 * shellExecElevated are the entry points. An elevated cmd goes through runCmd, whose Host
 * callbacks lead to findProgram and runProgram and from there to the tool handlers. All shared
 * state sits behind mu_, and each method locks it only around its own reads and writes, so
 * handlers call record, problem and accessList before taking the lock. A service counts as
 * start-pending until startDelay has passed since installedAt, and stateLocked decides this afresh
 * on each query.
 */
#include "platform/fake/simulated_windows.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <ostream>

#include "base/format.h"
#include "base/sha256.h"
#include "base/text.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace orvane {
namespace {

// Service names are this prefix followed by the tunnel's name, which is the key of services_. A
// name that lacks the prefix, or is only the prefix, counts as no service.
constexpr std::string_view kServicePrefix = "WireGuardTunnel$";
const char* const kNotFound = "O sistema não pode encontrar o arquivo especificado.";

// Takes the text after the last backslash or slash, so both separators work. A path without either
// comes back whole, and a path ending in a separator gives an empty name.
std::string fileName(std::string_view path) {
  size_t slash = path.find_last_of("\\/");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Drops every double quote wherever it stands, not just an outer pair, so "x y" becomes x y and a
// quote in the middle goes too.
std::string unquote(std::string_view word) {
  std::string out;
  for (char c : word) {
    if (c != '"') out += c;
  }
  return out;
}

// Accepts an optional leading minus and at most nine characters in all, digits only after the
// sign, so stol cannot overflow a long. Empty text, "-" alone, "+5" and "1.0" all give nullopt.
std::optional<long> toNumber(const std::string& text) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  size_t i = text[0] == '-' ? 1 : 0;
  if (i == text.size()) return std::nullopt;
  for (size_t k = i; k < text.size(); ++k) {
    if (!std::isdigit(static_cast<unsigned char>(text[k]))) return std::nullopt;
  }
  return std::stol(text);
}

bool looksLikeIPv4(const std::string& text) {
  int parts = 0;
  size_t start = 0;
  while (true) {
    size_t dot = text.find('.', start);
    auto number = toNumber(text.substr(start, dot - start));
    if (!number || *number < 0 || *number > 255) return false;
    ++parts;
    if (dot == std::string::npos) return parts == 4;
    start = dot + 1;
  }
}

// "key=value" arguments of netsh, keys in lower case, quotes removed.
std::map<std::string, std::string> keyValues(const std::vector<std::string>& args, size_t from) {
  std::map<std::string, std::string> values;
  for (size_t i = from; i < args.size(); ++i) {
    size_t eq = args[i].find('=');
    if (eq == std::string::npos) continue;
    values[toLowerAscii(args[i].substr(0, eq))] = unquote(args[i].substr(eq + 1));
  }
  return values;
}

// The "Address = 10.8.0.5/32, fd00::5/128" lines of a WireGuard configuration.
std::vector<std::string> configAddresses(const std::string& config) {
  std::vector<std::string> addresses;
  size_t start = 0;
  while (start < config.size()) {
    size_t end = config.find('\n', start);
    std::string line = config.substr(start, end == std::string::npos ? end : end - start);
    start = end == std::string::npos ? config.size() : end + 1;
    line.erase(std::remove_if(line.begin(), line.end(),
                              [](char c) { return std::isspace(static_cast<unsigned char>(c)); }),
               line.end());
    if (!line.starts_with("Address=")) continue;
    std::string list = line.substr(8);
    size_t from = 0;
    while (from <= list.size()) {
      size_t comma = list.find(',', from);
      std::string entry = list.substr(from, comma == std::string::npos ? comma : comma - from);
      entry = entry.substr(0, entry.find('/'));
      if (looksLikeIPv4(entry)) addresses.push_back(entry);
      if (comma == std::string::npos) break;
      from = comma + 1;
    }
  }
  return addresses;
}

// A folder's path as a key: Windows compares paths without case, and "a/b/" is "a/b".
std::string folderKey(const std::string& path) {
  // Normalizes dot segments and repeated separators lexically, without looking at the disk. It
  // then trims trailing slashes but keeps a lone "/", and folds ASCII case, so "A/b/" and "a/B"
  // share a key.
  std::string key = std::filesystem::path(path).lexically_normal().generic_string();
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  return toLowerAscii(key);
}

}  // namespace

// --- the seam -------------------------------------------------------------------------------

ProcessOutput SimulatedWindows::runHidden(const std::string& program,
                                          const std::vector<std::string>& args) {
  // The tool is chosen by its lower-cased file name alone, so whatever folder comes before
  // "sc.exe" is ignored here.
  const std::string tool = toLowerAscii(fileName(program));
  {
    std::lock_guard lock(mu_);
    // The run is counted before the fault check, so a tool that cannot start still shows in
    // hiddenRuns.
    ++hiddenRuns_[tool];
    if (faults.toolsThatCannotStart.count(tool) > 0) return {{}, Error::make(kNotFound)};
  }
  Outcome outcome;
  if (tool == "sc.exe") {
    outcome = sc(args);
  } else if (tool == "netsh.exe") {
    outcome = netsh(args);
  } else {
    return {{}, Error::make(kNotFound)};
  }
  Error err;
  // Output and error text are joined, as a hidden console would capture them. Any nonzero exit
  // becomes an error carrying its code, and the text is still returned.
  if (outcome.exitCode != 0) err = errorf("exit status %d", outcome.exitCode);
  return {outcome.out + outcome.err, err};
}

Error SimulatedWindows::shellExecElevated(const std::string& exe, const std::string& parameters,
                                          bool wait) {
  // Every call ends up in elevations_, refused or not. cmdText is filled only when cmd.exe
  // actually ran.
  Elevation elevation{exe, parameters, wait};
  bool refused = false, isWireguard = false, hijacked = false;
  {
    std::lock_guard lock(mu_);
    // The cap counts earlier elevations that were granted. With grantedElevations = 1, the first
    // call sees 0 and goes through, and the second sees 1 and is refused. A negative cap sets no
    // limit.
    const auto granted = std::count_if(elevations_.begin(), elevations_.end(),
                                       [](const Elevation& e) { return !e.refused; });
    refused = faults.refuseElevation ||
              (faults.grantedElevations >= 0 && granted >= faults.grantedElevations);
    isWireguard = equalsIgnoringCase(exe, wireguardPath) && !faults.wireguardMissing;
    // The shell follows the user's App Paths entry for a bare name.
    hijacked = user.cmdInAppPaths && equalsIgnoringCase(exe, "cmd.exe");
  }
  // A full system-folder path and the bare name both count as cmd.exe. Any other program that is
  // not the configured wireguard path fails like a failed ShellExecute, logged with refused false
  // when no refusal fault applied.
  const bool isCmd = isSystemTool(exe, "cmd.exe") || equalsIgnoringCase(exe, "cmd.exe");
  if (refused || (!isCmd && !isWireguard)) {
    elevation.refused = refused;
    std::lock_guard lock(mu_);
    elevations_.push_back(elevation);
    return errShellExecute();
  }
  // A hijacked cmd runs nothing: its parameters are only logged under the planted name. The lock
  // is released before these branches because every handler takes mu_ itself.
  if (hijacked) {
    record("PLANTADO cmd.exe", splitWindowsArguments(parameters));
  } else if (isWireguard) {
    wireguard(splitWindowsArguments(parameters));
  } else {
    elevation.cmdText = runCmd(parameters);
  }
  std::lock_guard lock(mu_);
  elevations_.push_back(elevation);
  return {};  // the shell started the program; what happened inside is not its business
}

ServiceQuery SimulatedWindows::queryService(const std::string& name) {
  std::lock_guard lock(mu_);
  // Counted before the fault check, so an unreachable service manager still counts the attempt.
  ++serviceQueries_;
  if (faults.serviceManagerUnreachable) {
    return {ServiceAnswer::kCannotAsk, Error::make("Acesso negado. (5)")};
  }
  // A name is a tunnel service only if it has kServicePrefix followed by at least one character.
  // Start-pending and stopped both answer kNotRunning.
  if (name.size() <= kServicePrefix.size() || !name.starts_with(kServicePrefix)) {
    return {ServiceAnswer::kNoSuchService, {}};
  }
  switch (stateLocked(name.substr(kServicePrefix.size()))) {
    case ServiceState::kAbsent:
      return {ServiceAnswer::kNoSuchService, {}};
    case ServiceState::kRunning:
      return {ServiceAnswer::kRunning, {}};
    case ServiceState::kStartPending:
    case ServiceState::kStopped:
      break;
  }
  return {ServiceAnswer::kNotRunning, {}};
}

// --- cmd.exe --------------------------------------------------------------------------------

std::string SimulatedWindows::runCmd(const std::string& parameters) {
  // The user's program gets its chance first, so a batch file written earlier is read by cmd with
  // the appended line in it.
  tamper();
  SimulatedCmd::Host host;
  host.run = [this](const std::string& path, const std::string& text, const std::string& input) {
    return runProgram(path, text, input);
  };
  host.find = [this](const std::string& word) { return findProgram(word); };
  host.readBatch = [](const std::string& path) -> std::optional<std::string> {
    Result<std::string> bytes = readFile(path);
    if (bytes.err) return std::nullopt;
    return bytes.value;
  };
  host.problem = [this](const std::string& text) { problem(text); };
  host.changed = [this](const std::string& verb, const std::vector<std::string>& paths) {
    filesChanged(verb, paths);
  };
  // The settings are copied under the lock, and a new SimulatedCmd is made for each call.
  // Environment, error level and switches therefore never carry from one elevated cmd to the next,
  // and changes to user during a run are not seen.
  UserSettings settings;
  {
    std::lock_guard lock(mu_);
    settings = user;
  }
  SimulatedCmd cmd(host, settings);
  return cmd.run(parameters);
}

// Compares against systemFolder + "\" + tool without regard to case, so only the full system path
// matches and a bare "sc.exe" does not.
bool SimulatedWindows::isSystemTool(const std::string& path, const std::string& tool) const {
  return equalsIgnoringCase(path, systemFolder + "\\" + tool);
}

// cmd's look-up: a path is taken as it is (when the file is there); a bare name is looked for
// in the current folder first (where the user may have planted it), then in the system folder
// (the PATH), each with the extensions .COM .EXE .BAT .CMD when it has none.
std::optional<std::string> SimulatedWindows::findProgram(const std::string& word) {
  // The system folder holds only these tools. Other names resolve only through planted programs
  // or, for paths, through the disk.
  static const char* const kTools[] = {"sc.exe",       "netsh.exe", "find.exe",     "timeout.exe",
                                       "tasklist.exe", "cmd.exe",   "certutil.exe", "icacls.exe"};
  // A word with a separator or a drive colon is a path and is used as written, never searched.
  // Known tools are accepted only at their system path, wireguard only unless it is marked
  // missing, and anything else only if the file exists on the real disk.
  if (word.find_first_of("\\/:") != std::string::npos) {
    for (const char* tool : kTools) {
      if (isSystemTool(word, tool)) return word;
    }
    std::lock_guard lock(mu_);
    if (equalsIgnoringCase(word, wireguardPath) && !faults.wireguardMissing) return word;
    if (fileExists(word)) return word;
    return std::nullopt;
  }
  const std::string lower = toLowerAscii(word);
  std::vector<std::string> names{lower};
  // A name with no dot gets the four extensions in cmd's order: "sc" tries sc.com, sc.exe, sc.bat,
  // sc.cmd. A name with a dot, such as "sc.exe", is tried only as given.
  if (lower.find('.') == std::string::npos) {
    names = {lower + ".com", lower + ".exe", lower + ".bat", lower + ".cmd"};
  }
  std::lock_guard lock(mu_);
  for (const std::string& name : names) {
    // Planted programs are checked for every candidate before any tool, so a planted "sc.bat" wins
    // over the real sc.exe for the word "sc". The returned "PLANTADO\" path is a marker that
    // runProgram recognizes, not a file.
    if (user.plantedPrograms.count(name) > 0) return "PLANTADO\\" + name;
  }
  for (const std::string& name : names) {
    for (const char* tool : kTools) {
      if (name == tool) return systemFolder + "\\" + tool;
    }
  }
  return std::nullopt;
}

SimulatedWindows::Outcome SimulatedWindows::runProgram(const std::string& path,
                                                       const std::string& argumentText,
                                                       const std::string& input) {
  // Each program reads its arguments from its command line by the Windows rules.
  const std::vector<std::string> args = splitWindowsArguments(argumentText);
  // A planted program only leaves its command line in the log and exits with 0, so a script
  // checking its result carries on.
  if (path.starts_with("PLANTADO\\")) {
    record("PLANTADO " + fileName(path), args);
    return {};
  }
  if (isSystemTool(path, "sc.exe")) return sc(args);
  if (isSystemTool(path, "netsh.exe")) return netsh(args);
  if (isSystemTool(path, "find.exe")) return find(args, input);
  if (isSystemTool(path, "timeout.exe")) return timeout(args);
  if (isSystemTool(path, "tasklist.exe")) return tasklist(args);
  if (isSystemTool(path, "certutil.exe")) return certutil(args);
  if (isSystemTool(path, "icacls.exe")) return icacls(args);
  // A nested cmd is reported as a problem and fails with exit code 1 instead of being run.
  if (isSystemTool(path, "cmd.exe")) {
    problem("cmd.exe dentro do cmd.exe não é simulado");
    return {{}, {}, 1};
  }
  bool isWireguard = false;
  {
    std::lock_guard lock(mu_);
    isWireguard = equalsIgnoringCase(path, wireguardPath);
  }
  if (isWireguard) return wireguard(args);
  // Any other program is logged by file name, and its bytes are hashed when it starts, so an
  // inspector can tell which contents ran. An unreadable file leaves an empty hash. The file is
  // read before the lock is taken.
  record(fileName(path), args);  // any other program: the update's installer, say
  Result<std::string> bytes = readFile(path);
  std::lock_guard lock(mu_);
  startedPrograms_.push_back({path, bytes.ok() ? sha256Hex(bytes.value) : ""});
  return {};
}

// What cmd's file commands did: a copy is kept with its folder's access list at that moment;
// a folder made or removed has no list of its own.
void SimulatedWindows::filesChanged(const std::string& verb,
                                    const std::vector<std::string>& paths) {
  // Expects paths as the cmd Host sends them: one folder for md and rd, source and destination for
  // copy. at() throws when fewer are given.
  std::lock_guard lock(mu_);
  // Any verb other than copy clears the stored access list of that folder, because a new or
  // removed folder has no list of its own.
  if (verb != "copy") {
    accessLists_.erase(folderKey(paths.at(0)));
    return;
  }
  FileCopy copy{paths.at(1), std::nullopt};
  // The list is found through the destination's parent folder and copied into the record, so a
  // later icacls on that folder does not change what this copy shows.
  auto list = accessLists_.find(folderKey(std::filesystem::path(paths[1]).parent_path().string()));
  if (list != accessLists_.end()) copy.folderList = list->second;
  copies_.push_back(copy);
}

// A program of the user appends its own line to every file in the folder, as it could
// between their writing and the elevated cmd.exe reading them.
void SimulatedWindows::tamper() {
  // The folder and the line are copied under the lock, and the files are written without it.
  std::string folder, line;
  {
    std::lock_guard lock(mu_);
    folder = faults.tamperWithFilesIn;
    line = faults.tamperLine;
  }
  if (folder.empty()) return;
  // With the error-code form, a missing folder gives an empty iteration instead of an exception,
  // so tampering with nothing stays silent.
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (!entry.is_regular_file()) continue;
    // Ends the line with CR LF, the ending batch files need, so the appended text reads as a
    // complete batch line.
    appendToFile(entry.path().string(), line + "\r\n");
  }
}

// --- set-up and inspection ------------------------------------------------------------------

void SimulatedWindows::installServiceNow(const std::string& tunnel,
                                         std::vector<std::string> addresses, ServiceState state) {
  std::lock_guard lock(mu_);
  if (state == ServiceState::kAbsent) {
    services_.erase(tunnel);
    return;
  }
  Service service;
  service.installedAt = clock().now();
  // Only a start-pending service keeps installedAt at now. The others are set back by startDelay,
  // so stateLocked sees them past the delay at once. With startDelay 5 s at time 100 s, a running
  // service gets 95 and counts as running, while a pending one gets 100 and stays pending until
  // 105.
  if (state != ServiceState::kStartPending) service.installedAt -= startDelay;
  service.configAddresses = std::move(addresses);
  service.stopped = state == ServiceState::kStopped;
  // The new record replaces any earlier one whole, so addresses that netsh added are cleared.
  services_[tunnel] = service;
}

SimulatedWindows::ServiceState SimulatedWindows::serviceState(const std::string& tunnel) {
  std::lock_guard lock(mu_);
  return stateLocked(tunnel);
}

std::vector<std::string> SimulatedWindows::interfaceAddresses(const std::string& tunnel) {
  std::lock_guard lock(mu_);
  // Empty unless the service is running, and running implies the entry exists, so the at() below
  // finds it. Configured addresses come first, then those added with netsh.
  if (stateLocked(tunnel) != ServiceState::kRunning) return {};
  const Service& service = services_.at(tunnel);
  std::vector<std::string> all = service.configAddresses;
  all.insert(all.end(), service.extraAddresses.begin(), service.extraAddresses.end());
  return all;
}

std::vector<SimulatedWindows::Elevation> SimulatedWindows::elevations() const {
  std::lock_guard lock(mu_);
  return elevations_;
}

std::vector<std::string> SimulatedWindows::commands() const {
  std::lock_guard lock(mu_);
  return commands_;
}

// Counts log lines that start with prefix, case-sensitively. Each line is the program name
// followed by its arguments joined by spaces, as record writes it.
int SimulatedWindows::countCommands(const std::string& prefix) const {
  std::lock_guard lock(mu_);
  return static_cast<int>(
      std::count_if(commands_.begin(), commands_.end(),
                    [&](const std::string& c) { return c.starts_with(prefix); }));
}

std::vector<std::string> SimulatedWindows::scriptProblems() const {
  std::lock_guard lock(mu_);
  return problems_;
}

int SimulatedWindows::hiddenRuns(const std::string& tool) const {
  std::lock_guard lock(mu_);
  // Lower-cased to match the keys runHidden stores, so "SC.EXE" and "sc.exe" count together.
  auto it = hiddenRuns_.find(toLowerAscii(tool));
  return it == hiddenRuns_.end() ? 0 : it->second;
}

int SimulatedWindows::hiddenRuns() const {
  std::lock_guard lock(mu_);
  int total = 0;
  for (const auto& [tool, runs] : hiddenRuns_) total += runs;
  return total;
}

int SimulatedWindows::serviceQueries() const {
  std::lock_guard lock(mu_);
  return serviceQueries_;
}

std::optional<SimulatedWindows::AccessList> SimulatedWindows::accessList(
    const std::string& folder) const {
  std::lock_guard lock(mu_);
  // Looked up through folderKey, so case and a trailing slash do not matter.
  auto it = accessLists_.find(folderKey(folder));
  if (it == accessLists_.end()) return std::nullopt;
  return it->second;
}

void PrintTo(const SimulatedWindows::AccessList& list, std::ostream* out) {
  *out << (list.inherits ? "herda" : "não herda");
  for (const std::string& grant : list.grants) *out << " " << grant;
}

std::vector<SimulatedWindows::FileCopy> SimulatedWindows::copies() const {
  std::lock_guard lock(mu_);
  return copies_;
}

std::vector<SimulatedWindows::StartedProgram> SimulatedWindows::startedPrograms() const {
  std::lock_guard lock(mu_);
  return startedPrograms_;
}

Result<std::string> SimulatedWindows::programFilesDirectory() {
  std::lock_guard lock(mu_);
  // An empty programFilesFolder stands for a system without one and gives an error.
  if (programFilesFolder.empty()) return {{}, Error::make("sem pasta de programas (simulada)")};
  return {programFilesFolder};
}

// The caller must hold mu_. The order matters: absent, then stopped (which wins over
// serviceNeverRuns), then pending while serviceNeverRuns is set or less than startDelay has passed
// since installedAt, otherwise running.
SimulatedWindows::ServiceState SimulatedWindows::stateLocked(const std::string& tunnel) {
  auto it = services_.find(tunnel);
  if (it == services_.end()) return ServiceState::kAbsent;
  if (it->second.stopped) return ServiceState::kStopped;
  if (faults.serviceNeverRuns || clock().now() < it->second.installedAt + startDelay) {
    return ServiceState::kStartPending;
  }
  return ServiceState::kRunning;
}

void SimulatedWindows::record(const std::string& program, const std::vector<std::string>& args) {
  // The line is built before locking, with the arguments joined by single spaces.
  std::string line = program;
  for (const std::string& arg : args) line += " " + arg;
  std::lock_guard lock(mu_);
  commands_.push_back(line);
}

void SimulatedWindows::problem(const std::string& text) {
  std::lock_guard lock(mu_);
  problems_.push_back(text);
}

// --- the tools ------------------------------------------------------------------------------

SimulatedWindows::Outcome SimulatedWindows::sc(const std::vector<std::string>& args) {
  // Each tool logs its call first, before taking mu_, because record locks mu_ itself.
  record("sc", args);
  // Only exactly "query <name>" is handled, with the verb compared without case. Anything else
  // records a problem and returns the usage text with exit code 1639.
  if (args.size() != 2 || !equalsIgnoringCase(args[0], "query")) {
    problem("sc: só \"sc query <serviço>\" é simulado");
    return {"DESCRIPTION:\r\n        SC is a command line program...\r\n", {}, 1639};
  }
  std::string tunnel;
  // A name without the prefix, or only the prefix, leaves tunnel empty and is answered as a
  // missing service.
  if (args[1].size() > kServicePrefix.size() && args[1].starts_with(kServicePrefix)) {
    tunnel = args[1].substr(kServicePrefix.size());
  }
  std::lock_guard lock(mu_);
  // A forced output replaces every answer to a valid query, the missing-service one included, and
  // always exits with 0.
  if (faults.scOutput) return {*faults.scOutput, {}, 0};
  const ServiceState state = tunnel.empty() ? ServiceState::kAbsent : stateLocked(tunnel);
  const bool pt = language == Language::kPortuguese;
  if (state == ServiceState::kAbsent) {
    // Portuguese in the console's code page 850: "serviço" and "não" are not UTF-8 here.
    return {pt ? "[SC] EnumQueryServicesStatus:OpenService FALHA 1060:\r\n\r\n"
                 "O servi\x87o especificado n\xc6o existe como servi\x87o instalado.\r\n\r\n"
               : "[SC] EnumQueryServicesStatus:OpenService FAILED 1060:\r\n\r\n"
                 "The specified service does not exist as an installed service.\r\n\r\n",
            {},
            1060};
  }
  // Only a running service is stoppable and accepts shutdown; pending and stopped share the other
  // flags. The service name is echoed as the caller gave it.
  std::string stateLine, flags = "(STOPPABLE, NOT_PAUSABLE, ACCEPTS_SHUTDOWN)";
  if (state == ServiceState::kRunning) {
    stateLine = pt ? "4  EM EXECU\x80\xc7O " : "4  RUNNING ";
  } else if (state == ServiceState::kStartPending) {
    stateLine = pt ? "2  INICIAR_PENDENTE " : "2  START_PENDING ";
    flags = "(NOT_STOPPABLE, NOT_PAUSABLE, IGNORES_SHUTDOWN)";
  } else {
    stateLine = pt ? "1  PARADO " : "1  STOPPED ";
    flags = "(NOT_STOPPABLE, NOT_PAUSABLE, IGNORES_SHUTDOWN)";
  }
  const std::string label = pt ? "ESTADO             : " : "STATE              : ";
  return {std::string("\r\n") + (pt ? "NOME_DO_SERVI\x80O: " : "SERVICE_NAME: ") + args[1] +
              " \r\n        " + (pt ? "TIPO               : " : "TYPE               : ") +
              "10  WIN32_OWN_PROCESS  \r\n        " + label + stateLine +
              "\r\n                                " + flags +
              "\r\n        WIN32_EXIT_CODE    : 0  (0x0)\r\n"
              "        SERVICE_EXIT_CODE  : 0  (0x0)\r\n"
              "        CHECKPOINT         : 0x0\r\n"
              "        WAIT_HINT          : 0x0\r\n",
          {},
          0};
}

SimulatedWindows::Outcome SimulatedWindows::netsh(const std::vector<std::string>& args) {
  record("netsh", args);
  const Outcome notFound{"Element not found.\r\n\r\n", {}, 1};
  // Matching uses a lower-cased copy, while values such as names are read from the original
  // arguments, so their case is kept.
  std::vector<std::string> lower;
  for (const std::string& arg : args) lower.push_back(toLowerAscii(arg));
  if (lower.size() < 4 || lower[0] != "interface" || lower[1] != "ipv4") {
    problem("netsh: comando não simulado");
    return {"The following command was not found.\r\n", {}, 1};
  }
  std::lock_guard lock(mu_);
  // The show form needs exactly five arguments. The name may come bare or as name=..., with
  // "name=" matched case-sensitively, and its quotes are removed.
  if (lower[2] == "show" && lower[3] == "addresses" && args.size() == 5) {
    const std::string tunnel = unquote(args[4].starts_with("name=") ? args[4].substr(5) : args[4]);
    if (stateLocked(tunnel) != ServiceState::kRunning) return notFound;
    const Service& service = services_.at(tunnel);
    std::string out = "\r\nConfiguration for interface \"" + tunnel + "\"\r\n" +
                      "    DHCP enabled:                         No\r\n";
    auto show = [&out](const std::string& address, const std::string& prefix) {
      out += "    IP Address:                           " + address + "\r\n";
      out += "    Subnet Prefix:                        " + prefix + "\r\n";
    };
    // Configured addresses show as /32 hosts and netsh-added ones as skip-as-source, in that
    // order.
    for (const std::string& a : service.configAddresses) show(a, a + "/32 (mask 255.255.255.255)");
    for (const std::string& a : service.extraAddresses) show(a, a + " (skip as source)");
    out += "    InterfaceMetric:                      5\r\n\r\n";
    return {out, {}, 0};
  }
  const bool add = lower[2] == "add", remove = lower[2] == "delete";
  if ((add || remove) && lower[3] == "address") {
    // Keys from the "key=value" words after the fourth are read without case. An absent key reads
    // as empty through operator[], which then fails the IPv4 test or finds no running tunnel.
    auto values = keyValues(args, 4);
    const std::string tunnel = values["name"], address = values["address"];
    // A mask is required only for add; delete checks the address alone.
    if (!looksLikeIPv4(address) || (add && !looksLikeIPv4(values["mask"]))) {
      return {"The parameter is incorrect.\r\n\r\n", {}, 1};
    }
    if (stateLocked(tunnel) != ServiceState::kRunning) return notFound;
    auto& extra = services_.at(tunnel).extraAddresses;
    auto it = std::find(extra.begin(), extra.end(), address);
    if (add) {
      // With addressNeverAppears, an add fails as not found and stores nothing. Otherwise a
      // duplicate is refused, and deleting an address that was never added fails as not found.
      if (faults.addressNeverAppears) return notFound;
      if (it != extra.end()) return {"The object already exists.\r\n\r\n", {}, 1};
      extra.push_back(address);
      return {"Ok.\r\n\r\n", {}, 0};
    }
    if (it == extra.end()) return notFound;
    extra.erase(it);
    return {"Ok.\r\n\r\n", {}, 0};
  }
  problem("netsh: comando não simulado");
  return {"The following command was not found.\r\n", {}, 1};
}

SimulatedWindows::Outcome SimulatedWindows::wireguard(const std::vector<std::string>& args) {
  record("wireguard.exe", args);
  // Only the install and uninstall forms are handled, each with exactly one argument, and the
  // switch is matched with case.
  if (args.size() == 2 && args[0] == "/installtunnelservice") {
    Result<std::string> config = readFile(args[1]);
    if (config.err) return {{}, "Error: " + config.err.text() + "\r\n", 1};
    // The tunnel name is the file name minus a case-sensitive ".conf", so "C:\cfg\wg0.conf" gives
    // "wg0". The config is read before the name is checked, so a missing file fails first with the
    // read error.
    std::string tunnel = fileName(args[1]);
    if (!tunnel.ends_with(".conf")) return {{}, "Error: Invalid configuration\r\n", 1};
    tunnel.resize(tunnel.size() - 5);
    std::lock_guard lock(mu_);
    // Any existing entry blocks a new install, even a stopped one. A fresh service gets
    // installedAt = now, so it stays start-pending for startDelay.
    if (services_.count(tunnel) > 0) {
      return {{}, "Error: Tunnel already installed and running\r\n", 1};
    }
    Service service;
    service.installedAt = clock().now();
    service.configAddresses = configAddresses(config.value);
    services_[tunnel] = service;
    return {};
  }
  if (args.size() == 2 && args[0] == "/uninstalltunnelservice") {
    std::lock_guard lock(mu_);
    // uninstallFailures counts down: a value of 2 fails twice, then succeeds. A negative value
    // fails every time, and zero succeeds at once.
    if (faults.uninstallFailures != 0) {
      if (faults.uninstallFailures > 0) --faults.uninstallFailures;
      return {{}, "Error: Access is denied.\r\n", 1};
    }
    services_.erase(args[1]);  // harmless when there is none
    return {};
  }
  problem("wireguard.exe: comando não simulado");
  return {{}, "Usage: wireguard.exe ...\r\n", 1};
}

SimulatedWindows::Outcome SimulatedWindows::find(const std::vector<std::string>& args,
                                                 const std::string& input) {
  record("find", args);
  bool invert = false, ignoreCase = false;
  std::optional<std::string> needle;
  // /v and /i are switches in any position and case. The first other word is the search text, and
  // any further word, which would be a file, is only reported as a problem.
  for (const std::string& arg : args) {
    if (equalsIgnoringCase(arg, "/v")) {
      invert = true;
    } else if (equalsIgnoringCase(arg, "/i")) {
      ignoreCase = true;
    } else if (!needle) {
      needle = arg;
    } else {
      problem("find: só a entrada padrão é simulada");
    }
  }
  // Without search text the exit code is 2.
  if (!needle) return {{}, "FIND: Parameter format not correct\r\n", 2};
  const std::string wanted = ignoreCase ? toLowerAscii(*needle) : *needle;
  Outcome found{{}, {}, 1};
  for (size_t start = 0; start < input.size();) {
    size_t end = input.find('\n', start);
    // Each line keeps its own newline. Searching "a\r\nb\r\n" for "a" prints "a\r\n", and with /v
    // prints "b\r\n". A last line without a newline is taken as it is.
    std::string line = input.substr(start, end == std::string::npos ? end : end - start + 1);
    start = end == std::string::npos ? input.size() : end + 1;
    const std::string seen = ignoreCase ? toLowerAscii(line) : line;
    // A line is printed when its match result differs from invert. The exit code drops from 1 to 0
    // as soon as any line is printed.
    if ((seen.find(wanted) != std::string::npos) == invert) continue;
    found.out += line;
    found.exitCode = 0;
  }
  return found;
}

SimulatedWindows::Outcome SimulatedWindows::timeout(const std::vector<std::string>& args) {
  record("timeout", args);
  std::optional<long> seconds;
  if (args.size() >= 2 && equalsIgnoringCase(args[0], "/t")) {
    const std::string& n = args[1];
    // Only /t followed by one to five digits is read, so 0 to 99999 seconds. A sign, a missing
    // number or another switch is a syntax error.
    if (!n.empty() && n.size() < 6 && std::all_of(n.begin(), n.end(), [](char c) {
          return std::isdigit(static_cast<unsigned char>(c));
        })) {
      seconds = std::stol(n);
    }
  }
  if (!seconds) {
    problem("timeout sem /t válido");
    return {{}, "ERROR: Invalid syntax.\r\n", 1};
  }
  sleepFor(std::chrono::seconds(*seconds));
  return {};
}

// tasklist /fi "imagename eq <name>": a line for a running image, otherwise the notice
// (exit code 0 either way).
SimulatedWindows::Outcome SimulatedWindows::tasklist(const std::vector<std::string>& args) {
  record("tasklist", args);
  const std::string prefix = "imagename eq ";
  if (args.size() != 2 || !equalsIgnoringCase(args[0], "/fi") ||
      !toLowerAscii(args[1]).starts_with(prefix)) {
    problem("tasklist: só /fi \"imagename eq ...\" é simulado");
    return {{}, "ERROR: Invalid argument/option.\r\n", 1};
  }
  // The filter prefix is matched without case, but the image name is cut from the original
  // argument, then compared without case against runningImages. Only the first match is printed.
  const std::string image = args[1].substr(prefix.size());
  std::lock_guard lock(mu_);
  for (const std::string& running : runningImages) {
    if (!equalsIgnoringCase(running, image)) continue;
    return {
        "\r\nImage Name                     PID Session Name        Session#    Mem Usage\r\n"
        "========================= ======== ================ =========== ============\r\n" +
            running + "               4242 Console                    1     52.104 K\r\n",
        {},
        0};
  }
  // A missing process also exits with 0, so a caller has to read the text, for example through
  // find, to tell the two cases apart.
  return {"INFO: No tasks are running which match the specified criteria.\r\n", {}, 0};
}

// certutil -hashfile <file> SHA256, in the form of Windows 10 and later:
//   SHA256 hash of C:\Program Files\Orvane Connect\update\OrvaneConnect-Setup.exe:
//   3a6eb0790f39ac87c94f3856b2dd2c5d110e6811602261a9a923d3bb23adc8b7
//   CertUtil: -hashfile command completed successfully.
SimulatedWindows::Outcome SimulatedWindows::certutil(const std::vector<std::string>& args) {
  record("certutil", args);
  // Needs exactly -hashfile, a file and SHA256, with the switches compared without case. The file
  // is read from the real disk and its full bytes are hashed.
  if (args.size() != 3 || !equalsIgnoringCase(args[0], "-hashfile") ||
      !equalsIgnoringCase(args[2], "SHA256")) {
    problem("certutil: só -hashfile <arquivo> SHA256 é simulado");
    return {"CertUtil: Unknown arguments.\r\n", {}, -2147024809};
  }
  Result<std::string> bytes = readFile(args[1]);
  if (!bytes.ok()) {
    return {
        "CertUtil: -hashfile command FAILED: 0x80070002 (WIN32: 2 ERROR_FILE_NOT_FOUND)\r\n"
        "CertUtil: The system cannot find the file specified.\r\n",
        {},
        -2147024894};
  }
  return {"SHA256 hash of " + args[1] + ":\r\n" + sha256Hex(bytes.value) +
              "\r\nCertUtil: -hashfile command completed successfully.\r\n",
          {},
          0};
}

// icacls <folder> /inheritance:r /grant:r <SID>:<rights> ...: the inherited entries removed and
// the grants put in place of those of the same SIDs. Windows 10 prints
//   processed file: C:\Program Files\Orvane Connect\update
//   Successfully processed 1 files; Failed processing 0 files
SimulatedWindows::Outcome SimulatedWindows::icacls(const std::vector<std::string>& args) {
  record("icacls", args);
  const std::string failed = "Successfully processed 0 files; Failed processing 1 files\r\n";
  if (args.empty()) {
    problem("icacls: sem pasta");
    return {{}, "Invalid parameter\r\n", 87};
  }
  const std::string& folder = args[0];
  // Work starts from the folder's stored list, or a default one, held in a local copy. Nothing is
  // stored unless every argument parses and the folder exists. accessList takes mu_ itself, so it
  // is called before locking.
  std::optional<AccessList> earlier = accessList(folder);
  AccessList list = earlier.value_or(AccessList{});
  bool granting = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string option = toLowerAscii(args[i]);
    // An option switches mode. /inheritance:r clears inherits for good, and granting is on only
    // after /grant:r, so a grant word before it, or after a later /inheritance:r, is rejected.
    if (option == "/inheritance:r" || option == "/grant:r") {
      list.inherits = list.inherits && option != "/inheritance:r";
      granting = option == "/grant:r";
      continue;
    }
    const size_t colon = args[i].find(':');
    if (!granting || option.starts_with("/") || colon == std::string::npos) {
      problem("icacls: só /inheritance:r e /grant:r <SID>:<direitos> são simulados: " + args[i]);
      return {{}, "Invalid parameter \"" + args[i] + "\"\r\n", 87};
    }
    // An account's name depends on the language of Windows ("Administradores"); a SID does not.
    if (!args[i].starts_with("*S-")) {
      problem("icacls: conta pelo nome, não pelo SID: " + args[i]);
      return {{},
              args[i].substr(0, colon) +
                  ": No mapping between account names and security IDs was done.\r\n" + failed,
              1332};
    }
    // The SID with its colon is the key. For "*S-1-5-18:F", every earlier grant starting with
    // "*S-1-5-18:" is removed and the new one appended, so each SID appears once.
    const std::string sid = args[i].substr(0, colon + 1);
    std::erase_if(list.grants, [&](const std::string& grant) { return grant.starts_with(sid); });
    list.grants.push_back(args[i]);
  }
  std::error_code ec;
  std::lock_guard lock(mu_);
  // The failure fault and the existence check come after parsing, so a bad argument is still
  // reported when failure is forced.
  if (faults.icaclsFails) return {{}, folder + ": Access is denied.\r\n" + failed, 5};
  if (!std::filesystem::exists(folder, ec)) {
    return {{}, folder + ": The system cannot find the file specified.\r\n" + failed, 2};
  }
  // Stored under folderKey, so later look-ups ignore case and trailing slashes.
  accessLists_[folderKey(folder)] = list;
  return {"processed file: " + folder +
              "\r\nSuccessfully processed 1 files; Failed processing 0 files\r\n",
          {},
          0};
}

}  // namespace orvane
