#include "platform/fake/simulated_windows.h"

#include <algorithm>
#include <cctype>

#include "base/format.h"
#include "base/text.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace orvane {
namespace {

constexpr std::string_view kServicePrefix = "WireGuardTunnel$";
const char* const kNotFound = "O sistema não pode encontrar o arquivo especificado.";

std::string fileName(std::string_view path) {
  size_t slash = path.find_last_of("\\/");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string unquote(std::string_view word) {
  std::string out;
  for (char c : word) {
    if (c != '"') out += c;
  }
  return out;
}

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

// One command of a line: its words (quotes kept) and where its output streams go.
struct SimpleCommand {
  std::vector<std::string> words;
  bool outToNul = false, errToNul = false, errToOut = false;
};
struct Stage {
  std::string connector;  // "", "&", "&&", "||": how it joins the stage before
  std::vector<SimpleCommand> pipeline;
};

bool isSpecial(char c) { return c == '&' || c == '|' || c == '<' || c == '>'; }

// Splits a line the way cmd does for the constructs our scripts use: quotes protect
// blanks and special characters, "^" escapes one character, "&", "&&", "||" and "|" join
// commands, and "> 2> >> 2>&1" redirect.
std::vector<Stage> parseLine(const std::string& line) {
  std::vector<Stage> stages(1);
  SimpleCommand command;
  std::string word;
  bool quoted = false;
  auto flushWord = [&] {
    if (!word.empty()) command.words.push_back(word);
    word.clear();
  };
  auto endCommand = [&] {
    flushWord();
    stages.back().pipeline.push_back(command);
    command = {};
  };
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == '"') {
      quoted = !quoted;
      word += c;
    } else if (quoted) {
      word += c;
    } else if (c == '^' && i + 1 < line.size()) {
      word += line[++i];
    } else if (c == ' ' || c == '\t') {
      flushWord();
    } else if (c == '&' || c == '|') {
      bool doubled = i + 1 < line.size() && line[i + 1] == c;
      endCommand();
      if (c == '|' && !doubled) continue;  // a pipe stays within the stage
      stages.push_back({std::string(doubled ? 2 : 1, c), {}});
      if (doubled) ++i;
    } else if (c == '>' || c == '<') {
      int fd = c == '>' ? 1 : 0;
      if (word == "1" || word == "2") {
        fd = word[0] - '0';
        word.clear();
      } else {
        flushWord();
      }
      if (i + 1 < line.size() && line[i + 1] == '>') ++i;  // append: the same to us
      std::string target;
      if (i + 2 < line.size() && line[i + 1] == '&' &&
          std::isdigit(static_cast<unsigned char>(line[i + 2]))) {
        target = line.substr(i + 1, 2);
        i += 2;
      } else {
        while (i + 1 < line.size() && line[i + 1] == ' ') ++i;
        while (i + 1 < line.size() && line[i + 1] != ' ' && !isSpecial(line[i + 1])) {
          target += line[++i];
        }
      }
      const bool nul = equalsIgnoringCase(target, "nul");
      if (fd == 1 && nul) command.outToNul = true;
      if (fd == 2 && nul) command.errToNul = true;
      if (fd == 2 && target == "&1") command.errToOut = true;
    } else {
      word += c;
    }
  }
  endCommand();
  for (Stage& stage : stages) {
    std::erase_if(stage.pipeline, [](const SimpleCommand& s) { return s.words.empty(); });
  }
  std::erase_if(stages, [](const Stage& s) { return s.pipeline.empty(); });
  return stages;
}

// cmd /c keeps the quotes around a lone quoted program name that exists (so a path with
// blanks runs); otherwise it drops the first and the last quote of the line.
std::string commandAfterSlashC(std::string line) {
  if (line.empty() || line.front() != '"') return line;
  const bool twoQuotes = std::count(line.begin(), line.end(), '"') == 2 && line.back() == '"';
  const std::string inner = twoQuotes ? line.substr(1, line.size() - 2) : std::string();
  if (twoQuotes && inner.find_first_of("&<>()@^|") == std::string::npos &&
      inner.find(' ') != std::string::npos && fileExists(inner)) {
    return line;
  }
  line.erase(0, 1);
  size_t last = line.rfind('"');
  if (last != std::string::npos) line.erase(last, 1);
  return line;
}

}  // namespace

struct SimulatedWindows::Batch {
  std::map<std::string, std::string> vars;  // names in lower case
  int errorlevel = 0;
  bool aborted = false;

  // Expands "%name%" as cmd does inside a batch file: an unset name gives nothing, "%%" is
  // one "%", and a "%" without a closing one is dropped.
  std::string expand(const std::string& line) const {
    std::string out;
    for (size_t i = 0; i < line.size(); ++i) {
      if (line[i] != '%') {
        out += line[i];
        continue;
      }
      if (i + 1 < line.size() && line[i + 1] == '%') {
        out += '%';
        ++i;
      } else if (i + 1 < line.size() && std::isdigit(static_cast<unsigned char>(line[i + 1]))) {
        ++i;  // a batch argument; ours get none
      } else if (size_t close = line.find('%', i + 1); close != std::string::npos) {
        const std::string name = toLowerAscii(line.substr(i + 1, close - i - 1));
        if (auto it = vars.find(name); it != vars.end()) {
          out += it->second;
        } else if (name == "errorlevel") {
          out += std::to_string(errorlevel);
        }
        i = close;
      }
    }
    return out;
  }
};

// --- the seam -------------------------------------------------------------------------------

ProcessOutput SimulatedWindows::runHidden(const std::string& program,
                                          const std::vector<std::string>& args) {
  const std::string tool = toLowerAscii(fileName(program));
  std::optional<std::string> scOutput;
  {
    std::lock_guard lock(mu_);
    ++hiddenRuns_[tool];
    if (faults.toolsThatCannotStart.count(tool) > 0) return {{}, Error::make(kNotFound)};
    scOutput = faults.scOutput;
  }
  Outcome outcome;
  if (tool == "sc.exe") {
    outcome = sc(args);
    if (scOutput) {
      outcome.out = *scOutput;
      outcome.err.clear();
    }
  } else if (tool == "netsh.exe") {
    outcome = netsh(args);
  } else {
    return {{}, Error::make(kNotFound)};
  }
  Error err;
  if (outcome.errorlevel != 0) err = errorf("exit status %d", outcome.errorlevel);
  return {outcome.out + outcome.err, err};
}

Error SimulatedWindows::shellExecElevated(const std::string& exe,
                                          const std::vector<std::string>& args, bool wait) {
  Elevation elevation{exe, joinWindowsArguments(args), wait};
  bool refused = false, isWireguard = false;
  {
    std::lock_guard lock(mu_);
    refused = faults.refuseElevation;
    isWireguard = equalsIgnoringCase(exe, wireguardPath) && !faults.wireguardMissing;
  }
  const bool isCmd = equalsIgnoringCase(fileName(exe), "cmd.exe");
  if (refused || (!isCmd && !isWireguard)) {
    elevation.refused = refused;
    std::lock_guard lock(mu_);
    elevations_.push_back(elevation);
    return errShellExecute();
  }
  if (isWireguard) {
    {
      std::lock_guard lock(mu_);
      elevations_.push_back(elevation);
    }
    wireguard(args);
    return {};
  }
  // cmd.exe: "/c" and the script, which it runs as the rest of the line says.
  std::string script;
  std::string line = elevation.parameters;
  if (toLowerAscii(line).starts_with("/c ")) {
    line = commandAfterSlashC(line.substr(3));
    std::vector<Stage> stages = parseLine(line);
    std::string path = stages.empty() ? std::string() : unquote(stages[0].pipeline[0].words[0]);
    Result<std::string> read = readFile(path);
    if (stages.size() == 1 && !read.err) script = read.value;
    if (read.err) notRecognized(path);
  } else {
    problem("cmd.exe sem /c: " + line);
  }
  elevation.script = script;
  {
    std::lock_guard lock(mu_);
    elevations_.push_back(elevation);
  }
  if (!script.empty()) runScript(script);
  return {};  // the shell started cmd.exe; what happened inside is not its business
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
  if (state != ServiceState::kStartPending) service.installedAt -= startDelay;
  service.configAddresses = std::move(addresses);
  service.stopped = state == ServiceState::kStopped;
  services_[tunnel] = service;
}

SimulatedWindows::ServiceState SimulatedWindows::serviceState(const std::string& tunnel) {
  std::lock_guard lock(mu_);
  return stateLocked(tunnel);
}

std::vector<std::string> SimulatedWindows::interfaceAddresses(const std::string& tunnel) {
  std::lock_guard lock(mu_);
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
  auto it = hiddenRuns_.find(toLowerAscii(tool));
  return it == hiddenRuns_.end() ? 0 : it->second;
}

SimulatedWindows::ServiceState SimulatedWindows::stateLocked(const std::string& tunnel) {
  auto it = services_.find(tunnel);
  if (it == services_.end()) return ServiceState::kAbsent;
  if (it->second.stopped) return ServiceState::kStopped;
  if (faults.serviceNeverRuns || clock().now() < it->second.installedAt + startDelay) {
    return ServiceState::kStartPending;
  }
  return ServiceState::kRunning;
}

void SimulatedWindows::record(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& word : words) {
    if (!line.empty()) line += ' ';
    line += unquote(word);
  }
  std::lock_guard lock(mu_);
  commands_.push_back(line);
}

void SimulatedWindows::problem(const std::string& text) {
  std::lock_guard lock(mu_);
  problems_.push_back(text);
}

// --- cmd.exe --------------------------------------------------------------------------------

void SimulatedWindows::runScript(const std::string& script) {
  // Every line must end in CR LF: cmd misreads labels and jumps in a file of bare LFs.
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < script.size()) {
    size_t end = script.find("\r\n", start);
    if (end == std::string::npos) {
      problem("última linha sem CR LF");
      end = script.size();
    }
    std::string line = script.substr(start, end - start);
    if (line.find_first_of("\r\n") != std::string::npos) problem("linha sem CR LF: " + line);
    lines.push_back(line);
    start = end + 2;
  }
  std::map<std::string, size_t> labels;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].starts_with(":")) labels[toLowerAscii(lines[i].substr(1))] = i;
  }
  Batch batch;
  int steps = 0;
  for (size_t pc = 0; pc < lines.size() && !batch.aborted;) {
    if (++steps > 10000) {
      problem("o script não termina");
      return;
    }
    const std::string& line = lines[pc++];
    if (line.empty() || line.starts_with(":")) continue;
    Outcome outcome = runCommandLine(batch, batch.expand(line));
    if (!outcome.jumpTo) continue;
    auto label = labels.find(toLowerAscii(*outcome.jumpTo));
    if (label == labels.end()) {
      problem("rótulo não encontrado: " + *outcome.jumpTo);
      return;
    }
    pc = label->second + 1;
  }
}

SimulatedWindows::Outcome SimulatedWindows::runCommandLine(Batch& batch, const std::string& line) {
  Outcome last;
  last.errorlevel = batch.errorlevel;
  for (const Stage& stage : parseLine(line)) {
    if (stage.connector == "&&" && last.errorlevel != 0) continue;
    if (stage.connector == "||" && last.errorlevel == 0) continue;
    std::string input;
    for (size_t i = 0; i < stage.pipeline.size(); ++i) {
      const SimpleCommand& command = stage.pipeline[i];
      last = runSimple(batch, command.words, input);
      if (command.errToOut) {
        last.out += last.err;
        last.err.clear();
      }
      if (command.outToNul) last.out.clear();
      if (command.errToNul) last.err.clear();
      input = last.out;
      batch.errorlevel = last.errorlevel;
      if (last.jumpTo || batch.aborted) return last;
    }
  }
  return last;
}

SimulatedWindows::Outcome SimulatedWindows::runSimple(Batch& batch,
                                                      const std::vector<std::string>& raw,
                                                      const std::string& input) {
  std::vector<std::string> words;
  for (const std::string& word : raw) words.push_back(unquote(word));
  std::string verb = toLowerAscii(words[0]);
  if (verb.starts_with("@")) verb.erase(0, 1);
  const std::vector<std::string> args(words.begin() + 1, words.end());
  Outcome same;
  same.errorlevel = batch.errorlevel;  // the internal commands leave it as it is

  if (verb == "echo") {
    if (args.size() == 1 &&
        (equalsIgnoringCase(args[0], "off") || equalsIgnoringCase(args[0], "on"))) {
      return same;
    }
    std::string text;
    for (const std::string& arg : args) {
      if (!text.empty()) text += ' ';
      text += arg;
    }
    same.out = text + "\r\n";
    return same;
  }
  if (verb == "set") {
    const bool arithmetic = !args.empty() && equalsIgnoringCase(args[0], "/a");
    std::string assignment;
    for (size_t i = arithmetic ? 1 : 0; i < args.size(); ++i) assignment += args[i];
    size_t eq = assignment.find('=');
    if (eq == std::string::npos || eq == 0) {
      problem("set sem atribuição: " + assignment);
      return same;
    }
    std::string name = toLowerAscii(assignment.substr(0, eq));
    std::string value = assignment.substr(eq + 1);
    if (!arithmetic) {
      batch.vars[name] = value;
      return same;
    }
    char op = name.back() == '+' || name.back() == '-' ? name.back() : '=';
    if (op != '=') name.pop_back();
    auto number = toNumber(value);
    if (!number) {
      problem("set /a sem número: " + assignment);
      return same;
    }
    long current = toNumber(batch.vars[name]).value_or(0);
    batch.vars[name] = std::to_string(op == '+'   ? current + *number
                                      : op == '-' ? current - *number
                                                  : *number);
    same.errorlevel = 0;
    return same;
  }
  if (verb == "if") {
    size_t k = 1;
    const bool negate = k < words.size() && equalsIgnoringCase(words[k], "not");
    if (negate) ++k;
    bool holds = false;
    static const std::set<std::string> comparisons{"equ", "neq", "lss", "leq", "gtr", "geq"};
    if (k < words.size() && words[k].find("==") != std::string::npos) {
      size_t eq = words[k].find("==");
      holds = words[k].substr(0, eq) == words[k].substr(eq + 2);
      k += 1;
    } else if (k + 2 < words.size() && comparisons.count(toLowerAscii(words[k + 1])) > 0) {
      auto a = toNumber(words[k]), b = toNumber(words[k + 2]);
      const std::string op = toLowerAscii(words[k + 1]);
      int order = a && b ? (*a < *b ? -1 : *a > *b ? 1 : 0) : words[k].compare(words[k + 2]);
      holds = op == "equ"   ? order == 0
              : op == "neq" ? order != 0
              : op == "lss" ? order < 0
              : op == "leq" ? order <= 0
              : op == "gtr" ? order > 0
                            : order >= 0;
      k += 3;
    } else {
      // cmd stops the whole script with "... was unexpected at this time."
      problem("if sem comparação válida");
      batch.aborted = true;
      return same;
    }
    if (k >= words.size()) {
      problem("if sem comando");
      batch.aborted = true;
      return same;
    }
    if (holds == negate) return same;
    return runSimple(batch, std::vector<std::string>(raw.begin() + static_cast<long>(k), raw.end()),
                     input);
  }
  if (verb == "goto") {
    if (args.empty()) {
      problem("goto sem rótulo");
      return same;
    }
    same.jumpTo = args[0].starts_with(":") ? args[0].substr(1) : args[0];
    return same;
  }
  if (verb == "timeout") {
    auto seconds =
        args.size() >= 2 && equalsIgnoringCase(args[0], "/t") ? toNumber(args[1]) : std::nullopt;
    if (!seconds || *seconds < 0) {
      problem("timeout sem /t válido");
      return {{}, "ERROR: Invalid syntax.\r\n", 1, {}};
    }
    record(words);
    sleepFor(std::chrono::seconds(*seconds));
    return {};
  }
  if (verb == "sc") return sc(args);
  if (verb == "netsh") return netsh(args);
  if (verb == "find") {
    record(words);
    if (args.empty()) return {{}, "FIND: Parameter format not correct\r\n", 2, {}};
    Outcome found;
    found.errorlevel = 1;
    size_t start = 0;
    while (start < input.size()) {
      size_t end = input.find('\n', start);
      std::string inputLine = input.substr(start, end == std::string::npos ? end : end - start + 1);
      start = end == std::string::npos ? input.size() : end + 1;
      if (inputLine.find(args[0]) == std::string::npos) continue;
      found.out += inputLine;
      found.errorlevel = 0;
    }
    return found;
  }
  // A program named by its path; ours is only wireguard.exe.
  bool isWireguard = false;
  {
    std::lock_guard lock(mu_);
    isWireguard = equalsIgnoringCase(words[0], wireguardPath) && !faults.wireguardMissing;
  }
  if (isWireguard) return wireguard(args);
  if (words[0].find_first_of("\\/:") == std::string::npos)
    problem("comando desconhecido: " + words[0]);
  return notRecognized(words[0]);
}

SimulatedWindows::Outcome SimulatedWindows::notRecognized(const std::string& program) {
  record({program});
  return {{},
          "'" + program +
              "' is not recognized as an internal or external command,\r\n"
              "operable program or batch file.\r\n",
          9009,
          {}};
}

// --- the tools ------------------------------------------------------------------------------

SimulatedWindows::Outcome SimulatedWindows::sc(const std::vector<std::string>& args) {
  std::vector<std::string> words{"sc"};
  words.insert(words.end(), args.begin(), args.end());
  record(words);
  if (args.size() != 2 || !equalsIgnoringCase(args[0], "query")) {
    problem("sc: só \"sc query <serviço>\" é simulado");
    return {"DESCRIPTION:\r\n        SC is a command line program...\r\n", {}, 1639, {}};
  }
  std::string tunnel;
  if (args[1].size() > kServicePrefix.size() && args[1].starts_with(kServicePrefix)) {
    tunnel = args[1].substr(kServicePrefix.size());
  }
  std::lock_guard lock(mu_);
  const ServiceState state = tunnel.empty() ? ServiceState::kAbsent : stateLocked(tunnel);
  const bool pt = language == Language::kPortuguese;
  if (state == ServiceState::kAbsent) {
    // Portuguese in the console's code page 850: "serviço" and "não" are not UTF-8 here.
    return {pt ? "[SC] EnumQueryServicesStatus:OpenService FALHA 1060:\r\n\r\n"
                 "O servi\x87o especificado n\xc6o existe como servi\x87o instalado.\r\n\r\n"
               : "[SC] EnumQueryServicesStatus:OpenService FAILED 1060:\r\n\r\n"
                 "The specified service does not exist as an installed service.\r\n\r\n",
            {},
            1060,
            {}};
  }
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
          0,
          {}};
}

SimulatedWindows::Outcome SimulatedWindows::netsh(const std::vector<std::string>& args) {
  std::vector<std::string> words{"netsh"};
  words.insert(words.end(), args.begin(), args.end());
  record(words);
  const Outcome notFound{"Element not found.\r\n\r\n", {}, 1, {}};
  std::vector<std::string> lower;
  for (const std::string& arg : args) lower.push_back(toLowerAscii(arg));
  if (lower.size() < 4 || lower[0] != "interface" || lower[1] != "ipv4") {
    problem("netsh: comando não simulado");
    return {"The following command was not found.\r\n", {}, 1, {}};
  }
  std::lock_guard lock(mu_);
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
    for (const std::string& a : service.configAddresses) show(a, a + "/32 (mask 255.255.255.255)");
    for (const std::string& a : service.extraAddresses) show(a, a + " (skip as source)");
    out += "    InterfaceMetric:                      5\r\n\r\n";
    return {out, {}, 0, {}};
  }
  const bool add = lower[2] == "add", remove = lower[2] == "delete";
  if ((add || remove) && lower[3] == "address") {
    auto values = keyValues(args, 4);
    const std::string tunnel = values["name"], address = values["address"];
    if (!looksLikeIPv4(address) || (add && !looksLikeIPv4(values["mask"]))) {
      return {"The parameter is incorrect.\r\n\r\n", {}, 1, {}};
    }
    if (stateLocked(tunnel) != ServiceState::kRunning) return notFound;
    auto& extra = services_.at(tunnel).extraAddresses;
    auto it = std::find(extra.begin(), extra.end(), address);
    if (add) {
      if (faults.addressNeverAppears) return notFound;
      if (it != extra.end()) return {"The object already exists.\r\n\r\n", {}, 1, {}};
      extra.push_back(address);
      return {"Ok.\r\n\r\n", {}, 0, {}};
    }
    if (it == extra.end()) return notFound;
    extra.erase(it);
    return {"Ok.\r\n\r\n", {}, 0, {}};
  }
  problem("netsh: comando não simulado");
  return {"The following command was not found.\r\n", {}, 1, {}};
}

SimulatedWindows::Outcome SimulatedWindows::wireguard(const std::vector<std::string>& args) {
  std::vector<std::string> words{"wireguard.exe"};
  words.insert(words.end(), args.begin(), args.end());
  record(words);
  if (args.size() == 2 && args[0] == "/installtunnelservice") {
    Result<std::string> config = readFile(args[1]);
    if (config.err) return {{}, "Error: " + config.err.text() + "\r\n", 1, {}};
    std::string tunnel = fileName(args[1]);
    if (!tunnel.ends_with(".conf")) return {{}, "Error: Invalid configuration\r\n", 1, {}};
    tunnel.resize(tunnel.size() - 5);
    std::lock_guard lock(mu_);
    if (services_.count(tunnel) > 0) {
      return {{}, "Error: Tunnel already installed and running\r\n", 1, {}};
    }
    Service service;
    service.installedAt = clock().now();
    service.configAddresses = configAddresses(config.value);
    services_[tunnel] = service;
    return {};
  }
  if (args.size() == 2 && args[0] == "/uninstalltunnelservice") {
    std::lock_guard lock(mu_);
    if (faults.uninstallFailures != 0) {
      if (faults.uninstallFailures > 0) --faults.uninstallFailures;
      return {{}, "Error: Access is denied.\r\n", 1, {}};
    }
    services_.erase(args[1]);  // harmless when there is none
    return {};
  }
  problem("wireguard.exe: comando não simulado");
  return {{}, "Usage: wireguard.exe ...\r\n", 1, {}};
}

}  // namespace orvane
